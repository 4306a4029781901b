/*
 * Tests the chart's axis arithmetic. The time range follows the settings, the start delay, the
 * reference and background lengths, and the elapsed clock. The tick spacing keeps a minimum pixel
 * gap, and temperature and RoR ticks fall on round values in the display unit. Typed numeric and
 * mm:ss bounds are validated. Each case pairs inputs with the expected result, so the numbers show
 * the rules.
 */
#include "roasting/chart_axes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane {
namespace {

TEST(ChartTimeRange, FollowsDelayOverlaysAndTheClock)
{
    struct Case
    {
        const char *what;
        TimeRangeInput in;
        TimeRange expected;
    };
    const auto with = [](auto change) {
        TimeRangeInput in;  // 00:00 … 16:00
        change(in);
        return in;
    };
    // Worked cases: 1030 s is 10 s past 1020 and adds a whole minute, giving 1080. With charge at
    // 45 s, 1050 shows as 1005, still inside 1020.
    const Case cases[] = {
        {"settings only: the maximum plus a minute", with([](auto &) {}), {0, 1020}},
        {"a 5 s start delay opens the axis at -5 s",
         with([](auto &in) { in.start_delay_shown = true, in.start_delay = 5; }), {-5, 1020}},
        {"a lower axis minimum wins over the delay",
         with([](auto &in) { in.axis_min = -60, in.start_delay_shown = true, in.start_delay = 5; }), {-60, 1020}},
        {"the delay is not kept once nothing counts down",
         with([](auto &in) { in.start_delay = 5; }), {0, 1020}},
        {"a 14 min background ends the axis at 15:00 whatever the maximum",
         with([](auto &in) { in.axis_max = 1800, in.background_duration = 840; }), {0, 900}},
        {"the longer of reference and background",
         with([](auto &in) { in.reference_duration = 700, in.background_duration = 840; }), {0, 900}},
        {"a recording 10 s past the end adds one whole minute",
         with([](auto &in) { in.elapsed = 1030; }), {0, 1080}},
        {"61 s past the end adds two",
         with([](auto &in) { in.elapsed = 1081; }), {0, 1140}},
        {"the clock counts from charge on the axis",
         with([](auto &in) { in.elapsed = 1050, in.charge_time = 45; }), {0, 1020}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chart_time_range(c.in), c.expected) << c.what;
}

TEST(ChartAxes, TickSpacingKeepsTheMinimumGap)
{
    EXPECT_EQ(tick_spacing(60, 1020, 1000, 50), 60);   // 58 px
    EXPECT_EQ(tick_spacing(60, 1020, 500, 50), 120);   // 29 px at 60 s
    // 300 s spans about 59 px at 200 px wide.
    EXPECT_EQ(tick_spacing(60, 1020, 200, 50), 300);
    EXPECT_EQ(tick_spacing(60, 1020, 20, 50), 600);    // none fits: the widest
}

TEST(ChartAxes, TemperatureTicksAreRoundInTheDisplayUnit)
{
    const auto celsius = temperature_ticks(0, 280, 20, TemperatureUnit::celsius, 700, 20);
    // 0 to 280 in steps of 20 gives 15 ticks, both ends included.
    ASSERT_EQ(celsius.size(), 15u);
    EXPECT_DOUBLE_EQ(celsius.front(), 0);
    EXPECT_DOUBLE_EQ(celsius.back(), 280);

    // 0 … 280 °C is 32 … 536 °F; a 20 °C step is 36 °F, shown as 50 °F steps.
    const auto fahrenheit = temperature_ticks(0, 280, 20, TemperatureUnit::fahrenheit, 700, 20);
    ASSERT_FALSE(fahrenheit.empty());
    for (const double tick : fahrenheit) {
        const double shown = to_display_temperature(tick, TemperatureUnit::fahrenheit);
        EXPECT_NEAR(std::fmod(shown, 50), 0, 1e-6) << shown;
    }
    EXPECT_NEAR(to_display_temperature(fahrenheit.front(), TemperatureUnit::fahrenheit), 50, 1e-6);
    EXPECT_NEAR(to_display_temperature(fahrenheit.back(), TemperatureUnit::fahrenheit), 500, 1e-6);

    // RoR 0 … 30 °C/min is 0 … 54 °F/min: a 5 °C step (9 °F) reads as 10 °F steps from 0.
    const auto ror = ror_ticks(0, 30, 5, TemperatureUnit::fahrenheit, 700, 20);
    ASSERT_EQ(ror.size(), 6u);
    EXPECT_NEAR(to_display_delta(ror[1], TemperatureUnit::fahrenheit), 10, 1e-6);

    // Reversed bounds give no ticks.
    EXPECT_TRUE(temperature_ticks(280, 0, 20, TemperatureUnit::celsius, 700, 20).empty());
}

TEST(ChartAxes, TypedBoundsAreCheckedBeforeUse)
{
    struct Case
    {
        double min, max, step;
        bool ok;
    };
    // Only rising bounds with a positive step pass; equal bounds, a zero or negative step, and NaN
    // are errors.
    for (const auto &c : {Case{0, 280, 20, true}, Case{280, 0, 20, false}, Case{10, 10, 1, false},
                          Case{0, 30, 0, false}, Case{0, 30, -5, false}, Case{0, NAN, 5, false}})
        EXPECT_EQ(!axis_error(c.min, c.max, c.step).has_value(), c.ok) << c.min << " " << c.max << " " << c.step;

    // Bounds are mm:ss and may be negative; a reversed range, a zero step, or text not in mm:ss
    // form is an error.
    EXPECT_FALSE(time_axis_error("00:00", "16:00", "01:00"));
    EXPECT_FALSE(time_axis_error("-01:00", "05:30", "00:30"));
    EXPECT_TRUE(time_axis_error("16:00", "00:00", "01:00"));
    EXPECT_TRUE(time_axis_error("00:00", "16:00", "00:00"));
    EXPECT_TRUE(time_axis_error("00:00", "16:00", "1m"));
}

}  // namespace
}  // namespace quelvane
