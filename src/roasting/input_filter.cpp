/*
 * Cleans incoming samples before they are recorded. filter_temperatures runs the same filter_one
 * on BT and ET, each with its own previous output and raw-reading buffer in InputFilterState.
 * sanitize_extras range-checks the four extra channels and, when given a state, replaces
 * one-sample spikes with the channel's last accepted value. channel_ranges_from_command_map reads
 * slider limits from a command map, and ChannelRangeOverrides::over lays those limits over the
 * default ranges.
 */
#include "roasting/input_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace quelvane {

namespace {

// A raw 0 while the previous output is above this counts as a sensor dropout and is kept out of
// the buffer.
constexpr double dropout_guard = 50;

double mean(const std::deque<double> &values)
{
    // Only called on non-empty buffers: is_excursion checks the size before taking the mean.
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

bool is_excursion(double raw, const std::deque<double> &recent, double threshold)
{
    // Needs two buffered readings; with fewer, nothing is an excursion. Example: recent {100,
    // 101}, threshold 10, raw 115 is off the mean 100.5 by 14.5 and off 101 by 14, so it is held.
    return recent.size() >= 2 && std::fabs(raw - mean(recent)) > threshold
        && std::fabs(raw - recent.back()) > threshold;
}

void push_bounded(std::deque<double> &buffer, double value, std::size_t limit)
{
    buffer.push_back(value);
    while (buffer.size() > limit)
        buffer.pop_front();
}

double filter_one(double raw, double &prev, std::deque<double> &recent, double threshold, double weight)
{
    // An excursion leaves the output at the previous one.
    double out = prev;
    if (!is_excursion(raw, recent, threshold))
        out = weight < 1 && prev != 0 ? weight * raw + (1 - weight) * prev : raw;
    // The raw reading is buffered even when held, so the second reading of a real jump matches it
    // and passes.
    if (!(raw == 0 && prev > dropout_guard))
        push_bounded(recent, raw, InputFilterState::temperature_buffer);
    prev = out;
    return out;
}

std::optional<double> &channel_value(RoastDataEvent &sample, ExtraChannel channel)
{
    switch (channel) {
    case ExtraChannel::power: return sample.power;
    case ExtraChannel::airflow: return sample.airflow;
    case ExtraChannel::drum_speed: return sample.drum_speed;
    case ExtraChannel::pressure: break;
    }
    return sample.pressure;
}

void override_range(ChannelRange &range, const std::optional<std::pair<double, double>> &limits)
{
    if (limits) {
        range.min = limits->first;
        range.max = limits->second;
    }
}

bool contains_any(const std::string &text, std::initializer_list<std::string_view> words)
{
    return std::ranges::any_of(words, [&](std::string_view word) { return text.find(word) != std::string::npos; });
}

}  // namespace

ChannelRange &ChannelRanges::operator[](ExtraChannel channel)
{
    switch (channel) {
    case ExtraChannel::power: return power;
    case ExtraChannel::airflow: return airflow;
    case ExtraChannel::drum_speed: return drum_speed;
    case ExtraChannel::pressure: break;
    }
    return pressure;
}

const ChannelRange &ChannelRanges::operator[](ExtraChannel channel) const
{
    // The const overload reuses the mutable one and only reads through it.
    return const_cast<ChannelRanges &>(*this)[channel];
}

ChannelRanges ChannelRangeOverrides::over(ChannelRanges defaults) const
{
    override_range(defaults.power, power);
    override_range(defaults.airflow, airflow);
    override_range(defaults.drum_speed, drum_speed);
    override_range(defaults.pressure, pressure);
    return defaults;
}

FilteredTemperatures filter_temperatures(double bt, double et, InputFilterState &state,
                                         const TemperatureFilterOptions &options)
{
    // Example: base 10 plus level 5 gives a 15 °C threshold. duplicate_interpolation 0.5 gives
    // weight 1/6 ≈ 0.167; 1 gives 1/11 ≈ 0.091, which is raised to the 0.1 floor.
    const double threshold = options.base_spike_threshold + options.spike_filter_level;
    // Weight 1 means no interpolation.
    const double weight = options.duplicate_interpolation > 0
        ? std::max(0.1, 1 / (1 + 10 * options.duplicate_interpolation))
        : 1.0;
    FilteredTemperatures out;
    out.bt = filter_one(bt, state.prev_bt, state.recent_bt, threshold, weight);
    out.et = filter_one(et, state.prev_et, state.recent_et, threshold, weight);
    return out;
}

RoastDataEvent sanitize_extras(RoastDataEvent sample, const ChannelRanges &ranges, InputFilterState *state)
{
    for (const auto channel : {ExtraChannel::power, ExtraChannel::airflow, ExtraChannel::drum_speed, ExtraChannel::pressure}) {
        auto &value = channel_value(sample, channel);
        const auto &range = ranges[channel];
        // The negated range test also drops NaN. Without a state, this check is all a channel
        // gets.
        if (!value || *value == -1 || !(*value >= range.min && *value <= range.max)) {
            value.reset();
            continue;
        }
        if (state == nullptr)
            continue;
        auto &recent = state->recent_extra[channel];
        const bool excursion = is_excursion(*value, recent, range.spike_threshold);
        // The excursion is judged against the buffer before this value, and the raw value enters
        // the buffer either way.
        push_bounded(recent, *value, InputFilterState::extra_buffer);
        if (excursion) {
            const auto accepted = state->prev_extra.find(channel);
            // With no accepted value yet for the channel, the spike passes through unchanged.
            if (accepted != state->prev_extra.end())
                value = accepted->second;
        } else {
            state->prev_extra[channel] = *value;
        }
    }
    return sample;
}

ChannelRangeOverrides channel_ranges_from_command_map(const Json &command_map)
{
    ChannelRangeOverrides ranges;
    // Anything not shaped like an object with a `commands` array yields no overrides.
    if (!command_map.is_object() || !command_map.contains("commands") || !command_map["commands"].is_array())
        return ranges;
    for (const auto &command : command_map["commands"]) {
        // Buttons, and commands without numeric `min` and `max`, are skipped.
        if (!command.is_object() || command.value("category", "") == "button")
            continue;
        const auto min = command.find("min");
        const auto max = command.find("max");
        if (min == command.end() || max == command.end() || !min->is_number() || !max->is_number())
            continue;
        std::string id = command.value("id", "");
        // Lowering the id makes matching case-insensitive. The first matching word group wins, in
        // the order power, airflow, drum, pressure, so `burner_fan` counts as power. A later
        // command for the same channel replaces an earlier one.
        std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::pair limits{min->get<double>(), max->get<double>()};
        if (contains_any(id, {"burner", "power", "gas"}))
            ranges.power = limits;
        else if (contains_any(id, {"air", "fan", "exhaust", "damper"}))
            ranges.airflow = limits;
        else if (contains_any(id, {"drum"}))
            ranges.drum_speed = limits;
        else if (contains_any(id, {"pressure"}))
            ranges.pressure = limits;
    }
    return ranges;
}

}  // namespace quelvane
