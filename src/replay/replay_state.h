#pragma once

#include "lib/result.h"
#include "replay/replay_clock.h"
#include "replay/replay_handle.h"

#include <functional>
#include <memory>
#include <mutex>

namespace quelvane {

/// The back end's one replay slot: a mutex around the handle of the current replay (none at start).
/// The handle stays after a replay finished, until it is stopped or replaced.
class ReplayState
{
public:
    explicit ReplayState(std::shared_ptr<ReplayClock> clock = std::make_shared<SteadyReplayClock>());
    ~ReplayState();

    ReplayState(const ReplayState &) = delete;
    ReplayState &operator=(const ReplayState &) = delete;

    /// Stops and forgets the current replay, waiting for its thread, while holding the lock.
    Result<void> stop();
    /// Keeps `handle` as the current replay; a replay that was there is stopped.
    Result<void> store(std::unique_ptr<ReplayHandle> handle);
    /// Runs `action` on the current handle under the lock; nothing when there is no replay.
    Result<void> with_current(const std::function<void(ReplayHandle &)> &action);

    const std::shared_ptr<ReplayClock> &clock() const { return m_clock; }

private:
    Result<std::unique_lock<std::mutex>> lock();

    std::shared_ptr<ReplayClock> m_clock;
    std::mutex m_mutex;
    std::unique_ptr<ReplayHandle> m_handle;
};

}  // namespace quelvane
