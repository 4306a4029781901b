#pragma once

#include <chrono>

namespace quelvane {

/// Where the replay thread reads the time and waits. Tests hand in a clock of their own so that
/// pacing can be checked without sleeping.
class ReplayClock
{
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~ReplayClock() = default;
    virtual time_point now() const = 0;
    virtual void sleep_for(duration span) = 0;
};

/// The monotonic system clock.
class SteadyReplayClock final : public ReplayClock
{
public:
    time_point now() const override;
    void sleep_for(duration span) override;
};

}  // namespace quelvane
