#pragma once
// The identifiers the online service hands out and accepts for its objects and photos:
// 36 characters, hexadecimal digits in the 8-4-4-4-12 layout of a GUID. The service names
// its stored pictures by them and the program its picture store files, so whatever else a
// peer sends as one is refused before it comes near a path. Pure; any thread.

#include <optional>
#include <string>
#include <string_view>

namespace telvaris {

// `text` with its letters upper-cased when it has that form; nothing otherwise.
inline std::optional<std::string> checkedServiceUid(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    std::string uid;
    uid.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash) {
            if (c != '-')
                return std::nullopt;
            uid += c;
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
            uid += c;
        } else if (c >= 'a' && c <= 'f') {
            uid += char(c - 'a' + 'A');
        } else {
            return std::nullopt;
        }
    }
    return uid;
}

} // namespace telvaris
