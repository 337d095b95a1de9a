#pragma once
// A request to the service as its parameters: the slots h1 to h16 taken from a posted
// form, a multipart form or a query string, within fixed limits. Pure; any thread.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvaris::service {

struct FormLimits {
    size_t parameters = 64;      // name=value pairs in one request
    size_t valueBytes = 4096;    // one value, decoded
};

struct ServiceSlotValues {
    static constexpr int Count = 16;
    std::array<std::string, Count + 1> slot; // slot[1] .. slot[16]; slot[0] unused

    const std::string& operator[](int number) const { return slot[size_t(number)]; }
};

struct ParsedForm {
    bool ok = false;
    std::string error; // why the request is refused, in English, for the error page
    ServiceSlotValues values;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=2" split and URL-decoded into `fields`; false with `error` on a broken escape or
// more parameters than the limit allows.
bool decodeForm(std::string_view body, const FormLimits& limits, FormFields& fields, std::string* error);
// decodeForm, then the slots: ('+' a blank, %XX a byte). A broken escape, a value that
// is not UTF-8 or holds control characters other than tab, CR and LF, and more parameters
// or longer values than the limits allow make the request malformed.
ParsedForm parseServiceForm(std::string_view body, const FormLimits& limits = {});
// The checks on fields already decoded (a multipart form, a parsed query string).
ParsedForm slotsFromFields(const FormFields& fields, const FormLimits& limits = {});

// Percent-decoding; false on a broken escape.
bool decodeUrlComponent(std::string_view encoded, std::string& decoded);
bool isValidUtf8(std::string_view text);
// Characters of valid UTF-8 text.
size_t utf8CodePoints(std::string_view text);

} // namespace telvaris::service
