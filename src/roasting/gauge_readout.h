#pragma once

#include "roasting/roast_state.h"
#include "roasting/roasting_settings.h"

#include <optional>
#include <string>

namespace quelvane {

/// The rate-of-rise readouts of the gauges, degrees per minute.
struct GaugeRor
{
    std::optional<double> bean;
    std::optional<double> air;
    int period = 20;         ///< seconds
    std::string bean_label;  ///< "ΔBT (20s)"
    std::string air_label;   ///< "ΔET (20s)"
};

/// The bean and air RoR readouts: computed from the live points while they are being recorded (in
/// standby or a roast), else, or when there is too little to compute, the latest sample's own RoR. A
/// finished roast's points are not live: after a stop the gauges follow the incoming samples.
GaugeRor gauge_ror(const RoastState &state, const RoastingSettings &settings);

}  // namespace quelvane
