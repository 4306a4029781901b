#pragma once

#include "lib/json.h"
#include "lib/roast_data_event.h"

#include <deque>
#include <map>
#include <optional>
#include <string>

namespace quelvane {

/// The extra channels checked on every sample.
enum class ExtraChannel { power, airflow, drum_speed, pressure };

/// Valid range of one extra channel and the jump that counts as a spike.
struct ChannelRange
{
    double min = 0;
    double max = 0;
    double spike_threshold = 50;
};

/// Ranges of the four extra channels, with the built-in defaults.
struct ChannelRanges
{
    ChannelRange power{0, 100, 30};
    ChannelRange airflow{0, 100, 50};
    ChannelRange drum_speed{0, 500, 20};
    ChannelRange pressure{-100, 2000, 200};

    ChannelRange &operator[](ExtraChannel channel);
    const ChannelRange &operator[](ExtraChannel channel) const;
};

/// Ranges taken from a control command map's sliders; each channel absent when no slider names it.
struct ChannelRangeOverrides
{
    std::optional<std::pair<double, double>> power;
    std::optional<std::pair<double, double>> airflow;
    std::optional<std::pair<double, double>> drum_speed;
    std::optional<std::pair<double, double>> pressure;

    bool empty() const { return !power && !airflow && !drum_speed && !pressure; }
    /// `defaults` with the overridden minimum and maximum (spike thresholds stay).
    ChannelRanges over(ChannelRanges defaults) const;
};

/// What the input filter remembers between samples; fresh at the start of each recording and after a
/// connection loss.
struct InputFilterState
{
    static constexpr std::size_t temperature_buffer = 6;
    static constexpr std::size_t extra_buffer = 4;

    double prev_bt = 0;  ///< last output
    double prev_et = 0;
    std::deque<double> recent_bt;  ///< last raw inputs (sensor dropouts left out)
    std::deque<double> recent_et;
    std::map<ExtraChannel, double> prev_extra;  ///< last accepted value per channel
    std::map<ExtraChannel, std::deque<double>> recent_extra;
};

struct TemperatureFilterOptions
{
    double duplicate_interpolation = 0;  ///< 0 … 1
    double spike_filter_level = 0;       ///< added to the base spike threshold
    double base_spike_threshold = 10;    ///< °C
};

struct FilteredTemperatures
{
    double bt = 0;
    double et = 0;
};

/// Smooths and de-spikes one BT/ET reading, updating `state`.
///
/// A reading is held at the previous output only when it is a one-sample excursion: it differs by
/// more than the threshold both from the mean of the recent raw readings and from the latest of them.
/// A genuine fast change (a charge, a drop) is held for one sample at most, because its second
/// reading agrees with the first; judging the raw reading rather than an interpolated one keeps a
/// hold from feeding on itself. A raw 0 after readings above 50 °C is a sensor dropout and never
/// enters the buffer, so a dropout is held for as long as it lasts.
FilteredTemperatures filter_temperatures(double bt, double et, InputFilterState &state,
                                         const TemperatureFilterOptions &options);

/// The sample with its extra channels checked: a channel absent, -1 or outside its range becomes
/// absent and leaves the state alone. With a state, a one-sample excursion (beyond the channel's spike
/// threshold from both the buffer mean and the latest buffered reading) is replaced by the channel's
/// last accepted value; its raw value still enters the buffer.
RoastDataEvent sanitize_extras(RoastDataEvent sample, const ChannelRanges &ranges, InputFilterState *state = nullptr);

/// Channel ranges from the sliders of a control command map (`{"protocol", "commands": [...]}`).
ChannelRangeOverrides channel_ranges_from_command_map(const Json &command_map);

}  // namespace quelvane
