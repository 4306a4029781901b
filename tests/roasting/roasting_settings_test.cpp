/*
 * Checks that stored general settings, keyed in camelCase, merge over the defaults. Known keys set
 * their fields, and themeMode leaves every compared field as it was. Output from to_json merges
 * back to the same settings. A wrongly typed value or an unknown unit gives an error.
 */
#include "roasting/roasting_settings.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

TEST(RoastingSettings, MergesTheStoredGeneralSettings)
{
    const auto merged = merge_roasting_settings(
        RoastingSettings{}, Json::parse(R"({"rorPeriod": "30s", "baseSmoothWindow": 0, "themeMode": "dark",
                                            "temperatureUnit": "fahrenheit", "softwareBeanRor": false})"));
    ASSERT_TRUE(merged.ok()) << merged.error();
    RoastingSettings expected;
    expected.ror_period = "30s";
    expected.base_smooth_window = 0;
    expected.temperature_unit = TemperatureUnit::fahrenheit;
    expected.software_bean_ror = false;
    EXPECT_EQ(merged.value(), expected);
    // The period text "30s" reads as 30 seconds.
    EXPECT_EQ(merged.value().ror_period_seconds(), 30);
    EXPECT_EQ(merge_roasting_settings(RoastingSettings{}, to_json(expected)).value(), expected);

    // The error names the section and the key, and asks for a whole number where a string was
    // given.
    EXPECT_EQ(merge_roasting_settings(RoastingSettings{}, Json::parse(R"({"startDelaySeconds": "5"})")).error(),
              "general settings: `startDelaySeconds` must be a whole number");
    EXPECT_FALSE(merge_roasting_settings(RoastingSettings{}, Json::parse(R"({"temperatureUnit": "kelvin"})")).ok());
}

}  // namespace
}  // namespace quelvane
