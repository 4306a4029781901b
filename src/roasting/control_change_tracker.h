#pragma once

#include "roasting/data_point.h"

#include <optional>
#include <vector>

namespace quelvane {

/// Turns changes of the roaster's setpoint readings into control events.
class ControlChangeTracker
{
public:
    /// A change below this is read-back noise, not a control change.
    static constexpr double threshold = 0.5;

    /// The control events `point` brings, in the order damper, drum, air, power; the point's readings
    /// become the previous ones.
    std::vector<ControlEvent> derive(const DataPoint &point);
    /// Forgets the previous readings (a new connection).
    void reset() { *this = ControlChangeTracker(); }

private:
    std::optional<double> m_damper;
    std::optional<double> m_drum;
    std::optional<double> m_air_set;
    std::optional<double> m_power;
};

}  // namespace quelvane
