/*
 * Keeps a cloned transport so another thread can shut a blocked session down; when cloning fails
 * the handle stays empty and `interrupt` only sets the flag.
 */
#include "serial/stream_interrupt.h"

namespace quelvane {

StreamInterrupt::StreamInterrupt(Transport &stream)
{
    auto clone = stream.try_clone();
    if (clone.ok())
        m_handle = std::move(clone).value();
}

void StreamInterrupt::interrupt()
{
    std::lock_guard lock(m_mutex);
    m_interrupted = true;
    if (m_handle)
        m_handle->shutdown();
}

void StreamInterrupt::release()
{
    std::unique_ptr<Transport> handle;
    {
        std::lock_guard lock(m_mutex);
        // The swapped-out handle closes when it leaves scope, after the lock is released.
        handle.swap(m_handle);
    }
}

bool StreamInterrupt::interrupted() const
{
    std::lock_guard lock(m_mutex);
    return m_interrupted;
}

}  // namespace quelvane
