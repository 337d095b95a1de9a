/*
 * Turns an encoded query string or form body into decoded parameter texts, then fills the numbered
 * slots from them: decodeParameters splits and URL-decodes, fill keeps the texts whose name is 'h'
 * followed by a number, and slotNumberOf reads that number.
 */
#include "RequestParameters.h"

#include <algorithm>

namespace telvaris {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString urlDecode(std::string_view part)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(part.size()));
    for (size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < part.size() && hexValue(part[i + 1]) >= 0 && hexValue(part[i + 2]) >= 0) {
            bytes.append(char(hexValue(part[i + 1]) * 16 + hexValue(part[i + 2])));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QStringList decodeParameters(std::string_view encoded)
{
    QStringList parameters;
    if (encoded.empty())
        return parameters;
    size_t start = 0;
    while (true) {
        // "a=1&&b" yields "a=1", "" and "b"; a trailing '&' adds an empty last part.
        const size_t end = encoded.find('&', start);
        parameters.append(urlDecode(encoded.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return parameters;
}

int slotNumberOf(QStringView text)
{
    constexpr int cap = 1000000;
    qsizetype i = 0;
    const auto isSign = [](QChar c) { return c == u'+' || c == u'-'; };
    while (i < text.size() && !text[i].isDigit() && !isSign(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && isSign(text[i]))
        negative = text[i++] == u'-';
    int value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min(cap, value * 10 + (text[i].unicode() - u'0'));
    return negative ? -value : value;
}

ParameterSlots ParameterSlots::fill(const QStringList& parameters)
{
    ParameterSlots filled;
    // Parameters from the fiftieth on are never read, even when they name a slot.
    const qsizetype looked = std::min<qsizetype>(parameters.size(), Count);
    for (qsizetype p = 0; p < looked; ++p) {
        const QString& parameter = parameters[p];
        if (parameter.isEmpty() || parameter[0] != u'h')
            continue;
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0)
            continue;
        // The text between 'h' and '=': "h07=x" fills slot 7, while "h=x" reads 0 and "h-3=x"
        // reads -3, and both of those are skipped.
        const int number = slotNumberOf(QStringView(parameter).mid(1, equals - 1));
        if (number >= 1 && number <= Count)
            filled[number] = parameter.mid(equals + 1);
    }
    return filled;
}

} // namespace telvaris
