/*
 * Converts rows between the library's records and JSON columns and the Qt JSON rows of the remote
 * tables, and plans the roaster and profile syncs. The converters route every instant through
 * `canonical_instant`. Booleans go between local 0/1 flags and JSON booleans, and JSON columns
 * between stored text and JSON values. The planners only match local and remote rows by id and
 * compare `updated_at`. They touch no storage, and the caller carries out each list of the plan
 * they return.
 */
#include "sync/sync_rows.h"

#include "data/row_fields.h"
#include "services/remote_table_client.h"

#include <QHash>
#include <QJsonDocument>

#include <algorithm>

namespace quelvane::ui {
namespace {

QString key(const char *text)
{
    return QString::fromLatin1(text);
}

/// A stored JSON column as its value: text is parsed (once, or twice when it holds JSON text
/// again); anything unreadable is null.
Json parsed_column(const Json &stored)
{
    // Example: stored text `[1,2]` parses to an array in one round; text whose JSON is a string
    // that itself holds `[1,2]` needs the second round. A value that is not text, such as an array
    // already, is returned as it is.
    Json value = stored;
    for (int depth = 0; depth < 2 && value.is_string(); ++depth) {
        // The non-throwing parse marks unreadable text as discarded instead of raising, and that
        // becomes null.
        value = Json::parse(value.get<std::string>(), nullptr, false);
        if (value.is_discarded())
            return nullptr;
    }
    // Text that is still a string after two rounds is not a document the column holds, so it reads
    // as null too.
    return value.is_string() ? Json(nullptr) : value;
}

/// A remote JSON value as the text a local JSON column stores; NULL for null.
Json column_text(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return nullptr;
    // Text is taken as JSON text already and stored unchecked; any other value is serialised, e.g.
    // the array [1] becomes "[1]".
    if (value.isString())
        return value.toString().toStdString();
    return to_json_value(value).dump();
}

Json flag(const QJsonValue &value)
{
    // Only true or exactly 1 gives 1; 0, 2, 0.5, strings and missing values all give 0.
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble())
        return value.toDouble() == 1 ? 1 : 0;
    return 0;
}

Json instant_param(const QJsonValue &value)
{
    // Missing, null or non-text instants bind as SQL NULL; unparseable text passes through
    // `canonical_instant` unchanged.
    if (!value.isString())
        return nullptr;
    return canonical_instant(value.toString()).toStdString();
}

QString text_of(const Json &row, const char *column)
{
    // A column `row_text` has no text for becomes an empty string.
    return row_text(row, column).value_or(QString());
}

// Columns stored locally as 0/1 integers that the remote table holds as JSON booleans.
const char *const roaster_remote_bools[] = {"use_external_access"};

}  // namespace

Json to_json_value(const QJsonValue &value)
{
    // A missing key looked up in a QJsonObject is undefined; it maps to null.
    if (value.isUndefined())
        return nullptr;
    // One round through text: exact for every JSON value, and the documents here are small.
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    // Anything that does not come back as exactly one element is null.
    return parsed.is_array() && parsed.size() == 1 ? parsed[0] : Json(nullptr);
}

QJsonValue to_qjson(const Json &value)
{
    // The same one-element-array round in the other direction; if Qt cannot read the text back,
    // the default QJsonValue is null.
    const std::string text = Json::array({value}).dump();
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text));
    return doc.isArray() && !doc.array().isEmpty() ? doc.array().at(0) : QJsonValue();
}

QString canonical_instant(const QString &text)
{
    const auto instant = parse_instant(text);
    // Text `parse_instant` rejects is returned unchanged, so a malformed instant is still sent as
    // written.
    return instant ? remote_instant(*instant) : text;
}

std::optional<int> compare_instants(const QString &a, const QString &b)
{
    const auto left = parse_instant(a);
    const auto right = parse_instant(b);
    // Callers treat this as equal and keep both sides as they are.
    if (!left || !right)
        return std::nullopt;
    const qint64 l = left->toMSecsSinceEpoch();
    const qint64 r = right->toMSecsSinceEpoch();
    // Compared as milliseconds since the epoch, so the same moment written in two text forms
    // compares equal.
    return l < r ? -1 : (l > r ? 1 : 0);
}

// ---- roasters --------------------------------------------------------------------------------

QJsonObject roaster_to_remote(const Roaster &roaster, const QString &user_id)
{
    // Column i is paired with parameter i, so `roaster_columns` and `roaster_params` must list the
    // same columns in the same order.
    const QStringList columns = QString::fromLatin1(roaster_columns).split(QStringLiteral(", "));
    const Json params = roaster_params(roaster);
    QJsonObject row;
    for (qsizetype i = 0; i < columns.size(); ++i)
        row.insert(columns[i], to_qjson(params[static_cast<std::size_t>(i)]));
    row.remove(key("is_active"));  // which roaster this device drives is this device's business
    for (const char *column : roaster_remote_bools)
        row.insert(key(column), row.value(key(column)).toInt() == 1);
    row.insert(key("user_id"), user_id);
    // Both instants are replaced in canonical form, whatever form the params held.
    row.insert(key("created_at"), canonical_instant(roaster.createdAt));
    row.insert(key("updated_at"), canonical_instant(roaster.updatedAt));
    return row;
}

Roaster roaster_from_remote(const QJsonObject &row)
{
    Json local = to_json_value(row);
    // Falls back to an empty object should the conversion not yield one, so the field writes below
    // still apply.
    if (!local.is_object())
        local = Json::object();
    for (const char *column : roaster_remote_bools)
        local[column] = flag(row.value(key(column)));
    for (const char *column : {"register_map", "switch_command_map", "control_command_map", "command_map"}) {
        // Maps travel as JSON text; should a service hand them back as JSON, they read the same.
        if (local.contains(column) && (local[column].is_object() || local[column].is_array()))
            local[column] = local[column].dump();
    }
    local["is_active"] = 0;
    // The remote row's `synced_at` is dropped and never taken from the server.
    local.erase("synced_at");
    Roaster roaster = roaster_from_row(local, QString());
    roaster.createdAt = canonical_instant(roaster.createdAt);
    roaster.updatedAt = canonical_instant(roaster.updatedAt);
    return roaster;
}

RoasterSyncPlan plan_roaster_sync(const QList<Roaster> &local, const QList<Roaster> &remote_live,
                                  const QSet<QString> &remote_deleted, const QSet<QString> &deleted_here)
{
    RoasterSyncPlan plan;
    QHash<QString, const Roaster *> remote_by_id;
    for (const Roaster &r : remote_live)
        remote_by_id.insert(r.id, &r);

    QSet<QString> local_ids;
    for (const Roaster &mine : local) {
        local_ids.insert(mine.id);
        const Roaster *theirs = remote_by_id.value(mine.id);
        // Absent from the live remote list: marked deleted there, removed here and flagged as
        // server-deleted; synced once and now gone, removed; never synced, pushed as new.
        if (theirs == nullptr) {
            if (remote_deleted.contains(mine.id)) {
                plan.remove.append(mine.id);
                plan.remove_server_deleted.append(mine.id);
            } else if (mine.syncedAt && !mine.syncedAt->isEmpty()) {
                plan.remove.append(mine.id);
            } else {
                plan.push.append(mine);
            }
            continue;
        }
        // Positive means the remote `updated_at` is later. Example: remote 10:05, local 10:00
        // gives 1, so the remote record wins.
        const std::optional<int> order = compare_instants(theirs->updatedAt, mine.updatedAt);
        if (order && *order > 0) {
            Roaster merged = *theirs;
            // Addresses and intervals the other installation never set stay as this one has them.
            const auto keep = [](auto &field, const auto &local_value) {
                if (!field)
                    field = local_value;
            };
            keep(merged.wifiAddress, mine.wifiAddress);
            keep(merged.wifiPort, mine.wifiPort);
            keep(merged.externalAccessUrl, mine.externalAccessUrl);
            keep(merged.externalPort, mine.externalPort);
            keep(merged.defaultPort, mine.defaultPort);
            keep(merged.samplingInterval, mine.samplingInterval);
            keep(merged.wifiSamplingInterval, mine.wifiSamplingInterval);
            keep(merged.externalSamplingInterval, mine.externalSamplingInterval);
            // These three always stay local, whichever side won.
            merged.isActive = mine.isActive;
            merged.commandMap = mine.commandMap;
            merged.syncedAt = mine.syncedAt;
            plan.update.append(merged);
        } else if (order && *order < 0) {
            plan.push.append(mine);
        } else {
            plan.keep.append(mine);
        }
    }
    for (const Roaster &theirs : remote_live) {
        // Remote-only rows are pulled unless deleted here and not yet deleted remotely. Example:
        // remote A and B, local A, B deleted here: nothing is pulled.
        if (!local_ids.contains(theirs.id) && !deleted_here.contains(theirs.id))
            plan.pull.append(theirs);
    }
    return plan;
}

// ---- presets ---------------------------------------------------------------------------------

QJsonObject preset_to_remote(const RoasterPreset &preset, const QString &user_id)
{
    QJsonObject row;
    // An unset optional is sent as explicit null, so the remote field is cleared rather than left
    // out of the row.
    const auto optional_text = [](const std::optional<QString> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    const auto optional_int = [](const std::optional<int> &value) {
        return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
    };
    row.insert(key("id"), preset.id);
    row.insert(key("user_id"), user_id);
    row.insert(key("name"), preset.name);
    row.insert(key("manufacturer"), preset.manufacturer);
    row.insert(key("model"), preset.model);
    row.insert(key("capacity"), preset.capacity);
    row.insert(key("heat_source"), preset.heatSource);
    row.insert(key("connection_type"), preset.connectionType);
    row.insert(key("port_name"), optional_text(preset.portName));
    row.insert(key("baud_rate"), optional_int(preset.baudRate));
    row.insert(key("ip_address"), optional_text(preset.ipAddress));
    row.insert(key("protocol"), preset.protocol);
    // `controller_type` carries the same value as `protocol`.
    row.insert(key("controller_type"), preset.protocol);
    row.insert(key("source"), preset.source);
    row.insert(key("created_at"), canonical_instant(preset.createdAt));
    row.insert(key("updated_at"), canonical_instant(preset.updatedAt));

    const bool s7 = preset.protocol == QStringLiteral("s7");
    QJsonArray channels;
    // Without a register map, a map that is not an object, or one with no `sensors`, the preset is
    // sent with an empty `channels` array; a `sensors` value that is not an object gives none
    // either.
    const Json sensors = preset.registerMap && preset.registerMap->is_object() && preset.registerMap->contains("sensors")
                             ? (*preset.registerMap)["sensors"]
                             : Json::object();
    if (sensors.is_object()) {
        for (const auto &[code, sensor] : sensors.items()) {
            // Non-object sensor entries are skipped and produce no channel.
            if (!sensor.is_object())
                continue;
            QJsonObject channel;
            // The key travels too, so reading the row back gives the same sensor keys.
            channel.insert(key("code"), QString::fromStdString(code));
            channel.insert(key("name"), QString::fromStdString(sensor.value("name", std::string())));
            channel.insert(key("enabled"), sensor.value("enabled", true));
            std::string unit = sensor.value("unit", std::string());
            // Degree units are rewritten as "oC" and "oF"; every other unit, empty included,
            // passes unchanged.
            if (unit == "°C")
                unit = "oC";
            else if (unit == "°F")
                unit = "oF";
            channel.insert(key("unit"), QString::fromStdString(unit));
            // The local `offset` is sent as `correction` and `address` as `start`, with 0 when
            // missing.
            channel.insert(key("correction"), sensor.value("offset", 0.0));
            channel.insert(key("start"), sensor.value("address", 0));
            const std::string type = sensor.value("dataType", std::string());
            // Only "f32" and "u32" are sent as float; every other type, a missing one included, as
            // integer.
            channel.insert(key("data_type"), type == "f32" || type == "u32" ? key("float") : key("integer"));
            channel.insert(key("decimal_places"), sensor.value("decimalPlaces", 0));
            channel.insert(key("triggerEnabled"), sensor.value("triggerEnabled", false));
            if (s7) {
                // An s7 channel carries its data block number, 2 when the sensor has none. Other
                // protocols carry function code, unit id and byte order, each only when present.
                channel.insert(key("db"), sensor.value("dbNumber", 2));
            } else {
                if (sensor.contains("functionCode"))
                    channel.insert(key("function_code"), to_qjson(sensor["functionCode"]));
                if (sensor.contains("unitId"))
                    channel.insert(key("unit_id"), to_qjson(sensor["unitId"]));
                if (sensor.contains("byteOrder"))
                    channel.insert(key("byte_order"), to_qjson(sensor["byteOrder"]));
            }
            channels.append(channel);
        }
    }
    row.insert(key("channels"), channels);
    return row;
}

// ---- profiles --------------------------------------------------------------------------------

const char *const profile_write_columns =
    "id, name, description, bean_id, roaster_id, is_ai_generated, target_roast_level, charge_temp, "
    "turning_point_temp, first_crack_temp, drop_temp, total_time, drying_phase_end, mailard_phase_end, "
    "development_time, start_weight, expected_weight_loss, end_weight, use_rpm, reference_roast_id, is_favorite, "
    "product_id, product_name, curve_points_json, setpoints_json, events_json, created_at, updated_at, synced_at";

namespace {

const char *const profile_bools[] = {"is_ai_generated", "use_rpm", "is_favorite"};
const char *const profile_json_columns[] = {"curve_points_json", "setpoints_json", "events_json"};
const char *const trigger_bools[] = {"enabled", "before_tp", "persist_after_stop"};

bool is_one_of(const std::string &column, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char *name) { return column == name; });
}

}  // namespace

QJsonObject profile_row_to_remote(const Json &row, const QString &user_id)
{
    QJsonObject remote;
    for (const auto &[column, value] : row.items()) {
        // These three never travel from the local row; `user_id` is set from the argument once the
        // loop ends.
        if (is_one_of(column, {"synced_at", "trigger_count", "user_id"}))
            continue;
        const QString name = QString::fromStdString(column);
        if (is_one_of(column, {"is_ai_generated", "use_rpm", "is_favorite"}))
            remote.insert(name, value.is_number() && value.get<double>() == 1);
        else if (is_one_of(column, {"curve_points_json", "setpoints_json", "events_json"}))
            remote.insert(name, to_qjson(parsed_column(value)));
        else if (is_one_of(column, {"created_at", "updated_at"}) && value.is_string())
            remote.insert(name, canonical_instant(QString::fromStdString(value.get<std::string>())));
        else
            remote.insert(name, to_qjson(value));
    }
    remote.insert(key("user_id"), user_id);
    return remote;
}

Json profile_remote_to_params(const QJsonObject &row)
{
    Json params = Json::array();
    // Values are pushed in `profile_write_columns` order, so the nth value binds to ?n of the
    // write statement.
    for (const QString &column : QString::fromLatin1(profile_write_columns).split(QStringLiteral(", "))) {
        const QJsonValue value = row.value(column);
        const std::string name = column.toStdString();
        if (name == "synced_at")
            params.push_back(remote_instant_now().toStdString());
        else if (std::any_of(std::begin(profile_bools), std::end(profile_bools), [&](const char *b) { return name == b; }))
            params.push_back(flag(value));
        else if (name == "curve_points_json" && value.isArray() && value.toArray().isEmpty())
            params.push_back(nullptr);
        else if (std::any_of(std::begin(profile_json_columns), std::end(profile_json_columns),
                             [&](const char *c) { return name == c; }))
            params.push_back(column_text(value));
        else if (name == "created_at" || name == "updated_at")
            params.push_back(instant_param(value));
        else
            params.push_back(to_json_value(value));
    }
    return params;
}

const char *const trigger_insert_sql =
    "INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, persist_after_stop, conditions, "
    "actions, display_order, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

QJsonObject trigger_row_to_remote(const Json &row)
{
    QJsonObject remote;
    remote.insert(key("id"), text_of(row, "id"));
    remote.insert(key("name"), text_of(row, "name"));
    for (const char *column : trigger_bools)
        remote.insert(key(column), row_flag(row, column));
    for (const char *column : {"conditions", "actions"}) {
        // A missing column reads as null; text is parsed back, and anything that is not an array
        // is sent as an empty array.
        const Json value = parsed_column(row.contains(column) ? row[column] : Json(nullptr));
        remote.insert(key(column), value.is_array() ? to_qjson(value) : QJsonValue(QJsonArray{}));
    }
    // A missing order becomes 0.
    remote.insert(key("display_order"), row_int(row, "display_order").value_or(0));
    remote.insert(key("created_at"), canonical_instant(text_of(row, "created_at")));
    remote.insert(key("updated_at"), canonical_instant(text_of(row, "updated_at")));
    return remote;
}

Json trigger_remote_to_params(const QJsonObject &row, const QString &profile_id)
{
    const auto json_text = [](const QJsonValue &value) {
        const Json text = column_text(value);
        // Missing or null conditions and actions are stored as the text "[]".
        return text.is_null() ? Json("[]") : text;
    };
    // Taken once, so both missing instants of one trigger get the same stamp.
    const QString now = remote_instant_now();
    const auto instant = [&](const char *column) {
        const Json value = instant_param(row.value(key(column)));
        // A missing or non-text instant falls back to now instead of NULL.
        return value.is_null() ? Json(now.toStdString()) : value;
    };
    // Values in `trigger_insert_sql` order ?1 to ?11; `profile_id` comes from the caller, not from
    // the remote row.
    return Json::array({row.value(key("id")).toString().toStdString(), profile_id.toStdString(),
                        row.value(key("name")).toString().toStdString(), flag(row.value(key("enabled"))),
                        flag(row.value(key("before_tp"))), flag(row.value(key("persist_after_stop"))),
                        json_text(row.value(key("conditions"))), json_text(row.value(key("actions"))),
                        row.value(key("display_order")).toInt(), instant("created_at"), instant("updated_at")});
}

ProfileSyncPlan plan_profile_sync(const Json &local, const QJsonArray &remote, const QSet<QString> &deleted_here)
{
    ProfileSyncPlan plan;
    QHash<QString, QString> remote_updated;
    for (const QJsonValue &value : remote) {
        // A remote row without `id` or `updated_at` is keyed by, or holds, an empty string. A
        // repeated id keeps the last row's instant.
        const QJsonObject row = value.toObject();
        remote_updated.insert(row.value(key("id")).toString(), row.value(key("updated_at")).toString());
    }
    QSet<QString> local_ids;
    for (const Json &row : local) {
        const QString id = text_of(row, "id");
        local_ids.insert(id);
        const auto theirs = remote_updated.constFind(id);
        // Absent from the server: synced once means deleted there, so it is removed here; never
        // synced means new here, so it is pushed.
        if (theirs == remote_updated.cend()) {
            const auto synced = row_text(row, "synced_at");
            if (synced && !synced->isEmpty())
                plan.remove.append(id);
            else
                plan.push.append(id);
            continue;
        }
        // Positive means the remote row is later and is pulled over the local one. Equal or
        // unreadable instants keep both sides.
        const std::optional<int> order = compare_instants(*theirs, text_of(row, "updated_at"));
        if (order && *order > 0)
            plan.update.append(id);
        else if (order && *order < 0)
            plan.push.append(id);
        else
            plan.keep.append(id);
    }
    for (auto it = remote_updated.cbegin(); it != remote_updated.cend(); ++it) {
        // Remote-only ids are pulled unless a local deletion of them is still waiting to reach the
        // server.
        if (!local_ids.contains(it.key()) && !deleted_here.contains(it.key()))
            plan.pull.append(it.key());
    }
    // The hash has no order; the same input always gives the same plan.
    plan.pull.sort();
    return plan;
}

}  // namespace quelvane::ui
