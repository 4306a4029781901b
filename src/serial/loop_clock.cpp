/*
 * Provides the real LoopClock: the steady clock for time and a real thread sleep for waiting.
 */
#include "serial/loop_clock.h"

#include <thread>

namespace quelvane {

namespace {
class SystemLoopClock final : public LoopClock
{
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};
}  // namespace

std::shared_ptr<LoopClock> system_loop_clock()
{
    // The function-local static is created once, safely across threads, so every caller shares
    // this one instance.
    static const auto clock = std::make_shared<SystemLoopClock>();
    return clock;
}

}  // namespace quelvane
