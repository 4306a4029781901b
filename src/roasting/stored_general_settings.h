#pragma once

#include "lib/json.h"
#include "roasting/event_settings.h"
#include "roasting/roasting_settings.h"

#include <string>
#include <vector>

namespace quelvane {

/// Automatic export of each saved batch as an Artisan log.
struct AutoExportSettings
{
    bool auto_export_alog = false;
    std::string export_dir;
    std::string weight_unit = "kg";  ///< "kg" or "lb"

    /// Only when switched on and given a directory.
    bool enabled() const { return auto_export_alog && !export_dir.empty(); }
};

/// What a roast run reads from the stored general settings.
struct StoredGeneralSettings
{
    RoastingSettings roasting;
    EventSettings events;
    AutoExportSettings export_settings;
    /// Stored values that could not be read and were left at their defaults, one line each.
    std::vector<std::string> problems;
};

/// Reads the `general_settings` row "local" as `db_query` returns it (null when there is no row:
/// every default). Boolean columns are 1/0; `event_settings` is JSON text, and an unreadable one
/// counts as absent.
StoredGeneralSettings general_settings_from_row(const Json &row);

}  // namespace quelvane
