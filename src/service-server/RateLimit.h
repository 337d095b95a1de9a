#pragma once
// At most so many events per key (a client address, an account) within a sliding window,
// for requests that cost the service or a third party something: a new account, a mail.
// Thread-safe; remembers a bounded number of keys.

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace telvaris::service {

class RateLimit {
public:
    struct Policy {
        size_t events = 10;
        std::chrono::seconds window{3600};
        size_t keys = 4096;
    };

    explicit RateLimit(Policy policy) : m_policy(policy) {}

    // Counts an event of `key` at `now` (seconds) and gives zero; or, when the window is
    // full, counts nothing and gives how long until the next event would be taken.
    std::chrono::seconds take(const std::string& key, std::int64_t now);

private:
    const Policy m_policy;
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<std::int64_t>> m_events;
};

} // namespace telvaris::service
