/*
 * Converts batch rows between the local table's shape and the service's JSON shape, and builds the
 * SQL that pushes, pulls and updates them. One column table, with a kind per column, drives both
 * directions, so the remote row, the local parameters and `batch_record_columns` all follow the
 * same order. A push reads local rows with the `push_*_sql` queries and maps them through the
 * `remote_*_row` functions. A pull inserts a new row plus its events and phases. An update
 * rewrites the children and the fields only while the local `updated_at` still equals the instant
 * the plan was made from.
 */
#include "sync/batch_sync_rows.h"

#include "data/library_database.h"
#include "roasting/stored_curve.h"
#include "services/remote_table_client.h"

#include <QJsonDocument>

#include <array>
#include <string_view>

namespace quelvane::ui {
namespace {

// Both `local_value` (service to local) and `remote_batch_row` (local to service) switch on this,
// so a new kind needs a case in each.
enum class Kind
{
    Text,        // text or null
    TextOrEmpty, // empty text when null (the local column is NOT NULL)
    Number,      // number or null
    NumberOrZero,
    Notes,       // null on the service when empty, empty text here when null
    Instant,     // one stored form
    Name,        // a name kept for history: the service's null never blanks the local one
};

struct Column
{
    const char *name;
    Kind kind;
};

// This order must match `batch_record_columns`, because `pulled_batch_statements` binds these
// values by position against that text; a new column changes both and the array size.
constexpr std::array<Column, 34> columns{{
    {"id", Kind::Text},
    {"bean_id", Kind::TextOrEmpty},
    {"profile_id", Kind::Text},
    {"product_id", Kind::Text},
    {"roaster_id", Kind::TextOrEmpty},
    {"start_time", Kind::Text},
    {"end_time", Kind::Text},
    {"charge_temp", Kind::NumberOrZero},
    {"charge_weight", Kind::NumberOrZero},
    {"drop_temp", Kind::Number},
    {"drop_weight", Kind::Number},
    {"weight_loss", Kind::Number},
    {"weight_loss_amount", Kind::Number},
    {"development_ratio", Kind::Number},
    {"development_time", Kind::Number},
    {"roasting_time", Kind::Number},
    {"first_crack_time", Kind::Number},
    {"first_crack_temp", Kind::Number},
    {"second_crack_time", Kind::Number},
    {"dry_end_time", Kind::Number},
    {"dry_end_temp", Kind::Number},
    {"roast_level", Kind::Text},
    {"notes", Kind::Notes},
    {"rating", Kind::Number},
    {"ambient_temp", Kind::Number},
    {"ambient_humidity", Kind::Number},
    {"name", Kind::Text},
    {"operator", Kind::Text},
    {"bean_name", Kind::Name},
    {"profile_name", Kind::Name},
    {"product_name", Kind::Name},
    {"roaster_name", Kind::Name},
    {"created_at", Kind::Instant},
    {"updated_at", Kind::Instant},
}};

QString qs(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Builds numbered parameters: a count of 3 with `first` 1 gives "?1, ?2, ?3"; a count of 0 gives
// empty text.
QString placeholders(qsizetype count, int first = 1)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?%1").arg(first + i));
    return marks.join(QStringLiteral(", "));
}

// Integers stay 64-bit and other numbers become double; arrays, objects and null all become JSON
// null.
QJsonValue to_qt(const Json &value)
{
    if (value.is_string())
        return qs(value.get_ref<const std::string &>());
    if (value.is_number_integer())
        return static_cast<qint64>(value.get<std::int64_t>());
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>();
    return QJsonValue::Null;
}

// Numbers always come back as doubles, since QJsonValue has one numeric type; arrays and objects
// are carried over by reparsing their compact text.
Json from_qt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Array:
        return Json::parse(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
    case QJsonValue::Object:
        return Json::parse(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
    default:
        return nullptr;
    }
}

/// A curve text in its stored form, whatever form (text, double-encoded text, array) it came in.
QString curve_text(const Json &stored)
{
    return qs(read_stored_array(stored).dump());
}

/// The local value of one column of a remote row.
Json local_value(const QJsonObject &row, const Column &column, const QString &now)
{
    // A missing key and an explicit null are handled alike.
    const QJsonValue value = row.value(QLatin1String(column.name));
    const bool absent = value.isNull() || value.isUndefined();
    switch (column.kind) {
    case Kind::TextOrEmpty:
    case Kind::Notes:
        return absent ? Json(std::string()) : from_qt(value);
    case Kind::NumberOrZero:
        return absent ? Json(0.0) : from_qt(value);
    case Kind::Instant:
        // The local column may not be empty; a row without the instant is taken as written now.
        return stored_instant(absent ? now : value.toString()).toStdString();
    case Kind::Text:
    case Kind::Number:
    case Kind::Name:
        break;
    }
    // Text, Number and Name keep a null as null; a Name is shielded from blanking only by the
    // COALESCE in `updated_batch_statements`.
    return absent ? Json(nullptr) : from_qt(value);
}

/// While the batch `?1` still carries the local instant `?7` (the one the sync planned from).
constexpr const char *unchanged_guard = "EXISTS (SELECT 1 FROM roast_sessions WHERE id = ?1 AND updated_at = ?7)";

/// The values of an insert: plain, or (with a `guard` instant) only while the batch is unchanged.
QString child_values(const std::optional<QString> &guard)
{
    // The guarded form is an INSERT … SELECT with a WHERE, so nothing is inserted unless the
    // guard's EXISTS holds; `?7` is the seventh parameter, which the statement builders add after
    // the six values.
    return guard ? QStringLiteral("SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE %1").arg(QLatin1String(unchanged_guard))
                 : QStringLiteral("VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
}

Json event_statement(const QString &id, const QJsonObject &event, const std::optional<QString> &guard)
{
    const QJsonValue automatic = event.value(QLatin1String("auto"));
    // `auto` accepts a boolean or a number; only a number equal to 1 counts as true, and missing
    // or other values store 0.
    const bool is_auto = automatic.isBool() ? automatic.toBool() : automatic.toDouble() == 1;
    Json params = Json::array({id.toStdString(), from_qt(event.value(QLatin1String("event_type"))),
                               from_qt(event.value(QLatin1String("time"))), from_qt(event.value(QLatin1String("bt"))),
                               from_qt(event.value(QLatin1String("et"))), is_auto ? 1 : 0});
    // This becomes `?7`, which the guard reads.
    if (guard)
        params.push_back(guard->toStdString());
    return LibraryDatabase::statement(
        QStringLiteral("INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) ") + child_values(guard),
        std::move(params));
}

Json phase_statement(const QString &id, const QJsonObject &phase, const std::optional<QString> &guard)
{
    Json params = Json::array({id.toStdString(), from_qt(phase.value(QLatin1String("phase"))),
                               from_qt(phase.value(QLatin1String("start_time"))), from_qt(phase.value(QLatin1String("end_time"))),
                               from_qt(phase.value(QLatin1String("duration"))), from_qt(phase.value(QLatin1String("percentage")))});
    if (guard)
        params.push_back(guard->toStdString());
    return LibraryDatabase::statement(
        QStringLiteral("INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage) ") +
            child_values(guard),
        std::move(params));
}

// All events are added before any phase; with no guard, as for a pulled batch, the inserts are
// plain.
void append_children(Json &statements, const QString &id, const QJsonArray &events, const QJsonArray &phases,
                     const std::optional<QString> &guard = std::nullopt)
{
    for (const QJsonValue &event : events)
        statements.push_back(event_statement(id, event.toObject(), guard));
    for (const QJsonValue &phase : phases)
        statements.push_back(phase_statement(id, phase.toObject(), guard));
}

}  // namespace

// This order must match `columns`: the pull insert binds its parameters by position against this
// list.
const char *const batch_record_columns =
    "id, bean_id, profile_id, product_id, roaster_id, start_time, end_time, charge_temp, charge_weight, drop_temp, "
    "drop_weight, weight_loss, weight_loss_amount, development_ratio, development_time, roasting_time, "
    "first_crack_time, first_crack_temp, second_crack_time, dry_end_time, dry_end_temp, roast_level, notes, rating, "
    "ambient_temp, ambient_humidity, name, operator, bean_name, profile_name, product_name, roaster_name, "
    "created_at, updated_at";

// Deleted batches are never read for a push; `count` must equal the number of ids bound.
QString push_rows_sql(qsizetype count)
{
    return QStringLiteral("SELECT %1, data_points_json, control_events_json FROM roast_sessions "
                          "WHERE deleted_at IS NULL AND id IN (%2)")
        .arg(QLatin1String(batch_record_columns), placeholders(count));
}

QString push_events_sql(qsizetype count)
{
    // One batch's events come out together, in time order.
    return QStringLiteral("SELECT session_id, event_type, time, bt, et, auto FROM roast_events "
                          "WHERE session_id IN (%1) ORDER BY session_id, time ASC")
        .arg(placeholders(count));
}

QString push_phases_sql(qsizetype count)
{
    return QStringLiteral("SELECT session_id, phase, start_time, end_time, duration, percentage FROM roast_phases "
                          "WHERE session_id IN (%1) ORDER BY session_id, start_time ASC")
        .arg(placeholders(count));
}

// Readable instants are rewritten in one form, so two texts for the same instant become equal;
// text that does not parse falls back to `normalize_timestamp`.
QString stored_instant(const QString &text)
{
    if (const auto instant = parse_instant(text))
        return remote_instant(*instant);
    return normalize_timestamp(text);
}

// `user_id` goes first, then each column by its kind. Example: empty notes go up as null, a null
// `charge_temp` as 0, a null `bean_id` as empty text, and a non-text instant as null; a column the
// local row lacks is treated as null.
QJsonObject remote_batch_row(const Json &local_row, const QString &user_id)
{
    QJsonObject row;
    row.insert(QStringLiteral("user_id"), user_id);
    for (const Column &column : columns) {
        const auto found = local_row.find(column.name);
        const Json value = found == local_row.end() ? Json(nullptr) : *found;
        const QString key = QLatin1String(column.name);
        switch (column.kind) {
        case Kind::TextOrEmpty:
            row.insert(key, value.is_null() ? QJsonValue(QString()) : to_qt(value));
            break;
        case Kind::NumberOrZero:
            row.insert(key, value.is_null() ? QJsonValue(0) : to_qt(value));
            break;
        case Kind::Notes:
            row.insert(key, value.is_string() && !value.get_ref<const std::string &>().empty() ? to_qt(value)
                                                                                               : QJsonValue::Null);
            break;
        case Kind::Instant:
            row.insert(key, value.is_string() ? QJsonValue(stored_instant(qs(value.get_ref<const std::string &>())))
                                              : QJsonValue::Null);
            break;
        case Kind::Text:
        case Kind::Number:
        case Kind::Name:
            row.insert(key, to_qt(value));
            break;
        }
    }
    // The curves are always sent as stored text, normalized from whatever form the local row
    // holds.
    row.insert(QStringLiteral("data_points_json"), curve_text(local_row.value("data_points_json", Json())));
    row.insert(QStringLiteral("control_events_json"), curve_text(local_row.value("control_events_json", Json())));
    return row;
}

// `auto` is sent as true only when the local value compares equal to 1; a missing value gives
// false.
QJsonObject remote_event_row(const Json &local_event)
{
    return QJsonObject{
        {QStringLiteral("event_type"), to_qt(local_event.value("event_type", Json()))},
        {QStringLiteral("time"), to_qt(local_event.value("time", Json()))},
        {QStringLiteral("bt"), to_qt(local_event.value("bt", Json()))},
        {QStringLiteral("et"), to_qt(local_event.value("et", Json()))},
        {QStringLiteral("auto"), local_event.value("auto", Json()) == Json(1)},
    };
}

QJsonObject remote_phase_row(const Json &local_phase)
{
    QJsonObject row;
    // The five phase columns are copied as they are, and missing ones become null.
    for (const char *column : {"phase", "start_time", "end_time", "duration", "percentage"})
        row.insert(QLatin1String(column), to_qt(local_phase.value(column, Json())));
    return row;
}

Json local_row_from_remote(const QJsonObject &remote_row)
{
    Json row = Json::object();
    // A single instant serves the whole row, so a missing `created_at` and a missing `updated_at`
    // get the same value.
    const QString now = remote_instant_now();
    for (const Column &column : columns)
        row[column.name] = local_value(remote_row, column, now);
    return row;
}

RoastSession session_from_remote(const QJsonObject &remote_row)
{
    return session_from_row(local_row_from_remote(remote_row));
}

// The parameters are the 34 column values, then `synced_at` = `now`, then the two curves: 37 in
// all, which matches `columns.size() + 3` placeholders and the column list in the INSERT.
Json pulled_batch_statements(const QJsonObject &remote_row, const QJsonArray &events, const QJsonArray &phases,
                             const QString &now)
{
    Json params = Json::array();
    for (const Column &column : columns)
        params.push_back(local_value(remote_row, column, now));
    params.push_back(now.toStdString());
    params.push_back(curve_text(from_qt(remote_row.value(QLatin1String("data_points_json")))).toStdString());
    params.push_back(curve_text(from_qt(remote_row.value(QLatin1String("control_events_json")))).toStdString());
    const QString sql = QStringLiteral("INSERT INTO roast_sessions (%1, synced_at, data_points_json, control_events_json) "
                                       "VALUES (%2)")
                            .arg(QLatin1String(batch_record_columns), placeholders(columns.size() + 3));
    Json statements = Json::array({LibraryDatabase::statement(sql, std::move(params))});
    // Children are keyed by the remote row's id text and inserted without a guard, since the row
    // is new here.
    append_children(statements, remote_row.value(QLatin1String("id")).toString(), events, phases);
    return statements;
}

Json updated_batch_statements(const QJsonObject &remote_row, const std::optional<RemoteChildren> &children,
                              const QString &planned_updated_at, const QString &now)
{
    // Without `children`, the local events and phases are left untouched and only the row is
    // rewritten.
    const QString id = remote_row.value(QLatin1String("id")).toString();
    // The children go first: each is guarded by the row's planned instant, which the row's own
    // update (last, guarded alike) then replaces.
    Json statements = Json::array();
    if (children) {
        const Json guard_params = Json::array({id.toStdString(), planned_updated_at.toStdString()});
        // Both deletes use `?1` and `?2` directly, so the shared parameters are just the id and
        // the planned instant.
        for (const char *table : {"roast_events", "roast_phases"})
            statements.push_back(LibraryDatabase::statement(
                QStringLiteral("DELETE FROM %1 WHERE session_id = ?1 AND EXISTS (SELECT 1 FROM roast_sessions "
                               "WHERE id = ?1 AND updated_at = ?2)")
                    .arg(QLatin1String(table)),
                guard_params));
        append_children(statements, id, children->events, children->phases, planned_updated_at);
    }

    QStringList assignments;
    // `?1` and `?2` serve the WHERE clause, so column values start at `?3`. Example: `bean_id`,
    // the first column after `id`, binds as `?3`.
    Json params = Json::array({id.toStdString(), planned_updated_at.toStdString()});
    for (const Column &column : columns) {
        // The id is the key; the creation instant is the local row's own. Without its children the
        // batch keeps its own instant, so that it still reads as older and is fetched again next time.
        if (column.name == std::string_view("id") || column.name == std::string_view("created_at") ||
            (!children && column.name == std::string_view("updated_at")))
            continue;
        params.push_back(local_value(remote_row, column, now));
        const QString name = QLatin1String(column.name);
        const qsizetype index = static_cast<qsizetype>(params.size());
        // For Name columns, a null from the service keeps the stored name through COALESCE; every
        // other column is overwritten, null included.
        assignments.append(column.kind == Kind::Name ? QStringLiteral("%1 = COALESCE(?%2, %1)").arg(name).arg(index)
                                                     : QStringLiteral("%1 = ?%2").arg(name).arg(index));
    }
    params.push_back(curve_text(from_qt(remote_row.value(QLatin1String("data_points_json")))).toStdString());
    assignments.append(QStringLiteral("data_points_json = ?%1").arg(params.size()));
    params.push_back(curve_text(from_qt(remote_row.value(QLatin1String("control_events_json")))).toStdString());
    assignments.append(QStringLiteral("control_events_json = ?%1").arg(params.size()));
    // `synced_at` is set only when the children came along, the same case in which `updated_at` is
    // taken from the service.
    if (children) {
        params.push_back(now.toStdString());
        assignments.append(QStringLiteral("synced_at = ?%1").arg(params.size()));
    }

    // If a local save changed `updated_at` after the plan, this WHERE matches nothing and neither
    // do the guarded child statements before it, so the local change wins.
    statements.push_back(LibraryDatabase::statement(
        QStringLiteral("UPDATE roast_sessions SET %1 WHERE id = ?1 AND updated_at = ?2").arg(assignments.join(QStringLiteral(", "))),
        std::move(params)));
    return statements;
}

}  // namespace quelvane::ui
