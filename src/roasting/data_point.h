#pragma once

#include "lib/roast_data_event.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// One recorded sample on the roast timeline: the live sample with its temperatures filtered, its
/// extra channels checked (an invalid channel is absent) and `timestamp` in seconds of roast time
/// (negative during a start countdown).
struct DataPoint
{
    std::string session_id;
    double timestamp = 0;
    double bt = 0;
    double et = 0;
    double ror = 0;  ///< the sample's own BT rate of rise, degrees per minute
    std::optional<double> air_ror;
    std::optional<double> power;
    std::optional<double> airflow;
    std::optional<double> drum_speed;
    std::optional<double> pressure;
    std::optional<std::vector<DbBlock>> db_blocks;

    /// The value of `key` in the first data block that has it.
    std::optional<double> block_value(std::string_view key) const;
};

/// The point for `sample` placed at roast time `time`, everything else copied.
DataPoint make_data_point(const RoastDataEvent &sample, double time);

/// Control type codes as stored with a batch.
enum class ControlType { pressure = 0, drum_speed = 1, air = 2, power = 3 };

/// One control change on the roast timeline.
struct ControlEvent
{
    double timestamp = 0;
    int type = 0;  ///< a `ControlType` code; a replayed log may carry -1 for a type it does not know
    double value = 0;
    std::string label;

    friend bool operator==(const ControlEvent &, const ControlEvent &) = default;
};

/// A control change with its display label: "Q" and the value rounded to a whole number.
ControlEvent make_control_event(double timestamp, int type, double value);

}  // namespace quelvane
