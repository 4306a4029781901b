#include "lib/thread_pool.h"

#include "lib/log.h"
#include "lib/thread_name.h"

#include <exception>

namespace quelvane {

ThreadPool::ThreadPool(std::string name, std::size_t max_threads)
    : m_name(std::move(name)), m_max_threads(max_threads == 0 ? 1 : max_threads)
{
}

ThreadPool::~ThreadPool()
{
    shutdown();
}

void ThreadPool::shutdown()
{
    std::lock_guard join_lock(m_join_mutex);
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (auto &thread : threads) {
        // A task that shuts down its own pool cannot wait for itself.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

void ThreadPool::post(std::function<void()> task)
{
    std::unique_lock lock(m_mutex);
    if (m_stopping) {
        lock.unlock();
        task = nullptr;  // destroyed outside the lock: its captures may post or log
        return;
    }
    m_queue.push_back(std::move(task));
    // Start a worker while every existing one is busy, so independent tasks never wait on each other
    // until the pool is full.
    if (m_idle < m_queue.size() && m_threads.size() < m_max_threads) {
        m_threads.emplace_back([this] {
            set_current_thread_name("qv-" + m_name);
            work();
        });
        return;
    }
    lock.unlock();
    m_wake.notify_one();
}

std::size_t ThreadPool::thread_count() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void ThreadPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_queue.empty())
            return;  // stopping, and nothing left to do
        auto task = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        try {
            task();
        } catch (const std::exception &e) {
            Log::warn("[" + m_name + "] task failed: " + e.what());
        } catch (...) {
            Log::warn("[" + m_name + "] task failed with an unknown exception");
        }
        lock.lock();
    }
}

}  // namespace quelvane
