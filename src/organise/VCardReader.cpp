#include "VCardReader.h"

#include "Translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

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
QByteArray decodeQuotedPrintable(const QByteArray& value)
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

// A line's name and parameters, split where no double quote encloses the separator.
QList<QByteArray> splitOutsideQuotes(const QByteArray& text, char separator)
{
    QList<QByteArray> parts;
    qsizetype start = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == separator && !quoted) {
            parts.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    parts.append(text.mid(start));
    return parts;
}

qsizetype colonOutsideQuotes(const QByteArray& line)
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

struct Property {
    QByteArray name; // upper case, without its group
    QByteArray value;
    bool quotedPrintable = false;
    QByteArray charset;
};

bool parseProperty(const QByteArray& line, Property& property)
{
    const qsizetype colon = colonOutsideQuotes(line);
    if (colon <= 0)
        return false;
    const QList<QByteArray> head = splitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head.first().trimmed();
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.mid(dot + 1);
    property.name = name.toUpper();
    property.value = line.mid(colon + 1);
    property.quotedPrintable = false;
    property.charset.clear();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray parameter = head[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        const QByteArray key = (equals < 0 ? QByteArray() : parameter.left(equals)).trimmed().toUpper();
        QByteArray value = (equals < 0 ? parameter : parameter.mid(equals + 1)).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if ((key.isEmpty() || key == "ENCODING") && value.toUpper() == "QUOTED-PRINTABLE")
            property.quotedPrintable = true;
        else if (key == "CHARSET")
            property.charset = value;
    }
    return true;
}

bool isQuotedPrintableLine(const QByteArray& line)
{
    const qsizetype colon = colonOutsideQuotes(line);
    return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// Physical lines joined into logical ones: a line beginning with a blank continues the one
// before (RFC folding), and a quoted-printable value ending in "=" goes on in the next line.
QList<QByteArray> logicalLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    QByteArray current;
    bool haveCurrent = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArray physical = text.mid(start, end - start);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;

        if (haveCurrent && current.endsWith('=') && isQuotedPrintableLine(current)) {
            current.chop(1);
            current += physical;
        } else if (haveCurrent && !physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            current += physical.mid(1);
        } else {
            if (haveCurrent)
                lines.append(current);
            current = physical;
            haveCurrent = true;
        }
    }
    if (haveCurrent)
        lines.append(current);
    return lines;
}

// What a card said, as read; decoded once the card is complete and its version known.
struct Card {
    QByteArray version;
    std::optional<QString> formattedName;
    std::optional<QString> name;
    std::optional<QString> email;
};

QString decodeValue(const Property& property)
{
    const QByteArray bytes = property.quotedPrintable ? decodeQuotedPrintable(property.value) : property.value;
    return decodeCharset(bytes, property.charset);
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
    if (text.trimmed().isEmpty()) {
        read.error = VCardError::Empty;
        return read;
    }
    if (text.contains('\0')) {
        read.error = VCardError::NotVCard;
        return read;
    }

    int depth = 0; // an AGENT card inside a 2.1 card nests
    bool sawCard = false;
    Card card;
    Property property;
    for (const QByteArray& line : logicalLines(text)) {
        if (line.trimmed().isEmpty() || !parseProperty(line, property))
            continue;
        if (property.name == "BEGIN" && property.value.trimmed().toUpper() == "VCARD") {
            if (depth++ == 0)
                card = Card{};
            sawCard = true;
            continue;
        }
        if (property.name == "END" && property.value.trimmed().toUpper() == "VCARD") {
            if (depth == 0)
                continue; // a stray end adds nothing
            if (--depth == 0) {
                const VCardContact contact = contactOf(card);
                if (!contact.displayName.isEmpty())
                    read.contacts.append(contact);
            }
            continue;
        }
        if (depth != 1)
            continue;
        if (property.name == "VERSION")
            card.version = property.value;
        else if (property.name == "FN" && !card.formattedName)
            card.formattedName = decodeValue(property);
        else if (property.name == "N" && !card.name)
            card.name = decodeValue(property);
        else if (property.name == "EMAIL" && !card.email && !property.value.trimmed().isEmpty())
            card.email = decodeValue(property);
    }
    if (depth > 0) {
        read = VCardRead{VCardError::Truncated, {}};
    } else if (!sawCard) {
        read = VCardRead{VCardError::NotVCard, {}};
    }
    return read;
}

VCardRead ReadVCardFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {VCardError::Unreadable, {}};
    if (info.size() > LargestVCardFile)
        return {VCardError::TooLarge, {}};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {VCardError::Unreadable, {}};
    // One byte more than allowed tells a file that grew since it was looked at.
    const QByteArray bytes = file.read(LargestVCardFile + 1);
    if (file.error() != QFileDevice::NoError)
        return {VCardError::Unreadable, {}};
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
    case VCardError::Truncated:
        return TranslateText(QStringLiteral("The address book is cut short; nothing was taken from it:")) + u' ' + file;
    }
    return {};
}

} // namespace telvaris
