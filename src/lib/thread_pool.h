#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace quelvane {

/// A pool of worker threads that grows on demand up to `max_threads`: a task is started at once
/// while fewer than `max_threads` tasks run, and queued after that. `shutdown` (or the destructor)
/// lets queued tasks finish and joins every thread, so no worker outlives its pool. Each thread is
/// named "qv-{name}" (cut to the system's 15 characters).
class ThreadPool
{
public:
    ThreadPool(std::string name, std::size_t max_threads);
    ~ThreadPool();

    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;

    /// Runs `task` on a worker. An exception that escapes `task` is swallowed: the worker survives.
    /// After `shutdown` has begun, `task` is destroyed unrun (a `submit` future then reports a
    /// broken promise instead of waiting for ever).
    void post(std::function<void()> task);

    /// Runs what is queued, then joins every thread. Later calls return at once.
    void shutdown();

    /// Runs `fn` on a worker and hands back its result (or its exception) through a future.
    template <class F>
    auto submit(F fn) -> std::future<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    const std::string &name() const { return m_name; }
    std::size_t thread_count() const;

private:
    void work();

    const std::string m_name;
    const std::size_t m_max_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
    std::mutex m_join_mutex;  // one caller of `shutdown` joins; a second waits for it
};

}  // namespace quelvane
