#pragma once
// The text of one page as the server writes it, and the escaping of the values that go
// into its links. Plain values; one request's thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace telvaris {

class ServerPage {
public:
    // Appends `text` to the last line, then starts a new empty line.
    void AddPageLine(const QString& text)
    {
        AddPageText(text);
        m_lines.append(QString());
    }
    // Appends `text` to the last line without starting a new one.
    void AddPageText(const QString& text)
    {
        if (m_lines.isEmpty())
            m_lines.append(QString());
        m_lines.last() += text;
    }
    // Every line followed by CR LF, so the text ends with an empty line.
    QByteArray text() const;

private:
    QStringList m_lines;
};

// A value put into a link's query or path. Characters that would change the value on its
// way back (%, &, +, #, ?) or end the attribute or the markup (", <, >, control
// characters) are percent-escaped; everything else stays as it is.
QString linkValue(const QString& value);

// A caption shown as text: &, < and > as entities, so that a name cannot open markup.
QString markupText(const QString& text);

} // namespace telvaris
