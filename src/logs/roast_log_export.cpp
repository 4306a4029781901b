/*
 * Turns the request of the automatic export after a save into a `RoastLogExport` and writes it as
 * an Artisan log file. `roast_log_export_from_json` checks and converts each member, throwing
 * `DecodeError` at the first bad one. `export_roast_log` then builds the log document, names the
 * file from the clock and roaster, and calls `export_alog` with `ExistingFile::keep`, so an
 * earlier log of the same name stays as it is.
 */
#include "logs/roast_log_export.h"

#include "lib/json_decode.h"
#include "roasting/stored_curve.h"

#include <filesystem>

namespace quelvane {

RoastLogExport roast_log_export_from_json(const Json &request)
{
    expect_object(request, "struct RoastLogExport");
    RoastLogExport roast;
    roast.directory = field<std::string>(request, "directory");
    // An empty directory is refused, since joining it with the file name would give a path
    // relative to the working directory.
    if (roast.directory.empty())
        throw DecodeError("`directory` is empty");

    for (const Json &sample : field<std::vector<Json>>(request, "points")) {
        // One sample that cannot be read rejects the whole request, and the message shows that
        // sample.
        const auto event = roast_data_event_from_json(sample);
        if (!event)
            throw DecodeError("invalid point: " + decode_detail::describe(sample));
        // The sample's own timestamp is passed as the time of the data point.
        roast.points.push_back(make_data_point(*event, event->timestamp));
    }
    roast.events = events_from_json(field_or<Json>(request, "events", Json::array()));
    for (const Json &change : clean_stored_control_events(field_or<Json>(request, "controlEvents", Json::array())))
        roast.control_events.push_back(
            make_control_event(change[0].get<double>(), change[1].get<int>(), change[2].get<double>()));

    const Json batch = field<Json>(request, "batch");
    expect_object(batch, "struct ArtisanLogBatch");
    roast.batch = ArtisanLogBatch{field<std::string>(batch, "id"), field<std::string>(batch, "startTime"),
                                  field_or<std::string>(batch, "notes", ""),
                                  optional_field<double>(batch, "chargeWeight"),
                                  optional_field<double>(batch, "dropWeight")};
    // A missing `roaster` and an explicit null both leave `roast.roaster` empty. Its members fall
    // back to empty strings and a capacity of 0.
    if (const auto roaster = optional_field<Json>(request, "roaster"); roaster && !roaster->is_null()) {
        expect_object(*roaster, "struct ArtisanLogRoaster");
        roast.roaster = ArtisanLogRoaster{field_or<std::string>(*roaster, "manufacturer", ""),
                                          field_or<std::string>(*roaster, "model", ""),
                                          field_or<double>(*roaster, "capacity", 0)};
    }
    // Any value other than "lb", including a missing member or an unknown unit, selects grams.
    roast.weight_unit = field_or<std::string>(request, "weightUnit", "kg") == "lb" ? LogWeightUnit::pounds
                                                                                 : LogWeightUnit::grams;
    return roast;
}

Result<ExportAlogResponse> export_roast_log(const RoastLogExport &roast, std::time_t utc_now)
{
    const Json log = build_artisan_log(roast.points, roast.events, roast.control_events, roast.batch, roast.roaster,
                                       roast.weight_unit);
    // The name is built here from the clock and the sanitised roaster name, never taken from the
    // caller, so the log lands inside the chosen directory.
    const std::filesystem::path path =
        std::filesystem::path(roast.directory) / artisan_log_file_name(utc_now, roast.roaster);
    // `dump(2)` gives indented JSON. `export_alog` checks that it parses, then converts it to
    // Python-literal form.
    auto written = export_alog(log.dump(2), path, ExistingFile::keep);
    // Not every step's error names the file; the operator needs to know which log is missing.
    if (!written.ok())
        return AppError::export_("Writing " + path.string() + " failed: " + written.error().message());
    return written;
}

}  // namespace quelvane
