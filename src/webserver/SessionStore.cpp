/*
 * Keeps sessions in two recency lists, anonymous and logged-in, each most recent first, and finds
 * them by id through m_byId. The string_view keys of m_byId point at the ids stored inside the
 * list nodes. visit() and logIn() first drop sessions idle past the lifetime, then evict from the
 * back of the anonymous list before the logged-in one when room is needed. Every public call holds
 * m_mutex.
 */
#include "SessionStore.h"

#include <QRandomGenerator>

#include <array>

namespace telvaris {

// A capacity of 0 is taken as 1.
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
    // Four random 32-bit words, each written as eight hex digits from the top nibble down, give a
    // 32-character id.
    for (quint32 word : words)
        for (int shift = 28; shift >= 0; shift -= 4)
            id.push_back(digits[(word >> shift) & 0xF]);
    return id;
}

void SessionStore::dropStale(Clock::time_point now, size_t room)
{
    for (Order* order : {&m_anonymous, &m_loggedIn}) {
        while (!order->empty() && now - order->back().lastSeen > m_lifetime) {
            m_byId.erase(order->back().id);
            order->pop_back();
        }
    }
    // room is the number of places the caller is about to fill. With capacity 4096, 4096 sessions
    // and room 1, one session goes: the least recent anonymous one if any exists.
    while (!(m_anonymous.empty() && m_loggedIn.empty()) && m_anonymous.size() + m_loggedIn.size() + room > m_capacity) {
        Order& order = m_anonymous.empty() ? m_loggedIn : m_anonymous;
        m_byId.erase(order.back().id);
        order.pop_back();
    }
}

SessionStore::Visit SessionStore::visit(std::string_view id, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    dropStale(now);
    if (const auto found = m_byId.find(id); found != m_byId.end()) {
        Order& order = orderOf(*found->second);
        // splice moves the node without copying it, so the iterator in m_byId and its key stay
        // valid.
        order.splice(order.begin(), order, found->second);
        Session& session = order.front();
        session.lastSeen = now;
        return {session.id, false, session.password, session.loggedIn};
    }
    // Only now is one place made free for the session created below.
    dropStale(now, 1);
    m_anonymous.push_front({newId(), QString(), now, false});
    m_byId.emplace(m_anonymous.front().id, m_anonymous.begin());
    return {m_anonymous.front().id, true, QString(), false};
}

void SessionStore::setPassword(const std::string& id, const QString& password)
{
    std::lock_guard lock(m_mutex);
    if (const auto found = m_byId.find(id); found != m_byId.end())
        found->second->password = password;
}

std::string SessionStore::logIn(const std::string& id, const QString& password, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    Order::iterator session;
    if (const auto found = m_byId.find(id); found != m_byId.end()) {
        session = found->second;
        // The entry is erased before the id is overwritten, because its key views the old id's
        // characters.
        m_byId.erase(found);
        m_loggedIn.splice(m_loggedIn.begin(), orderOf(*session), session);
    } else {
        // Pushed out since the request came in: the login still holds.
        dropStale(now, 1);
        // A fresh empty session is created here and receives its new id and values below.
        session = m_loggedIn.insert(m_loggedIn.begin(), Session());
    }
    session->id = newId();
    session->password = password;
    session->loggedIn = true;
    session->lastSeen = now;
    m_byId.emplace(session->id, session);
    return session->id;
}

size_t SessionStore::size() const
{
    std::lock_guard lock(m_mutex);
    return m_anonymous.size() + m_loggedIn.size();
}

} // namespace telvaris
