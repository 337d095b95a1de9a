/*
 * A pool that grows on demand: enqueue() queues a task and starts a worker when queued tasks
 * outnumber free workers, up to the maximum, and each worker takes tasks under m_mutex and runs
 * them unlocked. Workers above the minimum that stay idle move their own std::thread into
 * m_finished for others to join. shutdown() lets the workers drain the queue before it joins them.
 */
#include "ConnectionThreads.h"

#include <algorithm>

namespace telvaris {

ConnectionThreads::ConnectionThreads(size_t minimum, size_t maximum, std::chrono::milliseconds idleEnd)
    : m_minimum(std::max<size_t>(1, minimum)), m_maximum(std::max(m_minimum, maximum)), m_idleEnd(idleEnd)
{
    // startThread() needs m_mutex held; the new workers wait on it until every one of them is
    // registered.
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_minimum; ++i)
        startThread();
}

ConnectionThreads::~ConnectionThreads()
{
    shutdown();
}

void ConnectionThreads::startThread()
{
    // Counted free at once, so the next enqueue() already sees the slot.
    ++m_free;
    std::thread thread([this] { work(); });
    const std::thread::id id = thread.get_id();
    // The worker locks m_mutex first, and it is held here, so its id entry exists before it can
    // look for it.
    m_threads.emplace(id, std::move(thread));
}

void ConnectionThreads::enqueue(std::function<void()> task)
{
    joinFinished();
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown)
            return;
        // Example: two free workers and three queued tasks start a third worker.
        m_tasks.push_back(std::move(task));
        // Every free thread may already be promised to a queued task.
        if (m_tasks.size() > m_free && m_threads.size() < m_maximum)
            startThread();
    }
    m_wake.notify_one();
}

void ConnectionThreads::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
    }
    m_wake.notify_all();
    std::map<std::thread::id, std::thread> running;
    {
        std::lock_guard lock(m_mutex);
        running.swap(m_threads);
    }
    for (auto& [id, thread] : running)
        thread.join();
    // Joins workers that ended idle before shutdown took the map.
    joinFinished();
}

size_t ConnectionThreads::threadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void ConnectionThreads::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const bool woken = m_wake.wait_for(lock, m_idleEnd, [this] { return m_shutdown || !m_tasks.empty(); });
        if (!woken) {
            // Idle for a while: the threads above the minimum end.
            if (m_threads.size() > m_minimum) {
                --m_free;
                // A thread cannot join itself; moving it to m_finished leaves the join to
                // enqueue() or shutdown().
                auto self = m_threads.find(std::this_thread::get_id());
                if (self != m_threads.end()) {
                    m_finished.push_back(std::move(self->second));
                    m_threads.erase(self);
                }
                return;
            }
            continue;
        }
        if (m_tasks.empty()) // shutting down with nothing left to do
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        --m_free;
        lock.unlock();
        task();
        lock.lock();
        ++m_free;
    }
}

void ConnectionThreads::joinFinished()
{
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (std::thread& thread : finished)
        thread.join();
}

} // namespace telvaris
