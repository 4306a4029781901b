#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "logs/artisan_log.h"
#include "roasting/event_settings.h"
#include "roasting/roasting_settings.h"

#include <filesystem>
#include <string>

namespace quelvane::cli {

/// How a log's samples are fed to the roasting core.
enum class AnalysisMode
{
    replay,  ///< as the application replays a log: the log's marks, no temperature filter, no charge reset
    live,    ///< as a live roaster's samples: full filters, charge reset, detection only
};

struct AnalysisSettings
{
    RoastingSettings general;
    EventSettings events;
};

/// `{"general": {…}, "events": {…}}` merged over the defaults; an error text for a bad object.
Result<AnalysisSettings, std::string> analysis_settings_from_json(const Json &json);
/// The same from a file.
Result<AnalysisSettings, std::string> read_analysis_settings(const std::filesystem::path &path);

/// Feeds the log's samples through the roasting core as a recording that starts at the first sample,
/// ends it as a stop does (a closing drop, the figures and phases) and describes the result.
Json analyze_roast(const ImportArtisanResponse &log, const std::string &file, AnalysisMode mode,
                   const AnalysisSettings &settings, bool with_series);

}  // namespace quelvane::cli
