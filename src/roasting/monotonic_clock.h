#pragma once

#include <chrono>
#include <functional>
#include <string_view>

namespace quelvane {

/// Where the roasting core reads the time for its timers (countdown, button hold, outage length,
/// discharge note). Tests hand in a clock they move by hand.
class MonotonicClock
{
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~MonotonicClock() = default;
    virtual time_point now() const = 0;
};

/// The system's steady clock.
class SteadyClock final : public MonotonicClock
{
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
};

/// Receives the core's diagnostic lines ("[useRoastingData] …"); the application sends them to its
/// console, tests collect them, tools may drop them.
using DiagnosticSink = std::function<void(std::string_view line)>;

}  // namespace quelvane
