#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "logs/artisan_log_builder.h"
#include "logs/log_export.h"
#include "roasting/data_point.h"
#include "roasting/roast_event.h"

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// A saved roast to write as an Artisan log into a directory (the automatic export after a save).
struct RoastLogExport
{
    std::string directory;
    std::vector<DataPoint> points;
    RoastEventList events;
    std::vector<ControlEvent> control_events;
    ArtisanLogBatch batch;
    std::optional<ArtisanLogRoaster> roaster;
    LogWeightUnit weight_unit = LogWeightUnit::grams;
};

/// The roast from `export_roast_alog`'s request: `directory`; `points` as live samples
/// ("roasting:data" form) whose `timestamp` is the roast time; `events` as the commands carry them;
/// `controlEvents` in their stored form; `batch` {`id`, `startTime`, `notes`, `chargeWeight`,
/// `dropWeight`}; optional `roaster` {`manufacturer`, `model`, `capacity`}; `weightUnit` "kg" or "lb".
/// Throws `DecodeError` when a member is missing or of the wrong type.
RoastLogExport roast_log_export_from_json(const Json &request);

/// Builds the log and writes it into the directory as `artisan_log_file_name(utc_now, roaster)`,
/// leaving an existing file of that name alone (the log then goes beside it with a counter).
Result<ExportAlogResponse> export_roast_log(const RoastLogExport &roast, std::time_t utc_now);

}  // namespace quelvane
