/*
 * Turns the general, chart and event settings into the parameters of one upsert of the single
 * 'local' row, and turns a row read back into settings again. Saving sends booleans as 1 or 0 and
 * phase, chart and event records as JSON text. Reading undoes this column by column into one
 * camel-case patch, which merge_json lays over default settings, so a missing, NULL or unreadable
 * column keeps its default.
 */
#include "stores/settings_row.h"

namespace quelvane::ui {

// The INSERT and the DO UPDATE use the same placeholders, so one parameter array serves both the
// first save and every later one. The id is fixed to 'local' and never updated. The order of ?1 to
// ?33 must match settings_row_params entry by entry.
const QString settings_row_save_sql = QStringLiteral(
    "INSERT INTO general_settings (id, theme_mode, ignore_errors, auto_save_session, offset_tracking, "
    "reset_setpoints_on_load, start_delay_enabled, start_delay_seconds, default_playback_mode, "
    "reset_setpoints_on_complete, show_profile_preview_on_load, software_bean_ror, air_ror_enabled, ror_period, "
    "duplicate_interpolation, spike_filter_level, base_smooth_window, charge_detection_enabled, "
    "charge_detection_temp_drop, charge_detection_timeout, discharge_detection_enabled, "
    "discharge_detection_countdown, drying_phase, maillard_phase, development_phase, temperature_unit, weight_unit, "
    "live_handoff_enabled, auto_sync_enabled, auto_export_alog, export_dir, chart_settings, event_settings, updated_at) "
    "VALUES ('local', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, "
    "?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, ?31, ?32, ?33) "
    "ON CONFLICT(id) DO UPDATE SET theme_mode = ?1, ignore_errors = ?2, auto_save_session = ?3, offset_tracking = ?4, "
    "reset_setpoints_on_load = ?5, start_delay_enabled = ?6, start_delay_seconds = ?7, default_playback_mode = ?8, "
    "reset_setpoints_on_complete = ?9, show_profile_preview_on_load = ?10, software_bean_ror = ?11, "
    "air_ror_enabled = ?12, ror_period = ?13, duplicate_interpolation = ?14, spike_filter_level = ?15, "
    "base_smooth_window = ?16, charge_detection_enabled = ?17, charge_detection_temp_drop = ?18, "
    "charge_detection_timeout = ?19, discharge_detection_enabled = ?20, discharge_detection_countdown = ?21, "
    "drying_phase = ?22, maillard_phase = ?23, development_phase = ?24, temperature_unit = ?25, weight_unit = ?26, "
    "live_handoff_enabled = ?27, auto_sync_enabled = ?28, auto_export_alog = ?29, export_dir = ?30, "
    "chart_settings = ?31, event_settings = ?32, updated_at = ?33");

// SELECT * returns each column under its name, and parse_settings_row looks the columns up one by
// one.
const QString settings_row_load_sql = QStringLiteral("SELECT * FROM general_settings WHERE id = 'local' LIMIT 1");

namespace {

// Booleans are stored as integers; parse_settings_row reads back only a value of exactly 1 as
// true.
int flag(bool on)
{
    return on ? 1 : 0;
}

std::string text(const QString &value)
{
    return value.toStdString();
}

std::string phase_text(const PhaseRange &phase)
{
    return Json{{"min", phase.min}, {"max", phase.max}, {"color", text(phase.color)}}.dump();
}

// Returns a column's JSON text as an object. Returns nothing when the column is absent, is not
// text (NULL included), is not valid JSON, or is valid JSON of another kind such as an array.
std::optional<Json> json_column(const Json &row, const char *column)
{
    const auto it = row.find(column);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    // With exceptions off, bad text gives a discarded value instead of throwing, so one damaged
    // column cannot stop the whole row from loading.
    Json parsed = Json::parse(it->get<std::string>(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

}  // namespace

// Array position n fills placeholder ?n of the save SQL, so an entry added here needs its column
// and placeholder at the same place there.
Json settings_row_params(const GeneralSettings &s, const Json &chart, const Json &events)
{
    return Json::array({
        text(s.themeMode), flag(s.ignoreErrors), flag(s.autoSaveSession), flag(s.offsetTracking),
        flag(s.resetSetpointsOnLoad), flag(s.startDelayEnabled), s.startDelaySeconds, text(s.defaultPlaybackMode),
        flag(s.resetSetpointsOnComplete), flag(s.showProfilePreviewOnLoad), flag(s.softwareBeanRor),
        flag(s.airRorEnabled), text(s.rorPeriod), s.duplicateInterpolation, s.spikeFilterLevel, s.baseSmoothWindow,
        flag(s.chargeDetectionEnabled), s.chargeDetectionTempDrop, s.chargeDetectionTimeout,
        flag(s.dischargeDetectionEnabled), s.dischargeDetectionCountdown, phase_text(s.dryingPhase),
        phase_text(s.maillardPhase), phase_text(s.developmentPhase), text(s.temperatureUnit), text(s.weightUnit),
        flag(s.liveHandoffEnabled), flag(s.autoSyncEnabled), flag(s.autoExportAlog), text(s.exportDir),
        chart.dump(), events.dump(), text(s.updatedAt),
    });
}

SettingsRow parse_settings_row(const Json &row)
{
    // The columns in the store's own camel-case form, so one merge reads them with the store's rules.
    static const std::pair<const char *, const char *> booleans[] = {
        {"ignore_errors", "ignoreErrors"},
        {"auto_save_session", "autoSaveSession"},
        {"offset_tracking", "offsetTracking"},
        {"reset_setpoints_on_load", "resetSetpointsOnLoad"},
        {"start_delay_enabled", "startDelayEnabled"},
        {"reset_setpoints_on_complete", "resetSetpointsOnComplete"},
        {"show_profile_preview_on_load", "showProfilePreviewOnLoad"},
        {"software_bean_ror", "softwareBeanRor"},
        {"air_ror_enabled", "airRorEnabled"},
        {"charge_detection_enabled", "chargeDetectionEnabled"},
        {"discharge_detection_enabled", "dischargeDetectionEnabled"},
        {"live_handoff_enabled", "liveHandoffEnabled"},
        {"auto_sync_enabled", "autoSyncEnabled"},
        {"auto_export_alog", "autoExportAlog"},
    };
    static const std::pair<const char *, const char *> plain[] = {
        {"theme_mode", "themeMode"},
        {"start_delay_seconds", "startDelaySeconds"},
        {"default_playback_mode", "defaultPlaybackMode"},
        {"ror_period", "rorPeriod"},
        {"duplicate_interpolation", "duplicateInterpolation"},
        {"spike_filter_level", "spikeFilterLevel"},
        {"base_smooth_window", "baseSmoothWindow"},
        {"charge_detection_temp_drop", "chargeDetectionTempDrop"},
        {"charge_detection_timeout", "chargeDetectionTimeout"},
        {"discharge_detection_countdown", "dischargeDetectionCountdown"},
        {"temperature_unit", "temperatureUnit"},
        {"weight_unit", "weightUnit"},
        {"export_dir", "exportDir"},
    };
    static const std::pair<const char *, const char *> phases[] = {
        {"drying_phase", "dryingPhase"},
        {"maillard_phase", "maillardPhase"},
        {"development_phase", "developmentPhase"},
    };

    // Only columns with a usable value enter the patch; a key left out gives merge_json nothing to
    // change, so that setting keeps its default.
    Json patch = Json::object();
    for (const auto &[column, key] : booleans) {
        const auto it = row.find(column);
        // A numeric column is true only when it equals 1, so 0, 2 and 0.5 all read as false. NULL
        // or text leaves the field out.
        if (it != row.end() && it->is_number())
            patch[key] = it->get<double>() == 1;
    }
    // Older rows may carry no value for the sync switch: sync stays on until the user turns it off.
    if (const auto it = row.find("auto_sync_enabled"); it == row.end() || it->is_null())
        patch["autoSyncEnabled"] = true;
    // Copied with their stored JSON type; NULL is skipped so it never overwrites a default.
    for (const auto &[column, key] : plain)
        if (const auto it = row.find(column); it != row.end() && !it->is_null())
            patch[key] = *it;
    // A phase whose text does not parse to an object is left out rather than partly applied.
    for (const auto &[column, key] : phases)
        if (auto phase = json_column(row, column))
            patch[key] = std::move(*phase);

    SettingsRow out;
    // The patch holds neither updatedAt nor replayEnabled, so both come from out's defaults until
    // they are set below.
    merge_json(out.general, patch);
    // Only a readable stamp replaces the default, and it is rewritten in one form: a
    // space-separated SQLite stamp gains the T, the milliseconds and the trailing Z, so stamps
    // from either source store alike.
    if (const auto it = row.find("updated_at"); it != row.end() && it->is_string()) {
        const QDateTime stamp = parse_settings_time(QString::fromStdString(it->get<std::string>()));
        if (stamp.isValid())
            out.general.updatedAt = stamp.toString(Qt::ISODateWithMs);
    }
    // The row has no column for this setting, so loading a row never turns replay on.
    out.general.replayEnabled = false;
    out.chart = json_column(row, "chart_settings");
    out.events = json_column(row, "event_settings");
    return out;
}

// Returns UTC so that stamps written in different zones format the same. Unreadable text gives a
// null QDateTime, which isValid rejects.
QDateTime parse_settings_time(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) {
        // SQLite's datetime('now'): UTC without a zone.
        const QDateTime bare = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Rebuilding the date and time as UTC keeps a bare 08:30:00 at 08:30 UTC instead of
        // reading it as local time. When bare is invalid, the result stays invalid.
        time = QDateTime(bare.date(), bare.time(), Qt::UTC);
    }
    return time.isValid() ? time.toUTC() : QDateTime();
}

}  // namespace quelvane::ui
