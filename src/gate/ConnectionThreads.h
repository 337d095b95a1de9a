#pragma once
// The threads that serve the requests a ConnectionGate hands over. A request whose answer
// waits on something slow (a mail relay, a password hash) holds its thread, so this pool
// starts another thread whenever a task arrives and no thread is free, up to `maximum`;
// threads above `minimum` end after `idleEnd` without work. Beyond `maximum` tasks wait
// their turn. enqueue() and shutdown() from the gate's thread.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace telvaris {

class ConnectionThreads : public httplib::TaskQueue {
public:
    ConnectionThreads(size_t minimum, size_t maximum, std::chrono::milliseconds idleEnd = std::chrono::seconds(30));
    ~ConnectionThreads() override;
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    void enqueue(std::function<void()> task) override;
    // Runs the tasks already queued, then ends every thread.
    void shutdown() override;

    size_t threadCount() const;

private:
    void startThread(); // m_mutex held
    void work();
    void joinFinished();

    const size_t m_minimum;
    const size_t m_maximum;
    const std::chrono::milliseconds m_idleEnd;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread> m_finished; // ended on their own, to be joined
    size_t m_free = 0;
    bool m_shutdown = false;
};

} // namespace telvaris
