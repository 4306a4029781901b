/*
 * Tests temperature conversion between stored Celsius and the display unit, the formatting of
 * temperatures, roast times and durations, and the parsing of time settings and RoR period texts.
 */
#include "roasting/units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane {
namespace {

TEST(Units, ConvertsForDisplayAndBack)
{
    // Absolute values use F = C·9/5 + 32, so 200 °C is 392 °F and 320 °F is 160 °C. Deltas only
    // scale by 9/5, so 9 °F is 5 °C and 10 °C is 18 °F.
    EXPECT_DOUBLE_EQ(to_display_temperature(200, TemperatureUnit::fahrenheit), 392);
    EXPECT_DOUBLE_EQ(from_display_temperature(320, TemperatureUnit::fahrenheit), 160);
    EXPECT_DOUBLE_EQ(from_display_delta(9, TemperatureUnit::fahrenheit), 5);
    EXPECT_DOUBLE_EQ(to_display_delta(10, TemperatureUnit::fahrenheit), 18);
    EXPECT_DOUBLE_EQ(to_display_temperature(200, TemperatureUnit::celsius), 200);
    EXPECT_EQ(temperature_unit_from_string("fahrenheit"), TemperatureUnit::fahrenheit);
    // An unknown unit name falls back to Celsius.
    EXPECT_EQ(temperature_unit_from_string("kelvin"), TemperatureUnit::celsius);

    // The default precision is one decimal place; the third argument overrides it. A missing or
    // NaN value prints "-".
    EXPECT_EQ(format_temperature(200, TemperatureUnit::fahrenheit), "392.0 °F");
    EXPECT_EQ(format_temperature(195.25, TemperatureUnit::celsius, 2), "195.25 °C");
    EXPECT_EQ(format_temperature(std::nullopt, TemperatureUnit::celsius), "-");
    EXPECT_EQ(format_temperature(std::nan(""), TemperatureUnit::celsius), "-");
}

TEST(Units, RoastTimeTexts)
{
    // Roast time truncates, so 75.9 s is 1:15, and its minutes are not padded. Negative times keep
    // a leading minus.
    EXPECT_EQ(format_roast_time(75.9), "1:15");
    EXPECT_EQ(format_roast_time(0), "0:00");
    EXPECT_EQ(format_roast_time(-5), "-0:05");
    EXPECT_EQ(format_roast_time(725), "12:05");
    // A stored figure rounds where a running clock counts whole seconds: one batch reads the same
    // in the save dialog, its detail and its report.
    EXPECT_EQ(format_duration(79.6), "01:20");
    // Durations round half up, so 7.5 s gives 00:08. Minutes are two digits and never roll into
    // hours, so 3600 s is 60:00.
    EXPECT_EQ(format_duration(7.5), "00:08");
    EXPECT_EQ(format_duration(-5), "-00:05");
    EXPECT_EQ(format_duration(3600), "60:00");
    EXPECT_EQ(format_duration(std::nullopt), "-");
    EXPECT_EQ(format_duration(std::nan("")), "-");

    struct Case
    {
        const char *text;
        std::optional<double> seconds;
    };
    // Time settings must be exactly two-digit minutes and seconds, optionally negative. A
    // one-digit minute, seconds of 60 and non-digits are rejected.
    for (const auto &c : {Case{"01:30", 90}, Case{"-00:05", -5}, Case{"10:00", 600}, Case{"1:30", std::nullopt},
                          Case{"01:60", std::nullopt}, Case{"ab:cd", std::nullopt}, Case{"", std::nullopt}})
        EXPECT_EQ(parse_time_setting(c.text), c.seconds) << c.text;

    // The trailing "s" is optional and 0 is accepted, while unreadable text falls back to 20.
    EXPECT_EQ(parse_ror_period("20s"), 20);
    EXPECT_EQ(parse_ror_period("5"), 5);
    EXPECT_EQ(parse_ror_period("0s"), 0);
    EXPECT_EQ(parse_ror_period("fast"), 20);
}

}  // namespace
}  // namespace quelvane
