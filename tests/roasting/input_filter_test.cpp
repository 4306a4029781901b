/*
 * Checks filter_temperatures, which passes BT and ET through separate histories kept in one
 * InputFilterState, holds a one-sample jump at the last accepted value, and can blend accepted
 * readings. It also checks sanitize_extras, which range-checks pressure, power and the other extra
 * channels and, given a state, applies the same one-sample hold. The last test derives channel
 * ranges from the sliders of a command map and lays them over the ChannelRanges defaults.
 */
#include "roasting/input_filter.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane {
namespace {

// Feeds BT readings (ET fixed at 100) and returns the filtered BT values.
std::vector<double> filter_bt(const std::vector<double> &readings, TemperatureFilterOptions options = {})
{
    // A fresh state for each call, so each case starts with no history.
    InputFilterState state;
    std::vector<double> out;
    for (double bt : readings)
        out.push_back(filter_temperatures(bt, 100, state, options).bt);
    return out;
}

// The first two readings are never checked. After 100, 101 the jump to 125 is held at 101, then
// 102 passes. A lasting step of 20 is held for one sample and then followed. A step of exactly 10
// passes. Readings of 0 stay held for as long as they last, here three samples.
TEST(FilterTemperatures, HoldsOnlyOneSampleExcursions)
{
    struct Case
    {
        const char *name;
        std::vector<double> readings;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"single spike is held", {100, 101, 125, 102}, {100, 101, 101, 102}},
        {"no spike check before two readings are buffered", {100, 150}, {100, 150}},
        {"a real fast fall is followed after one sample",
         {200, 200, 200, 180, 178, 176, 174},
         {200, 200, 200, 200, 178, 176, 174}},
        {"a real fast rise is not latched", {100, 100, 100, 120, 121, 122}, {100, 100, 100, 100, 121, 122}},
        {"threshold is exclusive", {100, 100, 110}, {100, 100, 110}},
        {"a dropout to 0 is held while it lasts", {200, 201, 0, 0, 0, 202}, {200, 201, 201, 201, 201, 202}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(filter_bt(c.readings), c.expected) << c.name;
}

// Level 5 raises the limit: a step of 14 passes and a step of 16 is held.
TEST(FilterTemperatures, SpikeLevelRaisesTheThreshold)
{
    TemperatureFilterOptions options;
    options.spike_filter_level = 5;
    EXPECT_EQ(filter_bt({100, 100, 114}, options), (std::vector<double>{100, 100, 114}));
    EXPECT_EQ(filter_bt({100, 100, 116}, options), (std::vector<double>{100, 100, 100}));
}

// Each accepted reading is averaged with the previous output: (100 + 102) / 2 = 101; the spike
// outputs the held 101; then (101 + 104) / 2 = 102.5.
TEST(FilterTemperatures, InterpolatesAcceptedReadingsOnly)
{
    TemperatureFilterOptions options;
    options.duplicate_interpolation = 0.1;  // weight 0.5
    const auto out = filter_bt({100, 102, 115, 104}, options);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_DOUBLE_EQ(out[0], 100);  // nothing to interpolate with yet
    EXPECT_DOUBLE_EQ(out[1], 101);
    EXPECT_DOUBLE_EQ(out[2], 101);  // the spike is held, not blended in
    EXPECT_DOUBLE_EQ(out[3], 102.5);
}

// BT and ET keep separate histories: a BT spike is held while ET 201 passes, and an ET jump to 260
// is held at 201 while BT 101 passes.
TEST(FilterTemperatures, JudgesBtAndEtSeparately)
{
    InputFilterState state;
    filter_temperatures(100, 200, state, {});
    filter_temperatures(100, 200, state, {});
    const auto spiked_bt = filter_temperatures(125, 201, state, {});
    EXPECT_EQ(spiked_bt.bt, 100);
    EXPECT_EQ(spiked_bt.et, 201);
    const auto spiked_et = filter_temperatures(101, 260, state, {});
    EXPECT_EQ(spiked_et.bt, 101);
    EXPECT_EQ(spiked_et.et, 201);
}

// Readings outside the range (negative, or 2500) come back empty while other channels in the same
// sample pass. They are not added to the history, which still holds only the one accepted
// pressure. A channel that is absent stays absent.
TEST(SanitizeExtras, DropsInvalidChannelsWithoutTouchingTheirState)
{
    InputFilterState state;
    const ChannelRanges ranges;
    RoastDataEvent sample;
    sample.pressure = 10;
    sample = sanitize_extras(sample, ranges, &state);
    for (double bad : {-1.0, -150.0, 2500.0}) {
        RoastDataEvent invalid;
        invalid.pressure = bad;
        invalid.power = 50;
        const auto out = sanitize_extras(invalid, ranges, &state);
        EXPECT_FALSE(out.pressure) << bad;
        EXPECT_EQ(out.power, 50.0);
    }
    EXPECT_EQ(state.recent_extra[ExtraChannel::pressure].size(), 1u);
    EXPECT_FALSE(sanitize_extras(RoastDataEvent{}, ranges, &state).drum_speed);
}

// With a state, the lone 90 is held. A step to 80 is held for one sample and followed once it
// repeats. Without a state, 0 passes the range check.
TEST(SanitizeExtras, HoldsOneSampleExcursionsAndFollowsRealChanges)
{
    InputFilterState state;
    const ChannelRanges ranges;
    const auto power = [&](double value) {
        RoastDataEvent sample;
        sample.power = value;
        return *sanitize_extras(sample, ranges, &state).power;
    };
    EXPECT_EQ(power(20), 20);
    EXPECT_EQ(power(20), 20);
    EXPECT_EQ(power(90), 20);  // excursion
    EXPECT_EQ(power(21), 21);
    EXPECT_EQ(power(80), 21);  // a step: held once
    EXPECT_EQ(power(80), 80);  // then followed
    EXPECT_EQ(power(80), 80);
    // Without a state only the range check runs.
    RoastDataEvent sample;
    sample.power = 0;
    EXPECT_EQ(sanitize_extras(sample, ranges).power, 0.0);
}

// Slider ids pick the channel: Gas_Set and burner2 both feed power, exhaust_fan feeds airflow,
// drum_set feeds drum speed and pressure_set feeds pressure. Buttons are skipped, and so are
// sliders without both min and max, so drum_noRange leaves 0..80 in place. over() fills every
// other field from the defaults. An empty command list or null JSON gives no overrides.
TEST(ChannelRangesFromCommandMap, NamesChannelsBySliderId)
{
    const auto map = Json::parse(R"({"protocol": "modbus", "commands": [
        {"id": "Gas_Set", "category": "slider", "min": 0, "max": 10},
        {"id": "burner2", "category": "slider", "min": 5, "max": 95},
        {"id": "exhaust_fan", "category": "slider", "min": 0, "max": 60},
        {"id": "drum_set", "category": "slider", "min": 0, "max": 80},
        {"id": "pressure_set", "category": "slider", "min": 1, "max": 9},
        {"id": "drum_noRange", "category": "slider", "min": 0},
        {"id": "power_button", "category": "button", "min": 0, "max": 1}]})");
    const auto overrides = channel_ranges_from_command_map(map);
    EXPECT_EQ(overrides.power, std::pair(5.0, 95.0));  // the later command wins
    EXPECT_EQ(overrides.airflow, std::pair(0.0, 60.0));
    EXPECT_EQ(overrides.drum_speed, std::pair(0.0, 80.0));
    EXPECT_EQ(overrides.pressure, std::pair(1.0, 9.0));
    const auto ranges = overrides.over(ChannelRanges{});
    EXPECT_EQ(ranges.power.max, 95);
    EXPECT_EQ(ranges.power.spike_threshold, 30);

    EXPECT_TRUE(channel_ranges_from_command_map(Json::parse(R"({"commands": []})")).empty());
    EXPECT_TRUE(channel_ranges_from_command_map(Json()).empty());
}

}  // namespace
}  // namespace quelvane
