#pragma once
// Wrong passwords per client address: the first few are weighed freely, then the address
// is shut out for a while after each further one, twice as long each time. A right
// password clears the address. Thread-safe; remembers a bounded number of addresses.

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace telvaris {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Policy {
        int freeFailures = 5;
        std::chrono::milliseconds firstPause{2000};
        std::chrono::milliseconds longestPause{60000};
        std::chrono::milliseconds memory{15 * 60 * 1000}; // an address is forgotten this long after its last failure
        size_t addresses = 4096;
    };

    LoginThrottle() : LoginThrottle(Policy{}) {}
    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    // How long `address` must still wait before a password it brings is weighed; zero
    // when it may try now.
    Clock::duration pauseLeft(const std::string& address, Clock::time_point now) const;
    // How many wrong passwords `address` may still bring before the next one shuts it out:
    // at least one when it may try now, zero while it waits. A caller that weighs several
    // passwords at once lets no more than this many be weighed together.
    int triesLeft(const std::string& address, Clock::time_point now) const;
    void failed(const std::string& address, Clock::time_point now);
    void succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point pausedUntil;
    };
    void forgetOld(Clock::time_point now);

    const Policy m_policy;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Record> m_records;
};

} // namespace telvaris
