/*
 * Joins a page's lines into the bytes the server sends, and escapes values for links and for
 * markup text.
 */
#include "ServerPage.h"

namespace telvaris {

QByteArray ServerPage::text() const
{
    QByteArray bytes;
    for (const QString& line : m_lines) {
        bytes += line.toUtf8();
        // CR LF follows every line, including the empty last line that AddPageLine leaves. So a
        // page built only by AddPageLine("a") gives "a\r\n\r\n".
        bytes += "\r\n";
    }
    return bytes;
}

QString linkValue(const QString& value)
{
    static const QString escaped = QStringLiteral("%&+#?\"<>");
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        // A space (0x20) stays as it is, while a tab (0x09) becomes %09 and '#' (0x23) becomes
        // %23. The hex digits are uppercased.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || escaped.contains(c))
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

QString markupText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

} // namespace telvaris
