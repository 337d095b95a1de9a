// The connection threads grow while every thread is held by a connection, stop growing at
// their maximum, and run every task once, also those queued when the server stops.

#include "ConnectionThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace telvaris::service {
namespace {

// Tasks that hold their thread until released, as idle connections do.
class HeldTasks {
public:
    std::function<void()> task()
    {
        return [this] {
            std::unique_lock lock(m_mutex);
            ++m_started;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_released; });
            ++m_finished;
        };
    }
    // True once `count` tasks run at the same time (within ten seconds).
    bool waitForStarted(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_started >= count; });
    }
    int started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int finished() const { return m_finished; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_started = 0;
    bool m_released = false;
    std::atomic<int> m_finished = 0;
};

TEST(ConnectionThreadsTest, HeldThreadsDoNotKeepLaterTasksWaiting)
{
    const struct {
        const char* name;
        size_t minimum, maximum;
        int tasks;
        int runningAtOnce;
    } cases[] = {
        {"more held tasks than the minimum", 2, 16, 12, 12},
        {"more held tasks than the maximum", 2, 5, 9, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldTasks held;
        {
            ConnectionThreads threads(c.minimum, c.maximum);
            EXPECT_EQ(threads.threadCount(), c.minimum);
            for (int i = 0; i < c.tasks; ++i)
                threads.enqueue(held.task());
            EXPECT_TRUE(held.waitForStarted(c.runningAtOnce)) << held.started();
            EXPECT_LE(threads.threadCount(), c.maximum);
            held.release();
            threads.shutdown();
        }
        EXPECT_EQ(held.finished(), c.tasks);
    }
}

TEST(ConnectionThreadsTest, ThreadsAboveTheMinimumEndWhenIdle)
{
    ConnectionThreads threads(1, 8, std::chrono::milliseconds(20));
    HeldTasks held;
    for (int i = 0; i < 4; ++i)
        threads.enqueue(held.task());
    ASSERT_TRUE(held.waitForStarted(4));
    held.release();
    for (int i = 0; i < 500 && threads.threadCount() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(threads.threadCount(), 1u);
    // The one left still answers.
    std::atomic<bool> ran = false;
    threads.enqueue([&ran] { ran = true; });
    threads.shutdown();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace telvaris::service
