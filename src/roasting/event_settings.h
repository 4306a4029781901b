#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <string>

namespace quelvane {

/// Which temperature the dry-end, first- and second-crack thresholds are compared with.
enum class ReferenceTemp { bt, et };

/// Which events the detector marks on its own.
struct AutoDetect
{
    bool charge = true;
    bool tp = true;
    bool yellow = true;
    bool fc = true;
    bool sc = false;
    bool drop = true;

    friend bool operator==(const AutoDetect &, const AutoDetect &) = default;
};

/// The event-detection settings; temperatures and differences in °C.
struct EventSettings
{
    ReferenceTemp reference_temp = ReferenceTemp::bt;
    double charge_drop_delta = 7;  ///< BT fall below its peak that marks charge
    double drop_drop_delta = 3;    ///< BT fall below its post-first-crack peak that marks drop
    double yellow_temp = 160;
    double fc_temp = 195;
    double sc_temp = 225;
    int tp_rising_count = 3;  ///< consecutive BT rises that confirm the turning point
    AutoDetect auto_detect;

    friend bool operator==(const EventSettings &, const EventSettings &) = default;
};

/// `base` with the members of the stored JSON form merged over it field by field, `autoDetect` too,
/// so a setting added later keeps its value in `base`. An error names a member of the wrong type.
Result<EventSettings, std::string> merge_event_settings(EventSettings base, const Json &stored);

/// The stored JSON form (`referenceTemp`, `chargeDropDelta`, …, `autoDetect`).
Json to_json(const EventSettings &settings);

}  // namespace quelvane
