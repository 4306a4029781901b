#pragma once

#include "lib/json.h"

#include <string>
#include <utility>
#include <vector>

namespace quelvane {

struct SetpointEntry
{
    double time = 0;  ///< seconds on the roast timeline
    double value = 0;
};

/// A profile's planned setpoints: per control command id, entries sorted by time. Keys keep their
/// stored order, the order the values are written in at load.
struct SetpointSchedule
{
    std::vector<std::pair<std::string, std::vector<SetpointEntry>>> channels;

    bool empty() const;

    /// Reads a profile's `setpoints_json` (the object, its text, or that text encoded once more);
    /// anything that is not an array where a list is expected counts as empty, and entries are sorted.
    static SetpointSchedule parse(const Json &stored);
};

/// The planned value at roast time `t`: the first value before the first entry, the last after the
/// last, and the straight line between the entries around `t` in between. `entries` must not be empty.
double setpoint_at(const std::vector<SetpointEntry> &entries, double t);

}  // namespace quelvane
