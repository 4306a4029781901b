/*
 * Builds an Artisan log from a roast's recorded points and control events plus the events stored
 * with the saved batch, then asks the local command registry to write it as a file in the export
 * directory. The file name comes from the current time and the roaster. If the "export_alog"
 * command reports a path, that path is returned in place of the one requested. A failed call
 * returns its error text.
 */
#include "roast_export.h"

#include "roasting/stored_curve.h"

#include <chrono>
#include <filesystem>

namespace quelvane::cli {

Result<std::filesystem::path, std::string> export_batch_log(const CommandRegistry &commands, const AutoExportSettings &settings,
                                                  const RoastState &state, const Json &saved_batch,
                                                  const ArtisanLogBatch &batch, const RoasterConnection &roaster)
{
    const auto events_it = saved_batch.find("events");
    // A saved batch without an "events" key yields an empty event list, not an error.
    const RoastEventList events = events_from_json(events_it == saved_batch.end() ? Json::array() : *events_it);
    const ArtisanLogRoaster log_roaster{roaster.manufacturer, roaster.model, roaster.capacity};
    // Any unit other than exactly "lb", including an empty one, falls back to grams.
    const LogWeightUnit unit = settings.weight_unit == "lb" ? LogWeightUnit::pounds : LogWeightUnit::grams;
    const Json log =
        build_artisan_log(state.points(), events, state.control_events(), batch, log_roaster, unit);

    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::string path =
        (std::filesystem::path(settings.export_dir) / artisan_log_file_name(now, log_roaster)).string();
    // The payload is the log as two-space-indented text, with invalid UTF-8 replaced instead of
    // throwing. "keepExisting" asks the command to leave a file of the same name in place.
    const Json request{{"payload", log.dump(2, ' ', false, Json::error_handler_t::replace)},
                       {"path", path},
                       {"keepExisting", true}};
    auto written = commands.call_here("export_alog", Json{{"request", request}});
    if (!written.ok())
        return written.error().text;
    const Json &answer = written.value();
    // An answer that is not an object with a string "path" falls back to the requested path, so
    // success always carries some path.
    if (answer.is_object() && answer.contains("path") && answer["path"].is_string())
        return std::filesystem::path(answer["path"].get<std::string>());
    return std::filesystem::path(path);
}

}  // namespace quelvane::cli
