#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quelvane {

/// A background thread with its stop flag. Releasing the handle (or `stop_and_join`) sets the flag,
/// runs the interrupt (which cuts short a blocking read, so the thread notices the flag at once)
/// and waits for the thread; the thread's body catches its own failures, so the wait never throws.
class StoppableThread
{
public:
    using StopFlag = std::shared_ptr<std::atomic<bool>>;

    StoppableThread() = default;
    StoppableThread(StopFlag stop, std::thread thread, std::function<void()> interrupt = {})
        : m_stop(std::move(stop)), m_thread(std::move(thread)), m_interrupt(std::move(interrupt))
    {
    }
    StoppableThread(StoppableThread &&) noexcept = default;
    StoppableThread &operator=(StoppableThread &&other) noexcept
    {
        if (this != &other) {
            stop_and_join();
            m_stop = std::move(other.m_stop);
            m_thread = std::move(other.m_thread);
            m_interrupt = std::move(other.m_interrupt);
        }
        return *this;
    }
    ~StoppableThread() { stop_and_join(); }

    /// A fresh, cleared stop flag for a thread about to start.
    static StopFlag make_flag() { return std::make_shared<std::atomic<bool>>(false); }

    void stop_and_join()
    {
        if (m_stop)
            m_stop->store(true);
        if (!m_thread.joinable())
            return;
        if (m_interrupt)
            m_interrupt();
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();  // released from its own thread: it ends right after, on its own
        else
            m_thread.join();
    }

private:
    StopFlag m_stop;
    std::thread m_thread;
    std::function<void()> m_interrupt;
};

/// The acquisition thread of a connection.
using ReaderHandle = StoppableThread;
/// The register scanner thread.
using ScannerHandle = StoppableThread;

}  // namespace quelvane
