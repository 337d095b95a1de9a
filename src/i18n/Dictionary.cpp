#include "Dictionary.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>

namespace telvaris {

namespace {

// Bytes 0x80-0x9F, the only range where Windows-1252 departs from Latin-1. The five bytes
// the code page leaves undefined keep their C1 code points so that every byte survives a
// read and a write.
constexpr std::array<char16_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

char encodeOne(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return char(unit);
    const auto* found = std::find(kHighControlRange.begin(), kHighControlRange.end(), unit);
    if (found != kHighControlRange.end())
        return char(0x80 + (found - kHighControlRange.begin()));
    return '?';
}

bool containsLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

void appendLine(QByteArray& out, const QString& text)
{
    out += toWindows1252(text);
    out += "\r\n";
}

} // namespace

QString fromWindows1252(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *out++ = QChar(byte >= 0x80 && byte <= 0x9F ? kHighControlRange[byte - 0x80] : char16_t(byte));
    }
    return text;
}

QByteArray toWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            // One character outside the basic plane: one substitute, not two.
            ++i;
            bytes += '?';
            continue;
        }
        bytes += encodeOne(ch.unicode());
    }
    return bytes;
}

QString trimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

void Dictionary::parse(const QByteArray& fileBytes)
{
    m_englishToPortuguese.clear();
    m_portugueseToEnglish.clear();
    m_changed = false;

    const QString text = fromWindows1252(fileBytes);
    QString english;
    bool haveEnglish = false;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype newline = text.indexOf(u'\n', pos);
        const qsizetype next = newline < 0 ? text.size() : newline + 1;
        qsizetype end = newline < 0 ? text.size() : newline;
        if (end > pos && text.at(end - 1) == u'\r')
            --end;
        QString line = text.mid(pos, end - pos);
        pos = next;

        if (!haveEnglish) {
            english = std::move(line);
            haveEnglish = true;
        } else {
            insertPair(english, line);
            haveEnglish = false;
        }
    }
    if (haveEnglish)
        insertPair(english, QString());
}

QByteArray Dictionary::serialize() const
{
    QStringList keys = m_englishToPortuguese.keys();
    // The plain comparison breaks the collation's ties so that the file's order does not
    // depend on the hash's iteration order.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        const int byLocale = QString::localeAwareCompare(a, b);
        return byLocale != 0 ? byLocale < 0 : QString::compare(a, b) < 0;
    });

    QByteArray out;
    for (const QString& key : std::as_const(keys)) {
        appendLine(out, key);
        appendLine(out, m_englishToPortuguese.value(key));
    }
    return out;
}

bool Dictionary::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        parse({});
        return false;
    }
    // A read that fails part-way keeps what arrived, like a load that stops early.
    parse(file.readAll());
    return true;
}

bool Dictionary::saveIfChanged(const QString& path)
{
    if (!m_changed)
        return true;
    // The flag goes down even when the write fails: the save runs once, at the end of the
    // process, and a retry would meet the same failure.
    m_changed = false;

    QSaveFile file(path);
    // Unbuffered: commit() flushes a buffer without checking the result, so a short write
    // there (full disk, size limit) would replace the old file with a truncated one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray bytes = serialize();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void Dictionary::add(const QString& english, const QString& portuguese)
{
    // The file keeps one text per line and cannot escape a line break; such a pair would
    // shift every later pair by a line when the file is read back.
    if (containsLineBreak(english) || containsLineBreak(portuguese))
        return;
    const qsizetype before = m_englishToPortuguese.size() + m_portugueseToEnglish.size();
    insertPair(english, portuguese);
    if (m_englishToPortuguese.size() + m_portugueseToEnglish.size() != before)
        m_changed = true;
}

std::optional<QString> Dictionary::portugueseFor(const QString& trimmedEnglish) const
{
    const auto found = m_englishToPortuguese.constFind(trimmedEnglish);
    if (found == m_englishToPortuguese.cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> Dictionary::englishFor(const QString& trimmedPortuguese) const
{
    const auto found = m_portugueseToEnglish.constFind(trimmedPortuguese);
    if (found == m_portugueseToEnglish.cend())
        return std::nullopt;
    return *found;
}

void Dictionary::insertPair(const QString& english, const QString& portuguese)
{
    // The first entry of a key wins, in the file and at run time alike.
    const QString englishKey = trimControl(english);
    if (!m_englishToPortuguese.contains(englishKey))
        m_englishToPortuguese.insert(englishKey, portuguese);
    const QString portugueseKey = trimControl(portuguese);
    if (!m_portugueseToEnglish.contains(portugueseKey))
        m_portugueseToEnglish.insert(portugueseKey, english);
}

} // namespace telvaris
