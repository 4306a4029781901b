#pragma once

#include "lib/roast_data_event.h"
#include "logs/artisan_log.h"

#include <optional>
#include <utility>
#include <vector>

namespace quelvane {

/// One control channel of a log ("power", "drum", "damper" or "air_set") as (time, value) pairs in
/// ascending time; entries with equal times keep their order.
class ControlTrack
{
public:
    void add(double timestamp, double value) { m_entries.emplace_back(timestamp, value); }
    void sort();
    /// The value of the last entry at or before `timestamp`.
    std::optional<double> value_at(double timestamp) const;

private:
    std::vector<std::pair<double, double>> m_entries;
};

/// Turns the points of an imported log into the live samples a replay publishes: the log's control
/// changes folded into each sample and the rate of rise taken against the previous sample. The
/// replay thread and the headless analysis share it, so both see the same samples.
class ReplaySampleBuilder
{
public:
    explicit ReplaySampleBuilder(const std::vector<ArtisanControlEvent> &control_events);

    /// The sample of `point`; the point then becomes the reference of the next one's rate of rise.
    RoastDataEvent build(const ArtisanCurvePoint &point);
    /// After a jump: the rate of rise of the next sample is taken against `point` (none: from zero).
    void set_reference(const ArtisanCurvePoint *point);

private:
    ControlTrack m_power;
    ControlTrack m_drum;
    ControlTrack m_damper;
    ControlTrack m_air_set;
    double m_reference_time = 0;
    double m_reference_bt = 0;
    double m_reference_et = 0;
};

}  // namespace quelvane
