#pragma once

#include "lib/json.h"
#include "roasting/data_point.h"
#include "roasting/roast_event.h"

#include <ctime>
#include <optional>
#include <span>
#include <string>

namespace quelvane {

/// The batch a log is written for.
struct ArtisanLogBatch
{
    std::string id;
    std::string start_time;  ///< ISO-8601 UTC, e.g. "2025-12-15T09:30:00Z"
    std::string notes;
    std::optional<double> charge_weight;  ///< grams
    std::optional<double> drop_weight;    ///< grams
};

struct ArtisanLogRoaster
{
    std::string manufacturer;
    std::string model;
    double capacity = 0;
};

enum class LogWeightUnit { grams, pounds };

/// The roast as an Artisan log object, ready for `export_alog`: the points (sorted by time, those
/// with a negative or unreadable BT or ET left out) with their extra channels, the event marks and
/// the control changes as special events, Artisan's summary, and the controller readings beyond the
/// standard channels. Weights are written in `unit`. Local date and time are those of the machine.
Json build_artisan_log(std::span<const DataPoint> points, const RoastEventList &events,
                       std::span<const ControlEvent> control_events, const ArtisanLogBatch &batch,
                       const std::optional<ArtisanLogRoaster> &roaster, LogWeightUnit unit);

/// The file name automatic export gives a roast's log: the UTC date and time, the roaster's
/// manufacturer and model with everything but ASCII letters, digits, "_" and "-" removed (or
/// "unknown"), and ".alog" — "20251215_093012_Acme_R-5.alog". The time keeps two roasts of one day
/// on one roaster apart.
std::string artisan_log_file_name(std::time_t utc_now, const std::optional<ArtisanLogRoaster> &roaster);

}  // namespace quelvane
