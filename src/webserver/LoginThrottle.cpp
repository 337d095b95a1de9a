/*
 * Keeps one record of failures per address, with every method under the one mutex: failed counts a
 * failure and, past the free ones, sets a pause that doubles each time; succeeded erases the
 * record; pauseLeft and triesLeft only read it. A new address arriving at a full table first makes
 * room through forgetOld.
 */
#include "LoginThrottle.h"

#include <algorithm>

namespace telvaris {

LoginThrottle::Clock::duration LoginThrottle::pauseLeft(const std::string& address, Clock::time_point now) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_records.find(address);
    if (found == m_records.end() || found->second.pausedUntil <= now)
        return Clock::duration::zero();
    return found->second.pausedUntil - now;
}

int LoginThrottle::triesLeft(const std::string& address, Clock::time_point now) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_records.find(address);
    // A record whose last failure is older than memory counts as absent, since the next failed
    // would reset it anyway.
    if (found == m_records.end() || now - found->second.lastFailure > m_policy.memory)
        return std::max(1, m_policy.freeFailures);
    if (found->second.pausedUntil > now)
        return 0;
    // An address past its free failures whose pause has ended still gets 1, so it may try once
    // between pauses.
    return std::max(1, m_policy.freeFailures - found->second.failures);
}

void LoginThrottle::failed(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_records.size() >= m_policy.addresses && !m_records.count(address))
        forgetOld(now);
    Record& record = m_records[address];
    if (now - record.lastFailure > m_policy.memory)
        record = Record();
    record.failures += 1;
    record.lastFailure = now;
    // With the defaults the fifth failure pauses 2 s, the sixth 4 s and the tenth 64 s, capped to
    // 60 s; the loop stops doubling once the cap is reached.
    const int beyond = record.failures - m_policy.freeFailures;
    if (beyond >= 0) {
        auto pause = m_policy.firstPause;
        for (int i = 0; i < beyond && pause < m_policy.longestPause; ++i)
            pause *= 2;
        record.pausedUntil = now + std::min(pause, m_policy.longestPause);
    }
}

void LoginThrottle::succeeded(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    m_records.erase(address);
}

void LoginThrottle::forgetOld(Clock::time_point now)
{
    std::erase_if(m_records, [&](const auto& entry) {
        // Only records that are neither paused nor within memory go.
        return entry.second.pausedUntil <= now && now - entry.second.lastFailure > m_policy.memory;
    });
    // Still full: the address whose last failure is the oldest goes, so the table cannot
    // grow with the number of addresses that ever guessed.
    if (m_records.size() >= m_policy.addresses) {
        const auto oldest = std::min_element(m_records.begin(), m_records.end(), [](const auto& a, const auto& b) {
            return a.second.lastFailure < b.second.lastFailure;
        });
        m_records.erase(oldest);
    }
}

} // namespace telvaris
