#pragma once

#include <chrono>
#include <memory>

namespace quelvane {

/// The time source of the background loops (acquisition pacing, scan intervals). The system clock
/// is the real one; tests hand in a clock whose sleeps only move its own time on.
class LoopClock
{
public:
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~LoopClock() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

/// The steady clock and a real sleep; one shared instance.
std::shared_ptr<LoopClock> system_loop_clock();

}  // namespace quelvane
