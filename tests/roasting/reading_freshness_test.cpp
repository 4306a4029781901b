/*
 * Checks how a reading's age decides what the readout shows, how the roast clock keeps counting
 * when readings stop, and when a step between sample times counts as a gap. Times come from a fake
 * monotonic clock, so every age is exact. This keeps boundary cases reproducible, such as a
 * reading exactly three poll intervals old.
 */
#include "fake_clock.h"

#include "roasting/reading_freshness.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane {
namespace {

using namespace std::chrono_literals;

// One row of the freshness table. expected holds the freshness and the whole seconds of age shown
// when the reading is stale.
struct ReadoutCase
{
    const char *name;
    bool connected;
    std::optional<double> reading_seconds_ago;  // none: no reading on this connection
    int poll_ms;
    ReadoutState expected;
};

TEST(ReadingFreshness, ReadoutsAreLiveStaleOrAbsentAsTheTableSays)
{
    // A reading stays live up to three poll intervals old: 1.5 s at 500 ms is exactly three, and
    // 2.5 s at 1000 ms is fewer. Past that it is stale with its age floored (8.4 becomes 8), and
    // an interval of 0 counts as one second, so 3.5 s is stale at 3. With no connection, or a
    // connection with no reading yet, the readout is absent.
    const ReadoutCase cases[] = {
        {"fresh reading", true, 0.2, 500, {Freshness::live, 0}},
        {"exactly three intervals old is still live", true, 1.5, 500, {Freshness::live, 0}},
        {"past three intervals is stale, with its age", true, 8.4, 500, {Freshness::stale, 8}},
        {"a slower poll waits longer before stale", true, 2.5, 1000, {Freshness::live, 0}},
        {"an unknown interval counts as one second", true, 3.5, 0, {Freshness::stale, 3}},
        {"switched off: nothing, however fresh", false, 0.1, 500, {Freshness::absent, 0}},
        {"connection lost: nothing", false, 30, 500, {Freshness::absent, 0}},
        {"reconnected, no reading on it yet", true, std::nullopt, 500, {Freshness::absent, 0}},
        {"reconnected, a first reading", true, 0.1, 500, {Freshness::live, 0}},
    };
    test::FakeClock clock;
    // Starting a minute in keeps the subtracted reading times, up to 30 s back, after the clock's
    // start.
    clock.advance(60s);
    for (const ReadoutCase &c : cases) {
        std::optional<MonotonicClock::time_point> last;
        if (c.reading_seconds_ago)
            last = clock.now() - std::chrono::duration_cast<MonotonicClock::time_point::duration>(
                                     std::chrono::duration<double>(*c.reading_seconds_ago));
        EXPECT_EQ(readout_state(c.connected, last, std::chrono::milliseconds(c.poll_ms), clock.now()), c.expected)
            << c.name;
    }
}

TEST(ReadingFreshness, TheRoastClockRunsOnThroughAGapAndOnlyThen)
{
    test::FakeClock clock;
    const auto arrival = clock.now();
    clock.advance(12.5s);
    // A live readout uses the reported 300 s. Stale and absent readouts add the 12.5 s since the
    // last arrival, and with no arrival recorded nothing is added.
    EXPECT_DOUBLE_EQ(roast_clock(300, Freshness::live, arrival, clock.now()), 300);
    EXPECT_DOUBLE_EQ(roast_clock(300, Freshness::stale, arrival, clock.now()), 312.5);
    EXPECT_DOUBLE_EQ(roast_clock(300, Freshness::absent, arrival, clock.now()), 312.5);
    EXPECT_DOUBLE_EQ(roast_clock(300, Freshness::stale, std::nullopt, clock.now()), 300);
}

TEST(ReadingFreshness, AStepMuchLongerThanTheUsualOnesIsAGap)
{
    // One-second samples with a ten-second outage after 6 s, then a little jitter.
    const std::vector<double> times{0, 1, 2, 3, 4, 5, 6, 16, 17, 18.4, 19, 20};
    std::vector<std::size_t> gaps;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (is_sample_gap(times, i))
            gaps.push_back(i);
    // Only the 10 s step into index 7 counts as a gap; the 1.4 s jitter step does not.
    EXPECT_EQ(gaps, std::vector<std::size_t>{7});

    // A log sampled every five seconds has no gaps; a curve too short to judge has none either.
    const std::vector<double> sparse{0, 5, 10, 15, 20, 25};
    for (std::size_t i = 0; i < sparse.size(); ++i)
        EXPECT_FALSE(is_sample_gap(sparse, i)) << i;
    const std::vector<double> short_curve{0, 1, 30};
    EXPECT_FALSE(is_sample_gap(short_curve, 2));
}

}  // namespace
}  // namespace quelvane
