/*
 * Converts the general settings, with the chart and event settings, between the local store's
 * shape and the remote record. A single table maps each remote snake-case column to the store's
 * camel-case key. Writing copies each key's JSON value as it stands. Reading uses the column's
 * kind to turn booleans into 1/0 and keep objects as JSON text, passes other values through, and
 * hands the built row to parse_settings_row. Both directions rewrite updated_at through
 * parse_instant and remote_instant.
 */
#include "sync/settings_record.h"

#include "services/remote_table_client.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace quelvane::ui {
namespace {

// Kind is consulted only when reading a remote record; writing sends the values as to_json
// produces them.
enum class Kind
{
    Flag,   // a boolean remotely, 1/0 in the local row
    Plain,  // the same value on both sides
    Object,  // a JSON object remotely, JSON text in the local row
};

struct Field
{
    const char *column;
    const char *key;  // the store's camel-case key
    Kind kind;
};

// A column missing from this table is neither sent nor read; chart_settings, event_settings and
// updated_at are handled apart from it.
constexpr Field fields[] = {
    {"theme_mode", "themeMode", Kind::Plain},
    {"ignore_errors", "ignoreErrors", Kind::Flag},
    {"auto_save_session", "autoSaveSession", Kind::Flag},
    {"offset_tracking", "offsetTracking", Kind::Flag},
    {"reset_setpoints_on_load", "resetSetpointsOnLoad", Kind::Flag},
    {"start_delay_enabled", "startDelayEnabled", Kind::Flag},
    {"start_delay_seconds", "startDelaySeconds", Kind::Plain},
    {"default_playback_mode", "defaultPlaybackMode", Kind::Plain},
    {"reset_setpoints_on_complete", "resetSetpointsOnComplete", Kind::Flag},
    {"show_profile_preview_on_load", "showProfilePreviewOnLoad", Kind::Flag},
    {"software_bean_ror", "softwareBeanRor", Kind::Flag},
    {"air_ror_enabled", "airRorEnabled", Kind::Flag},
    {"ror_period", "rorPeriod", Kind::Plain},
    {"duplicate_interpolation", "duplicateInterpolation", Kind::Plain},
    {"spike_filter_level", "spikeFilterLevel", Kind::Plain},
    {"base_smooth_window", "baseSmoothWindow", Kind::Plain},
    {"charge_detection_enabled", "chargeDetectionEnabled", Kind::Flag},
    {"charge_detection_temp_drop", "chargeDetectionTempDrop", Kind::Plain},
    {"charge_detection_timeout", "chargeDetectionTimeout", Kind::Plain},
    {"discharge_detection_enabled", "dischargeDetectionEnabled", Kind::Flag},
    {"discharge_detection_countdown", "dischargeDetectionCountdown", Kind::Plain},
    {"drying_phase", "dryingPhase", Kind::Object},
    {"maillard_phase", "maillardPhase", Kind::Object},
    {"development_phase", "developmentPhase", Kind::Object},
    {"temperature_unit", "temperatureUnit", Kind::Plain},
    {"weight_unit", "weightUnit", Kind::Plain},
    {"live_handoff_enabled", "liveHandoffEnabled", Kind::Flag},
    {"auto_sync_enabled", "autoSyncEnabled", Kind::Flag},
    {"auto_export_alog", "autoExportAlog", Kind::Flag},
    {"export_dir", "exportDir", Kind::Plain},
};

QJsonValue to_qt(const Json &value)
{
    // One conversion for any value: wrap it in a list so QJsonDocument reads scalars too.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(Json::array({value}).dump()));
    // For example, Json 5 becomes the text [5] and comes back as the QJsonValue 5; a null Json
    // comes back as a JSON null.
    return document.array().at(0);
}

Json from_qt(const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Parsing runs without exceptions. Text that fails to parse gives a non-array value, and a
    // null Json is returned.
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    return parsed.is_array() && !parsed.empty() ? parsed.front() : Json();
}

}  // namespace

QJsonObject settings_remote_record(const GeneralSettings &general, const Json &chart, const Json &events,
                                   const QString &user_id)
{
    const Json values = to_json(general);
    QJsonObject record{{QStringLiteral("user_id"), user_id}};
    for (const Field &field : fields)
        record.insert(QLatin1String(field.column), to_qt(values.value(field.key, Json())));
    record.insert(QStringLiteral("chart_settings"), to_qt(chart));
    record.insert(QStringLiteral("event_settings"), to_qt(events));
    const auto instant = parse_instant(general.updatedAt);
    // An unreadable local instant is sent as null rather than as the raw text.
    record.insert(QStringLiteral("updated_at"), instant ? QJsonValue(remote_instant(*instant)) : QJsonValue());
    return record;
}

SettingsRow settings_from_remote(const QJsonObject &record)
{
    // Into the local row's shape, so the local rules read it.
    Json row = Json::object();
    for (const Field &field : fields) {
        const QJsonValue value = record.value(QLatin1String(field.column));
        // An absent column is skipped, so parse_settings_row keeps that field's default; a column
        // that is present but null is not skipped.
        if (value.isUndefined())
            continue;
        switch (field.kind) {
        case Kind::Flag:
            // A remote true becomes 1 and false becomes 0; any other type, null included, becomes
            // a null entry.
            row[field.column] = value.isBool() ? Json(value.toBool() ? 1 : 0) : Json();
            break;
        case Kind::Object:
            // Only an object is kept, as its JSON text; anything else leaves the column out of the
            // row.
            if (value.isObject())
                row[field.column] = from_qt(value).dump();
            break;
        case Kind::Plain:
            row[field.column] = from_qt(value);
            break;
        }
    }
    for (const char *column : {"chart_settings", "event_settings"}) {
        if (const QJsonValue value = record.value(QLatin1String(column)); value.isObject())
            row[column] = from_qt(value).dump();
    }
    SettingsRow out = parse_settings_row(row);
    const auto instant = parse_instant(record.value(QStringLiteral("updated_at")).toString());
    // The instant is rewritten in remote_instant form, the same form settings_remote_record sends.
    out.general.updatedAt = instant ? remote_instant(*instant) : QString();
    return out;
}

}  // namespace quelvane::ui
