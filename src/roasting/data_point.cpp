/*
 * Looks up values in a point's data blocks and builds data points and control events from live
 * samples.
 */
#include "roasting/data_point.h"

#include <cmath>

namespace quelvane {

std::optional<double> DataPoint::block_value(std::string_view key) const
{
    if (!db_blocks)
        return std::nullopt;
    // Blocks are searched in order and the first that holds the key wins; no blocks or no match
    // gives nothing.
    for (const auto &block : *db_blocks)
        if (auto value = block.get(key))
            return value;
    return std::nullopt;
}

DataPoint make_data_point(const RoastDataEvent &sample, double time)
{
    // Positional initialisation: the order must follow DataPoint's field order exactly.
    return DataPoint{sample.session_id, time,           sample.bt,         sample.et,
                     sample.ror,        sample.air_ror, sample.power,      sample.airflow,
                     sample.drum_speed, sample.pressure, sample.db_blocks};
}

ControlEvent make_control_event(double timestamp, int type, double value)
{
    // std::round rounds halves away from zero; the label is only a display aid.
    return ControlEvent{timestamp, type, value, "Q" + std::to_string(static_cast<long long>(std::round(value)))};
}

}  // namespace quelvane
