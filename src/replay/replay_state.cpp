/*
 * Guards the single current replay handle with a mutex. Every operation takes the lock through
 * lock(), which turns a lock failure into an error result. Stopping joins the replay thread while
 * the lock is held, so pause, seek and speed calls wait until the old replay is gone.
 */
#include "replay/replay_state.h"

#include <system_error>

namespace quelvane {

ReplayState::ReplayState(std::shared_ptr<ReplayClock> clock) : m_clock(std::move(clock)) {}

ReplayState::~ReplayState() = default;  // the handle stops its thread

Result<std::unique_lock<std::mutex>> ReplayState::lock()
{
    try {
        return std::unique_lock<std::mutex>(m_mutex);
    } catch (const std::system_error &error) {
        return AppError::serial(std::string("Lock error: ") + error.what());
    }
}

Result<void> ReplayState::stop()
{
    QV_TRY_ASSIGN(auto guard, lock());
    // Moving the handle out empties the slot first. When the local handle is destroyed it stops
    // again, but by then there is no thread left to join.
    if (auto handle = std::move(m_handle))
        handle->stop();
    return {};
}

Result<void> ReplayState::store(std::unique_ptr<ReplayHandle> handle)
{
    QV_TRY_ASSIGN(auto guard, lock());
    // After the swap, handle holds whatever replay was stored before.
    std::swap(m_handle, handle);
    if (handle)
        handle->stop();  // a replay started meanwhile by another call
    return {};
}

Result<void> ReplayState::with_current(const std::function<void(ReplayHandle &)> &action)
{
    QV_TRY_ASSIGN(auto guard, lock());
    if (m_handle)
        action(*m_handle);
    return {};
}

}  // namespace quelvane
