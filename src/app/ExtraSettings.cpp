/*
 * Keeps a key=value settings file as its raw list of lines, so a rewrite reproduces every line it
 * did not touch. parse() or read() fills m_lines. value() and contains() look keys up through
 * lineOf(), which scans from the end. setValue() deletes every line with the key and appends one
 * fresh line. serialize() joins the lines with LF, and write() hands those bytes to
 * WriteWholeFile.
 */
#include "ExtraSettings.h"

#include "CommonRoutines.h"

#include <QFile>

namespace telvaris {

namespace {

QString keyOfLine(const QString& line)
{
    // A line has a key only when '=' comes after at least one character and the line does not
    // start with '#'. For example, "=x" and "#a=b" both give an empty key, which means no key.
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals <= 0 || line.startsWith(QLatin1Char('#')))
        return {};
    return line.left(equals).trimmed();
}

} // namespace

bool ExtraSettings::isValidKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        // Only ASCII letters and digits pass, so a key containing "é" is refused even though é is
        // a letter.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('_')
            && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

ExtraSettings ExtraSettings::parse(const QByteArray& bytes)
{
    ExtraSettings settings;
    QString text = QString::fromUtf8(bytes);
    // Turning CRLF into LF means "a=b\r\n" yields the line "a=b" rather than "a=b\r". A lone CR
    // stays in the line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    settings.m_lines = text.split(QLatin1Char('\n'));
    // Trailing empty lines are dropped because serialize() adds a newline after each line. For
    // example, "a=1\n" splits into "a=1" and "", and without this step each round trip would add
    // one more blank line.
    while (!settings.m_lines.isEmpty() && settings.m_lines.last().isEmpty())
        settings.m_lines.removeLast();
    return settings;
}

ExtraSettings ExtraSettings::read(const QString& path, QString* error)
{
    QFile file(path);
    // A missing file gives empty settings and leaves `error` unchanged.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return parse(file.readAll());
}

int ExtraSettings::lineOf(const QString& key) const
{
    // Scanning backward makes the last line for a key win over earlier duplicates.
    for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
        if (keyOfLine(m_lines[i]) == key)
            return i;
    }
    return -1;
}

QString ExtraSettings::value(const QString& key, const QString& fallback) const
{
    const int line = lineOf(key);
    if (line < 0)
        return fallback;
    const QString& text = m_lines[line];
    // The value is everything after the first '=', so "k=a=b" reads as "a=b".
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool ExtraSettings::contains(const QString& key) const
{
    return lineOf(key) >= 0;
}

void ExtraSettings::setValue(const QString& key, const QString& value)
{
    if (!isValidKey(key))
        return;
    QString oneLine = value;
    // The replace calls are chained on oneLine, so both CR and LF become spaces before trimming.
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    oneLine = oneLine.trimmed();
    // Earlier duplicates go, so the value read back is the one set.
    for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
        if (keyOfLine(m_lines[i]) == key)
            m_lines.removeAt(i);
    }
    // An empty value appends nothing, so the removal loop above has already deleted the key.
    if (!oneLine.isEmpty())
        m_lines.append(key + QLatin1Char('=') + oneLine);
}

QByteArray ExtraSettings::serialize() const
{
    QByteArray bytes;
    for (const QString& line : m_lines)
        bytes += line.toUtf8() + '\n';
    return bytes;
}

bool ExtraSettings::write(const QString& path, QString* error) const
{
    return WriteWholeFile(path, serialize(), true, error);
}

} // namespace telvaris
