#include "VCardReader.h"

#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

namespace telvaris {

namespace {

// Text in an unknown charset: UTF-8 when it is valid UTF-8, else Windows' Latin-1, which
// is what older mail programs and phones write.
QString decodeGuessing(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder windows("windows-1252");
    if (windows.isValid())
        return windows(bytes);
    return QString::fromLatin1(bytes);
}

QString decodeCharset(const QByteArray& bytes, const QByteArray& charset)
{
    if (charset.isEmpty())
        return decodeGuessing(bytes);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return decodeGuessing(bytes);
    return decoder(bytes);
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Soft line breaks are joined before this; a malformed escape stays as written.
QByteArray decodeQuotedPrintable(QByteArrayView value)
{
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 && hexValue(value[i + 2]) >= 0) {
            bytes += char(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

// Backslash escapes of versions 3.0 and 4.0; `separator`, when given, splits components at
// its unescaped occurrences.
QStringList unescapeParts(const QString& value, QChar separator)
{
    QStringList parts;
    QString part;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            part += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else if (!separator.isNull() && c == separator) {
            parts.append(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part);
    return parts;
}

// A line's parameters, split where no double quote encloses the separator.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.sliced(start));
    return parts;
}

qsizetype colonOutsideQuotes(QByteArrayView line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

// Parts of the logical line being read; its parameters are looked at only for the few
// properties kept.
struct Property {
    QByteArrayView name; // without its group
    QByteArrayView parameters;
    QByteArrayView value;

    bool is(const char* wanted) const { return name.compare(wanted, Qt::CaseInsensitive) == 0; }
    bool valueIs(const char* wanted) const { return value.trimmed().compare(wanted, Qt::CaseInsensitive) == 0; }
};

bool parseProperty(QByteArrayView line, Property& property)
{
    const qsizetype colon = colonOutsideQuotes(line);
    if (colon <= 0)
        return false;
    const QByteArrayView head = line.first(colon);
    const qsizetype semicolon = head.indexOf(';');
    QByteArrayView name = (semicolon < 0 ? head : head.first(semicolon)).trimmed();
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    property.name = name;
    property.parameters = semicolon < 0 ? QByteArrayView() : head.sliced(semicolon + 1);
    property.value = line.sliced(colon + 1);
    return true;
}

bool isCardBoundary(QByteArrayView line)
{
    const QByteArrayView trimmed = line.trimmed();
    return trimmed.compare("END:VCARD", Qt::CaseInsensitive) == 0 || trimmed.compare("BEGIN:VCARD", Qt::CaseInsensitive) == 0;
}

struct LogicalLine {
    QByteArray text;
    int number = 0; // of its first physical line, from 1
};

// Physical lines joined into logical ones: a line beginning with a blank continues the one
// before (RFC folding), and a quoted-printable value ending in "=" goes on in the next line,
// unless that line begins or ends a card: a stray "=" there must not swallow the card's end.
// Each byte is looked at a bounded number of times, however many lines a value is folded over.
class LineReader {
public:
    explicit LineReader(const QByteArray& text) : m_text(text) {}

    bool next(LogicalLine& line)
    {
        QByteArrayView physical;
        int number = 0;
        if (!readPhysical(physical, number))
            return false;
        line.text.resize(0); // keeps its capacity for the next line
        line.text += physical;
        line.number = number;
        Head head;
        while (readPhysical(physical, number)) {
            if (line.text.endsWith('=') && head.isQuotedPrintable(line.text) && !isCardBoundary(physical)) {
                line.text.chop(1);
                line.text += physical;
            } else if (!physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
                line.text += physical.sliced(1);
            } else {
                m_ahead = physical;
                m_aheadNumber = number;
                break;
            }
        }
        // A soft line break with nothing after it.
        if (line.text.endsWith('=') && head.isQuotedPrintable(line.text))
            line.text.chop(1);
        return true;
    }

private:
    // Where a growing logical line's name and parameters end, found once: the scan goes
    // on from where it stopped when the line grows.
    struct Head {
        qsizetype scanned = 0;
        bool quoted = false;
        qsizetype colon = -1;
        bool quotedPrintable = false;

        bool isQuotedPrintable(const QByteArray& line)
        {
            for (; colon < 0 && scanned < line.size(); ++scanned) {
                if (line[scanned] == '"')
                    quoted = !quoted;
                else if (line[scanned] == ':' && !quoted) {
                    colon = scanned;
                    quotedPrintable = colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
                }
            }
            return quotedPrintable;
        }
    };

    bool readPhysical(QByteArrayView& line, int& number)
    {
        if (m_aheadNumber > 0) {
            line = m_ahead;
            number = std::exchange(m_aheadNumber, 0);
            return true;
        }
        if (m_at > m_text.size())
            return false;
        qsizetype end = m_at;
        while (end < m_text.size() && m_text[end] != '\n' && m_text[end] != '\r')
            ++end;
        line = QByteArrayView(m_text).sliced(m_at, end - m_at);
        if (end < m_text.size() && m_text[end] == '\r' && end + 1 < m_text.size() && m_text[end + 1] == '\n')
            ++end;
        m_at = end + 1;
        number = ++m_number;
        return true;
    }

    const QByteArray& m_text;
    qsizetype m_at = 0;
    int m_number = 0;
    QByteArrayView m_ahead;
    int m_aheadNumber = 0; // 0: nothing read ahead
};

// What a card said, as read; decoded once the card is complete and its version known.
struct Card {
    QByteArray version;
    std::optional<QString> formattedName;
    std::optional<QString> name;
    std::optional<QString> email;
};

QString decodeValue(const Property& property)
{
    bool quotedPrintable = false;
    QByteArray charset;
    if (!property.parameters.isEmpty()) {
        for (QByteArrayView parameter : splitOutsideQuotes(property.parameters, ';')) {
            parameter = parameter.trimmed();
            const qsizetype equals = parameter.indexOf('=');
            const QByteArrayView key = equals < 0 ? QByteArrayView() : parameter.first(equals).trimmed();
            QByteArrayView value = (equals < 0 ? parameter : parameter.sliced(equals + 1)).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.sliced(1, value.size() - 2);
            if ((key.isEmpty() || key.compare("ENCODING", Qt::CaseInsensitive) == 0)
                && value.compare("QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0)
                quotedPrintable = true;
            else if (key.compare("CHARSET", Qt::CaseInsensitive) == 0)
                charset = value.toByteArray();
        }
    }
    const QByteArray bytes = quotedPrintable ? decodeQuotedPrintable(property.value) : property.value.toByteArray();
    return decodeCharset(bytes, charset);
}

VCardContact contactOf(const Card& card)
{
    const bool escaped = card.version.trimmed() != "2.1";
    const auto text = [&](const QString& value) {
        return escaped ? unescapeParts(value, QChar()).first() : value;
    };
    VCardContact contact;
    if (card.formattedName)
        contact.displayName = text(*card.formattedName).trimmed();
    if (contact.displayName.isEmpty() && card.name) {
        // family;given;additional;prefix;suffix, written as people say them.
        const QStringList parts = escaped ? unescapeParts(*card.name, u';') : card.name->split(u';');
        QStringList words;
        for (int index : {3, 1, 2, 0, 4}) {
            if (index >= parts.size())
                continue;
            QString part = parts[index];
            part.replace(u',', u' ');
            if (!part.trimmed().isEmpty())
                words.append(part.simplified());
        }
        contact.displayName = words.join(u' ');
    }
    if (card.email)
        contact.email = text(*card.email).trimmed();
    if (contact.displayName.isEmpty())
        contact.displayName = contact.email;
    return contact;
}

QByteArray asUtf8(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return QString(utf16(bytes.mid(2))).toUtf8();
    }
    return bytes;
}

} // namespace

VCardRead ReadVCards(const QByteArray& input)
{
    VCardRead read;
    if (input.size() > LargestVCardFile) {
        read.error = VCardError::TooLarge;
        return read;
    }
    const QByteArray text = asUtf8(input);
    if (QByteArrayView(text).trimmed().isEmpty()) {
        read.error = VCardError::Empty;
        return read;
    }
    if (text.contains('\0')) {
        read.error = VCardError::NotVCard;
        return read;
    }

    // A card that never ends, because the file is cut short or the next card begins first,
    // is passed by with the line it begins on; the others are still read.
    int depth = 0;      // an AGENT card inside a card nests
    bool agent = false; // the last property read was an AGENT whose card follows
    int cardLine = 0;
    bool sawCard = false;
    Card card;
    Property property;
    LineReader lines(text);
    LogicalLine line;
    while (lines.next(line)) {
        if (!parseProperty(line.text, property))
            continue;
        if (property.is("BEGIN") && property.valueIs("VCARD")) {
            if (depth > 0 && agent) {
                ++depth;
            } else {
                if (depth > 0)
                    read.skippedCards.append(cardLine);
                depth = 1;
                card = Card{};
                cardLine = line.number;
            }
            agent = false;
            sawCard = true;
            continue;
        }
        agent = property.is("AGENT") && property.valueIs("");
        if (property.is("END") && property.valueIs("VCARD")) {
            if (depth == 0)
                continue; // a stray end adds nothing
            if (--depth == 0) {
                const VCardContact contact = contactOf(card);
                if (!contact.displayName.isEmpty())
                    read.contacts.append(contact);
            }
            continue;
        }
        if (property.is("AGENT") && property.valueIs("BEGIN:VCARD") && depth > 0) {
            ++depth; // the agent's card begins on the property's own line
            continue;
        }
        if (depth != 1)
            continue;
        if (property.is("VERSION"))
            card.version = property.value.trimmed().toByteArray();
        else if (property.is("FN") && !card.formattedName)
            card.formattedName = decodeValue(property);
        else if (property.is("N") && !card.name)
            card.name = decodeValue(property);
        else if (property.is("EMAIL") && !card.email && !property.value.trimmed().isEmpty())
            card.email = decodeValue(property);
    }
    if (depth > 0)
        read.skippedCards.append(cardLine);
    if (!sawCard)
        read = VCardRead{VCardError::NotVCard, {}, {}};
    return read;
}

VCardRead ReadVCardFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {VCardError::Unreadable, {}, {}};
    if (info.size() > LargestVCardFile)
        return {VCardError::TooLarge, {}, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {VCardError::Unreadable, {}, {}};
    // One byte more than allowed tells a file that grew since it was looked at.
    const QByteArray bytes = file.read(LargestVCardFile + 1);
    if (file.error() != QFileDevice::NoError)
        return {VCardError::Unreadable, {}, {}};
    return ReadVCards(bytes);
}

QString VCardErrorText(VCardError error, const QString& path)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (error) {
    case VCardError::None:
        return {};
    case VCardError::Unreadable:
        return TranslateText(QStringLiteral("The address book cannot be read:")) + u' ' + file;
    case VCardError::TooLarge:
        return TranslateText(QStringLiteral("The address book is larger than 50 MB and is not read:")) + u' ' + file;
    case VCardError::Empty:
        return TranslateText(QStringLiteral("The address book is empty:")) + u' ' + file;
    case VCardError::NotVCard:
        return TranslateText(QStringLiteral("The file is not a vCard address book:")) + u' ' + file;
    }
    return {};
}

QString VCardSkippedText(const QList<int>& lines, const QString& path)
{
    if (lines.isEmpty())
        return {};
    // A file of broken cards would make a message taller than the screen.
    constexpr qsizetype Shown = 20;
    QStringList numbers;
    for (qsizetype i = 0; i < std::min(lines.size(), Shown); ++i)
        numbers.append(QString::number(lines[i]));
    if (lines.size() > Shown)
        numbers.append(QStringLiteral("..."));
    return TranslateText(QStringLiteral("Cards of the address book that could not be read were skipped; they begin at lines:"))
        + u' ' + numbers.join(QStringLiteral(", ")) + QStringLiteral(" (") + QDir::toNativeSeparators(path) + u')';
}

} // namespace telvaris
