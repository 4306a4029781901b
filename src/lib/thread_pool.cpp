#include "lib/thread_pool.h"

#include <cstdio>
#include <exception>

namespace quelvane {

ThreadPool::ThreadPool(std::string name, std::size_t max_threads)
    : m_name(std::move(name)), m_max_threads(max_threads == 0 ? 1 : max_threads)
{
}

ThreadPool::~ThreadPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto &thread : m_threads)
        thread.join();
}

void ThreadPool::post(std::function<void()> task)
{
    std::unique_lock lock(m_mutex);
    m_queue.push_back(std::move(task));
    // Start a worker while every existing one is busy, so independent tasks never wait on each other
    // until the pool is full.
    if (m_idle < m_queue.size() && m_threads.size() < m_max_threads) {
        m_threads.emplace_back([this] { work(); });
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
            std::fprintf(stderr, "[%s] task failed: %s\n", m_name.c_str(), e.what());
        } catch (...) {
            std::fprintf(stderr, "[%s] task failed with an unknown exception\n", m_name.c_str());
        }
        lock.lock();
    }
}

}  // namespace quelvane
