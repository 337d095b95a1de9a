#include "MemoryBudget.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace telvaris::service {

MemoryBudget::MemoryBudget(size_t bytes) : m_free(bytes), m_total(bytes)
{
    // A budget bounds what is held only if what is given back leaves the process. glibc raises
    // its mmap threshold after each large free, up to 32 MiB, and then keeps such blocks in the
    // arena of the thread that used them: eight connection threads would keep eight decodes'
    // worth. A fixed threshold keeps large blocks mapped on their own, returned when freed.
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024); });
#endif
}

MemoryBudget::Reservation::~Reservation()
{
    if (m_budget)
        m_budget->release(m_bytes);
}

std::optional<MemoryBudget::Reservation> MemoryBudget::reserve(size_t bytes, std::chrono::milliseconds wait)
{
    if (bytes > m_total)
        return std::nullopt;
    std::unique_lock lock(m_mutex);
    if (!m_released.wait_for(lock, wait, [&] { return m_free >= bytes; }))
        return std::nullopt;
    m_free -= bytes;
    return Reservation(this, bytes);
}

void MemoryBudget::release(size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_free += bytes;
    }
    m_released.notify_all();
}

} // namespace telvaris::service
