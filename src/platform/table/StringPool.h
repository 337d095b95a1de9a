#pragma once
// Shares one QString per distinct text while a table loads, so that a million placements
// in a few thousand groups hold a few thousand group texts. Owned by the loading code;
// one thread.

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

namespace telvaris {

class StringPool {
public:
    // The shared QString for these UTF-8 bytes, made on first sight.
    QString intern(std::string_view utf8)
    {
        // Rows arrive in key order, and neighbours usually share their group: most
        // look-ups end here without hashing.
        if (m_hasLast && utf8 == m_lastBytes)
            return m_lastValue;
        auto it = m_strings.find(utf8);
        if (it == m_strings.end())
            it = m_strings.emplace(std::string(utf8), QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))).first;
        m_lastBytes = it->first;
        m_lastValue = it->second;
        m_hasLast = true;
        return m_lastValue;
    }

    qsizetype size() const { return qsizetype(m_strings.size()); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_strings;
    std::string_view m_lastBytes; // points into a key of m_strings, which never moves
    QString m_lastValue;
    bool m_hasLast = false;
};

} // namespace telvaris
