#include "SessionStore.h"

#include <QRandomGenerator>

#include <array>

namespace telvaris {

SessionStore::SessionStore(std::chrono::milliseconds lifetime, size_t capacity)
    : m_lifetime(lifetime), m_capacity(std::max<size_t>(capacity, 1))
{
}

std::string SessionStore::newId()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    static const char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (quint32 word : words)
        for (int shift = 28; shift >= 0; shift -= 4)
            id.push_back(digits[(word >> shift) & 0xF]);
    return id;
}

void SessionStore::dropStale(Clock::time_point now)
{
    while (!m_order.empty() && (now - m_order.back().lastSeen > m_lifetime || m_order.size() > m_capacity)) {
        m_byId.erase(m_order.back().id);
        m_order.pop_back();
    }
}

SessionStore::Visit SessionStore::visit(std::string_view id, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    dropStale(now);
    if (const auto found = m_byId.find(id); found != m_byId.end()) {
        m_order.splice(m_order.begin(), m_order, found->second);
        m_order.front().lastSeen = now;
        return {m_order.front().id, false, m_order.front().password};
    }
    m_order.push_front({newId(), QString(), now});
    m_byId.emplace(m_order.front().id, m_order.begin());
    dropStale(now);
    return {m_order.front().id, true, QString()};
}

void SessionStore::setPassword(const std::string& id, const QString& password)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_byId.find(id); found != m_byId.end())
        found->second->password = password;
}

size_t SessionStore::size() const
{
    std::lock_guard lock(m_mutex);
    return m_order.size();
}

} // namespace telvaris
