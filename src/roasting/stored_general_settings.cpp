/*
 * Builds a run's settings from one database row. The roasting columns are renamed to their JSON
 * keys and merged over the defaults, the event settings column is parsed from text and merged, and
 * the export columns are copied directly. A failed merge leaves that group at its defaults and
 * adds a line to problems instead of stopping, so one bad column cannot block the others.
 */
#include "roasting/stored_general_settings.h"

namespace quelvane {

namespace {

// Maps a row column to its key in the JSON form that merge_roasting_settings reads; boolean marks
// the columns stored as 1/0.
struct Column
{
    const char *column;
    const char *key;
    bool boolean;
};

// The columns of the row that `RoastingSettings` holds, with their keys in the stored JSON form.
constexpr Column roasting_columns[] = {
    {"duplicate_interpolation", "duplicateInterpolation", false},
    {"spike_filter_level", "spikeFilterLevel", false},
    {"base_smooth_window", "baseSmoothWindow", false},
    {"ror_period", "rorPeriod", false},
    {"software_bean_ror", "softwareBeanRor", true},
    {"air_ror_enabled", "airRorEnabled", true},
    {"discharge_detection_enabled", "dischargeDetectionEnabled", true},
    {"discharge_detection_countdown", "dischargeDetectionCountdown", false},
    {"start_delay_enabled", "startDelayEnabled", true},
    {"start_delay_seconds", "startDelaySeconds", false},
    {"default_playback_mode", "defaultPlaybackMode", false},
    {"auto_save_session", "autoSaveSession", true},
    {"temperature_unit", "temperatureUnit", false},
};

const Json *column(const Json &row, const char *name)
{
    const auto it = row.find(name);
    return it == row.end() || it->is_null() ? nullptr : &*it;
}

bool flag(const Json &value)
{
    // Only the number 1 or the boolean true counts as set: 0, 2 or a string all give false.
    return value.is_number() ? value.get<double>() == 1 : value.is_boolean() && value.get<bool>();
}

Json parsed_text(const Json &value)
{
    if (!value.is_string())
        return value;
    Json parsed = Json::parse(value.get<std::string>(), nullptr, false);
    // Unparseable text becomes null and is handed on like any other value.
    return parsed.is_discarded() ? Json(nullptr) : parsed;
}

}  // namespace

StoredGeneralSettings general_settings_from_row(const Json &row)
{
    StoredGeneralSettings settings;
    if (!row.is_object())
        return settings;

    Json general = Json::object();
    for (const auto &[name, key, boolean] : roasting_columns)
        if (const Json *value = column(row, name))
            general[key] = boolean ? Json(flag(*value)) : *value;
    if (auto merged = merge_roasting_settings(settings.roasting, general); merged.ok())
        settings.roasting = merged.value();
    else
        settings.problems.push_back(merged.error());

    if (const Json *stored = column(row, "event_settings")) {
        auto merged = merge_event_settings(settings.events, parsed_text(*stored));
        if (merged.ok())
            settings.events = merged.value();
        else
            settings.problems.push_back("event settings: " + merged.error());
    }

    AutoExportSettings &export_settings = settings.export_settings;
    if (const Json *value = column(row, "auto_export_alog"))
        export_settings.auto_export_alog = flag(*value);
    // A directory or unit that is not a string keeps its default without recording a problem.
    if (const Json *value = column(row, "export_dir"); value && value->is_string())
        export_settings.export_dir = value->get<std::string>();
    if (const Json *value = column(row, "weight_unit"); value && value->is_string())
        export_settings.weight_unit = value->get<std::string>();
    return settings;
}

}  // namespace quelvane
