#pragma once
// The server's sessions: one per client, known by a random cookie value, remembering the
// password the client gave, ending after a time without requests. Bounded, so a client
// that never sends its cookie back cannot grow it without end; when full, the anonymous
// sessions go before the logged-in ones, so strangers cannot push a visitor out.
// Thread-safe.

#include <QString>

#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace telvaris {

class SessionStore {
public:
    using Clock = std::chrono::steady_clock;

    explicit SessionStore(std::chrono::milliseconds lifetime = std::chrono::seconds(50), size_t capacity = 4096);

    struct Visit {
        std::string id;     // the cookie value to send back
        bool isNew = false; // a new session: the reply sets the cookie
        QString password;   // the session's "Password" value
        bool loggedIn = false;
    };
    // The session named `id` when it is alive, now touched; else a new one with a fresh id
    // (an id the client made up is never taken over).
    Visit visit(std::string_view id, Clock::time_point now);
    void setPassword(const std::string& id, const QString& password);
    // The session has logged in with `password`: it goes on under a fresh id, which is
    // returned (the old one names nothing any more), and is kept before anonymous ones.
    std::string logIn(const std::string& id, const QString& password, Clock::time_point now);

    size_t size() const;

private:
    struct Session {
        std::string id;
        QString password;
        Clock::time_point lastSeen;
        bool loggedIn = false;
    };
    using Order = std::list<Session>; // most recently seen first
    Order& orderOf(const Session& session) { return session.loggedIn ? m_loggedIn : m_anonymous; }
    // Ends the sessions idle for too long, and more while fewer than `room` places are free.
    void dropStale(Clock::time_point now, size_t room = 0);
    static std::string newId();

    std::chrono::milliseconds m_lifetime;
    size_t m_capacity;
    mutable std::mutex m_mutex;
    Order m_anonymous;
    Order m_loggedIn;
    std::unordered_map<std::string_view, Order::iterator> m_byId;
};

} // namespace telvaris
