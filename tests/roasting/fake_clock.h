#pragma once

#include "roasting/monotonic_clock.h"

namespace quelvane::test {

/// A clock that moves only when told.
class FakeClock final : public MonotonicClock
{
public:
    time_point now() const override { return m_now; }
    void advance(std::chrono::duration<double> by)
    {
        m_now += std::chrono::duration_cast<time_point::duration>(by);
    }

private:
    time_point m_now{std::chrono::hours(1)};
};

}  // namespace quelvane::test
