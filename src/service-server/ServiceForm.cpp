/*
 * Decodes URL-encoded form bodies into name/value pairs, then keeps the pairs named h1 to h16 as
 * numbered slots after checking the pair count, value length, UTF-8 and control characters.
 * parseServiceForm runs decodeForm and then slotsFromFields; multipart fields and query parameters
 * enter at slotsFromFields directly. Pairs with other names are checked but dropped. Each refusal
 * comes back as a ParsedForm with ok false and a reason.
 */
#include "ServiceForm.h"

namespace telvaris::service {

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

bool hasForbiddenControl(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab, CR and LF pass; other C0 bytes and DEL refuse the value. Bytes from 0x80 up are
        // left to the UTF-8 check.
        if ((byte < 0x20 && c != '\t' && c != '\r' && c != '\n') || byte == 0x7F)
            return true;
    }
    return false;
}

// The slot number of "h1".."h16"; 0 for any other name.
int slotNumber(std::string_view name)
{
    // One or two digits after 'h' or 'H', without a leading zero: "H16" gives 16, while "h01",
    // "h0" and "h17" give 0.
    if (name.size() < 2 || name.size() > 3 || (name[0] != 'h' && name[0] != 'H') || name[1] == '0')
        return 0;
    int number = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9')
            return 0;
        number = number * 10 + (c - '0');
    }
    return number <= ServiceSlotValues::Count ? number : 0;
}

ParsedForm refused(std::string why)
{
    ParsedForm form;
    form.error = std::move(why);
    return form;
}

} // namespace

bool decodeUrlComponent(std::string_view encoded, std::string& decoded)
{
    decoded.clear();
    decoded.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '+') {
            decoded += ' ';
        } else if (c == '%') {
            // Two characters must follow '%': "%4" is refused, while "%41" gives 'A'.
            if (i + 2 >= encoded.size())
                return false;
            const int high = hexValue(encoded[i + 1]);
            const int low = hexValue(encoded[i + 2]);
            if (high < 0 || low < 0)
                return false;
            // Any byte can result here, NUL included; the UTF-8 and control checks in
            // slotsFromFields decide whether it is kept.
            decoded += char(high * 16 + low);
            // Skips the two hex digits; the loop's ++i passes the third character.
            i += 2;
        } else {
            decoded += c;
        }
    }
    return true;
}

size_t utf8CodePoints(std::string_view text)
{
    size_t count = 0;
    // Counts every byte that is not a continuation byte (10xxxxxx): "é" as C3 A9 counts as 1. The
    // count is exact only for valid UTF-8.
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // Each lead byte fixes the sequence length and the smallest code point that needs that
            // length, so shorter encodings can be refused.
            length = 2, minimum = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, minimum = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused.
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms (C0 80 gives 0, below 0x80), values above U+10FFFF (reachable
        // from leads F5 to F7) and UTF-16 surrogates.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

ParsedForm slotsFromFields(const FormFields& fields, const FormLimits& limits)
{
    // Checked before any per-field work, so an oversized form costs no decoding checks.
    if (fields.size() > limits.parameters)
        return refused("too many parameters");
    ParsedForm form;
    for (const auto& [name, value] : fields) {
        if (value.size() > limits.valueBytes)
            return refused("a parameter is too long");
        // Values must also be free of control characters; names only need valid UTF-8, as they are
        // only matched against slot names.
        if (!isValidUtf8(name) || !isValidUtf8(value) || hasForbiddenControl(value))
            return refused("a parameter is not UTF-8 text");
        // A repeated slot keeps its last value: "h1=a&h1=b" leaves "b" in slot 1.
        if (const int number = slotNumber(name))
            form.values.slot[size_t(number)] = value;
    }
    form.ok = true;
    return form;
}

bool decodeForm(std::string_view body, const FormLimits& limits, FormFields& fields, std::string* error)
{
    fields.clear();
    size_t start = 0;
    // Using <= visits the empty piece after a trailing '&' and an empty body; empty pieces are
    // skipped. The loop ends when start passes the size by one.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        const std::string_view pair = body.substr(start, end - start);
        if (!pair.empty()) {
            // Tested before adding, so a limit of N admits exactly N pairs; empty pieces between
            // '&'s do not count.
            if (fields.size() >= limits.parameters) {
                *error = "too many parameters";
                return false;
            }
            // Only the first '=' splits: "a=b=c" gives ("a", "b=c"), and "flag" with no '=' gives
            // ("flag", "").
            const size_t equals = pair.find('=');
            std::string name;
            std::string value;
            if (!decodeUrlComponent(pair.substr(0, equals), name)
                || (equals != std::string_view::npos && !decodeUrlComponent(pair.substr(equals + 1), value))) {
                *error = "a parameter has a broken escape";
                return false;
            }
            fields.emplace_back(std::move(name), std::move(value));
        }
        start = end + 1;
    }
    return true;
}

ParsedForm parseServiceForm(std::string_view body, const FormLimits& limits)
{
    FormFields fields;
    std::string error;
    if (!decodeForm(body, limits, fields, &error))
        return refused(std::move(error));
    return slotsFromFields(fields, limits);
}

} // namespace telvaris::service
