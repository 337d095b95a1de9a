#include "RateLimit.h"

#include <algorithm>

namespace telvaris::service {

std::chrono::seconds RateLimit::take(const std::string& key, std::int64_t now)
{
    const std::int64_t window = m_policy.window.count();
    if (m_policy.events == 0)
        return m_policy.window;
    std::lock_guard lock(m_mutex);
    if (m_events.size() >= m_policy.keys && !m_events.count(key)) {
        std::erase_if(m_events, [&](const auto& entry) { return entry.second.back() + window <= now; });
        // Still full: the key heard from longest ago goes, so the table cannot grow with the
        // number of addresses that ever asked.
        if (m_events.size() >= m_policy.keys) {
            m_events.erase(std::min_element(m_events.begin(), m_events.end(), [](const auto& a, const auto& b) {
                return a.second.back() < b.second.back();
            }));
        }
    }
    std::deque<std::int64_t>& times = m_events[key];
    while (!times.empty() && times.front() + window <= now)
        times.pop_front();
    if (times.size() >= m_policy.events)
        return std::chrono::seconds(std::max<std::int64_t>(1, times.front() + window - now));
    times.push_back(now);
    return std::chrono::seconds(0);
}

} // namespace telvaris::service
