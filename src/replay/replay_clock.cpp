/*
 * Implements the replay clock by forwarding to std::chrono::steady_clock and
 * std::this_thread::sleep_for, so reading the time and waiting both use the monotonic clock.
 */
#include "replay/replay_clock.h"

#include <thread>

namespace quelvane {

SteadyReplayClock::time_point SteadyReplayClock::now() const
{
    return std::chrono::steady_clock::now();
}

void SteadyReplayClock::sleep_for(duration span)
{
    std::this_thread::sleep_for(span);
}

}  // namespace quelvane
