#pragma once
// Memory that requests in flight may hold together, such as the decodes of uploaded pictures:
// a request takes its share before it starts and gives it back when done; while the budget is
// taken it waits up to a deadline. Thread-safe; the budget outlives its reservations.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

namespace telvaris::service {

class MemoryBudget {
public:
    // Also makes large blocks go back to the system when freed (see the .cpp).
    explicit MemoryBudget(size_t bytes);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Gives its bytes back when it ends.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept : m_budget(other.m_budget), m_bytes(other.m_bytes) { other.m_budget = nullptr; }
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation();

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, size_t bytes) : m_budget(budget), m_bytes(bytes) {}
        MemoryBudget* m_budget;
        size_t m_bytes;
    };

    // Nothing when `bytes` exceed the whole budget, or are not free within `wait`.
    std::optional<Reservation> reserve(size_t bytes, std::chrono::milliseconds wait);
    size_t total() const { return m_total; }

private:
    void release(size_t bytes);

    std::mutex m_mutex;
    std::condition_variable m_released;
    size_t m_free;
    const size_t m_total;
};

} // namespace telvaris::service
