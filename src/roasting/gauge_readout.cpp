/*
 * Builds the gauge RoR readouts. The labels carry the configured period. While recording is live,
 * the values come from software_ror over the recorded points; otherwise they come from the latest
 * sample's own RoR fields.
 */
#include "roasting/gauge_readout.h"

#include "roasting/rate_of_rise.h"

namespace quelvane {

GaugeRor gauge_ror(const RoastState &state, const RoastingSettings &settings)
{
    GaugeRor readout;
    readout.period = settings.ror_period_seconds();
    const std::string suffix = " (" + std::to_string(readout.period) + "s)";
    readout.bean_label = "ΔBT" + suffix;
    readout.air_label = "ΔET" + suffix;

    const bool live = state.is_roasting() || state.is_standby();
    const auto &points = state.points();
    // Needs at least two points. With fewer, or for a value left absent, the latest sample's RoR
    // fills in below.
    if (live && points.size() >= 2) {
        if (settings.software_bean_ror)
            readout.bean = software_ror(points, readout.period, TemperatureField::bt, settings.base_smooth_window);
        if (settings.air_ror_enabled)
            readout.air = software_ror(points, readout.period, TemperatureField::et, settings.base_smooth_window);
    }
    if (const auto &latest = state.latest_point()) {
        if (!readout.bean)
            readout.bean = latest->ror;
        if (!readout.air)
            readout.air = latest->air_ror;
    }
    return readout;
}

}  // namespace quelvane
