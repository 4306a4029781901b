/*
 * Turns stored database results into batch records and curves. Single rows (JSON objects) and
 * table results (a column list plus value arrays) both go through one static name-to-reader map,
 * so each known column sets its field and unknown ones are skipped. The created, updated and
 * synced time stamps pass through normalize_timestamp as they are read. Events and phases are read
 * field by field through the row helpers. Curves and control changes are decoded from their stored
 * arrays, and incomplete points are dropped.
 */
#include "data/batch_session.h"

#include "data/row_fields.h"
#include "roasting/stored_curve.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <limits>
#include <unordered_map>
#include <utility>

namespace quelvane::ui {
namespace {

// Gives the number at `index` only when it exists, is a JSON number and is finite. An index past
// the end, a non-number, NaN or infinity all give nothing, so callers can skip or default without
// further checks.
std::optional<double> finite_at(const Json &array, std::size_t index)
{
    if (index >= array.size() || !array[index].is_number())
        return std::nullopt;
    const double value = array[index].get<double>();
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

}  // namespace

namespace {

// Only the ten ASCII digits count. QChar::isDigit would also accept digits of other scripts.
bool ascii_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// "±hh:mm" at the end. Checked by hand: the list's records are read on a worker thread as well.
bool ends_with_offset(const QString &text)
{
    // A text shorter than six characters cannot hold "±hh:mm". The check also keeps right(6) and
    // the indexing below inside the text.
    if (text.size() < 6)
        return false;
    const QStringView tail = QStringView(text).right(6);
    // For example, "12:00:00+02:00" ends in "+02:00" and passes. "12:00:00.123" has the tail
    // "00.123" and fails at its first character.
    return (tail[0] == QLatin1Char('+') || tail[0] == QLatin1Char('-')) && ascii_digit(tail[1]) &&
           ascii_digit(tail[2]) && tail[3] == QLatin1Char(':') && ascii_digit(tail[4]) && ascii_digit(tail[5]);
}

}  // namespace

QString normalize_timestamp(const QString &stored)
{
    // Text that is already normalized ends in "Z" and comes back unchanged, so normalizing twice
    // gives the same result.
    if (stored.isEmpty() || stored.endsWith(QLatin1Char('Z')) || ends_with_offset(stored))
        return stored;
    QString iso = stored;
    // Only the first blank becomes "T": "10 12:00" turns into "10T12:00Z".
    if (const qsizetype blank = iso.indexOf(QLatin1Char(' ')); blank >= 0)
        iso[blank] = QLatin1Char('T');
    return iso + QLatin1Char('Z');
}

namespace {

// Only JSON strings convert. A NULL or numeric column gives nothing, which the non-optional fields
// turn into empty text through value_or.
std::optional<QString> text_of(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const auto &text = value.get_ref<const std::string &>();
    // get_ref reads the stored std::string without copying it. The explicit length converts every
    // byte of it.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Integers and floating-point values both read as double. A number held as text, such as "12",
// gives nothing.
std::optional<double> number_of(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

using ColumnReader = void (*)(RoastSession &, const Json &);

// Columns by name, so a row (an object whose members are kept in column order, which makes a lookup by
// name a scan) or a table's column list is read in one pass.
const std::unordered_map<std::string_view, ColumnReader> &column_readers()
{
    // Built once on first use. The language makes the initialization of a function-local static
    // thread-safe, so a worker thread can share it. The keys are views of string literals, so they
    // stay valid. Non-optional fields fall back to empty text or 0 on NULL. pending_sync is set
    // only when the value is the number 1.
    static const std::unordered_map<std::string_view, ColumnReader> readers{
        {"id", [](RoastSession &s, const Json &v) { s.id = text_of(v).value_or(QString()); }},
        {"bean_id", [](RoastSession &s, const Json &v) { s.beanId = text_of(v).value_or(QString()); }},
        {"profile_id", [](RoastSession &s, const Json &v) { s.profileId = text_of(v); }},
        {"product_id", [](RoastSession &s, const Json &v) { s.productId = text_of(v); }},
        {"roaster_id", [](RoastSession &s, const Json &v) { s.roasterId = text_of(v).value_or(QString()); }},
        {"start_time", [](RoastSession &s, const Json &v) { s.startTime = text_of(v).value_or(QString()); }},
        {"end_time", [](RoastSession &s, const Json &v) { s.endTime = text_of(v); }},
        {"charge_temp", [](RoastSession &s, const Json &v) { s.chargeTemp = number_of(v).value_or(0); }},
        {"charge_weight", [](RoastSession &s, const Json &v) { s.chargeWeight = number_of(v).value_or(0); }},
        {"drop_temp", [](RoastSession &s, const Json &v) { s.dropTemp = number_of(v); }},
        {"drop_weight", [](RoastSession &s, const Json &v) { s.dropWeight = number_of(v); }},
        {"weight_loss", [](RoastSession &s, const Json &v) { s.weightLoss = number_of(v); }},
        {"weight_loss_amount", [](RoastSession &s, const Json &v) { s.weightLossAmount = number_of(v); }},
        {"development_ratio", [](RoastSession &s, const Json &v) { s.developmentRatio = number_of(v); }},
        {"development_time", [](RoastSession &s, const Json &v) { s.developmentTime = number_of(v); }},
        {"roasting_time", [](RoastSession &s, const Json &v) { s.roastingTime = number_of(v); }},
        {"first_crack_time", [](RoastSession &s, const Json &v) { s.firstCrackTime = number_of(v); }},
        {"first_crack_temp", [](RoastSession &s, const Json &v) { s.firstCrackTemp = number_of(v); }},
        {"second_crack_time", [](RoastSession &s, const Json &v) { s.secondCrackTime = number_of(v); }},
        {"dry_end_time", [](RoastSession &s, const Json &v) { s.dryEndTime = number_of(v); }},
        {"dry_end_temp", [](RoastSession &s, const Json &v) { s.dryEndTemp = number_of(v); }},
        {"roast_level", [](RoastSession &s, const Json &v) { s.roastLevel = text_of(v); }},
        {"notes", [](RoastSession &s, const Json &v) { s.notes = text_of(v).value_or(QString()); }},
        {"rating",
         [](RoastSession &s, const Json &v) {
             // A non-finite or non-numeric rating leaves the field as it was. A finite one is
             // rounded half away from zero: 3.5 gives 4, 2.4 gives 2.
             if (const auto n = number_of(v); n && std::isfinite(*n))
                 s.rating = static_cast<int>(std::lround(*n));
         }},
        {"ambient_temp", [](RoastSession &s, const Json &v) { s.ambientTemp = number_of(v); }},
        {"ambient_humidity", [](RoastSession &s, const Json &v) { s.ambientHumidity = number_of(v); }},
        {"name", [](RoastSession &s, const Json &v) { s.name = text_of(v); }},
        {"operator", [](RoastSession &s, const Json &v) { s.operatorName = text_of(v); }},
        {"bean_name", [](RoastSession &s, const Json &v) { s.beanName = text_of(v); }},
        {"profile_name", [](RoastSession &s, const Json &v) { s.profileName = text_of(v); }},
        {"product_name", [](RoastSession &s, const Json &v) { s.productName = text_of(v); }},
        {"roaster_name", [](RoastSession &s, const Json &v) { s.roasterName = text_of(v); }},
        {"roaster_model", [](RoastSession &s, const Json &v) { s.roasterModel = text_of(v); }},
        {"created_at", [](RoastSession &s, const Json &v) { s.createdAt = normalize_timestamp(text_of(v).value_or(QString())); }},
        {"updated_at", [](RoastSession &s, const Json &v) { s.updatedAt = normalize_timestamp(text_of(v).value_or(QString())); }},
        {"pending_sync", [](RoastSession &s, const Json &v) { s.pendingSync = number_of(v).value_or(0) == 1; }},
        {"synced_at",
         [](RoastSession &s, const Json &v) {
             // An empty synced_at counts as not synced, so syncedAt stays absent instead of
             // holding empty text.
             if (const auto synced = text_of(v); synced && !synced->isEmpty())
                 s.syncedAt = normalize_timestamp(*synced);
         }},
    };
    return readers;
}

}  // namespace

RoastSession session_from_row(const Json &row)
{
    RoastSession s;
    // A value that is not an object gives a default record: empty texts, zero charge temperature
    // and weight, and nothing optional set.
    if (!row.is_object())
        return s;
    const auto &readers = column_readers();
    // Walking the row's members once and looking each one up in the hash map avoids a scan of the
    // row for every known column.
    for (auto it = row.begin(); it != row.end(); ++it)
        if (const auto reader = readers.find(it.key()); reader != readers.end())
            reader->second(s, it.value());
    return s;
}

QList<RoastSession> sessions_from_table(const Json &table)
{
    QList<RoastSession> sessions;
    if (!table.is_object())
        return sessions;
    const auto columns = table.find("columns");
    const auto rows = table.find("rows");
    // A missing or non-array `columns` or `rows` makes the whole result read as no records.
    if (columns == table.end() || rows == table.end() || !columns->is_array() || !rows->is_array())
        return sessions;
    // Each column's reader is looked up once. Of columns sharing a name only the last is read, as a
    // row object keeps only the last.
    const auto &readers = column_readers();
    // Holds one reader per column position. The entry is null for a non-string name, an unknown
    // name, or a name repeated by a later column.
    std::vector<ColumnReader> layout;
    layout.reserve(columns->size());
    std::unordered_map<std::string_view, std::size_t> last_of_name;
    for (const Json &column : *columns) {
        ColumnReader reader = nullptr;
        if (column.is_string()) {
            const std::string_view name = column.get_ref<const std::string &>();
            if (const auto known = readers.find(name); known != readers.end())
                reader = known->second;
            // The positions of repeated names are tracked even when the name is unknown. For
            // columns ["name","id","name"], index 0 is recorded first. At index 2, try_emplace
            // finds it, clears layout[0] and records 2, so only the last "name" is read. The views
            // point into `table`, which outlives this loop.
            if (const auto [earlier, first] = last_of_name.try_emplace(name, layout.size()); !first) {
                layout[earlier->second] = nullptr;
                earlier->second = layout.size();
            }
        }
        layout.push_back(reader);
    }
    sessions.reserve(static_cast<qsizetype>(rows->size()));
    for (const Json &row : *rows) {
        // A row whose length differs from the column list is rebuilt as an object from the first
        // min(row, columns) cells. Later repeated names overwrite earlier ones, just as in the
        // layout. A non-array row becomes an empty object and so an empty record.
        if (!row.is_array() || row.size() != layout.size()) {
            // Not a row of this result: read whatever it holds by name, as an object.
            Json object = Json::object();
            for (std::size_t i = 0; row.is_array() && i < std::min(row.size(), columns->size()); ++i)
                if ((*columns)[i].is_string())
                    object[(*columns)[i].get<std::string>()] = row[i];
            sessions.append(session_from_row(object));
            continue;
        }
        // The record is created in place in the list and filled column by column in the loop
        // below.
        RoastSession &session = sessions.emplace_back();
        for (std::size_t i = 0; i < layout.size(); ++i)
            if (layout[i] != nullptr)
                layout[i](session, row[i]);
    }
    return sessions;
}

// A missing id or time reads as 0, missing texts as empty, and BT and ET stay optional.
BatchEvent event_from_row(const Json &row)
{
    BatchEvent e;
    e.id = row_number(row, "id").value_or(0);
    e.sessionId = row_text(row, "session_id").value_or(QString());
    e.eventType = row_text(row, "event_type").value_or(QString());
    e.time = row_number(row, "time").value_or(0);
    e.bt = row_number(row, "bt");
    e.et = row_number(row, "et");
    e.automatic = row_flag(row, "auto");
    return e;
}

// Every numeric field of a phase defaults to 0 when its column is missing or not a number.
BatchPhase phase_from_row(const Json &row)
{
    BatchPhase p;
    p.sessionId = row_text(row, "session_id").value_or(QString());
    p.phase = row_text(row, "phase").value_or(QString());
    p.startTime = row_number(row, "start_time").value_or(0);
    p.endTime = row_number(row, "end_time").value_or(0);
    p.duration = row_number(row, "duration").value_or(0);
    p.percentage = row_number(row, "percentage").value_or(0);
    return p;
}

std::vector<DataPoint> points_from_stored(const Json &stored)
{
    // The result of read_stored_array is walked entry by entry. Each entry must be an array with
    // time, BT and ET at positions 0 to 2. For example, [12.5, 180.2, 220.0] becomes a point,
    // while [12.5, null, 220.0] is dropped.
    const Json points = read_stored_array(stored);
    std::vector<DataPoint> out;
    out.reserve(points.size());
    for (const Json &entry : points) {
        if (!entry.is_array())
            continue;
        const auto time = finite_at(entry, 0);
        const auto bt = finite_at(entry, 1);
        const auto et = finite_at(entry, 2);
        if (!time || !bt || !et)
            continue;
        DataPoint p;
        p.timestamp = *time;
        p.bt = *bt;
        p.et = *et;
        // NaN marks a point stored without its own RoR (the data table shows "-").
        p.ror = finite_at(entry, 3).value_or(std::numeric_limits<double>::quiet_NaN());
        // Positions 4 to 7 are optional. Each one stays absent when it is missing or not finite.
        p.power = finite_at(entry, 4);
        p.airflow = finite_at(entry, 5);
        p.drum_speed = finite_at(entry, 6);
        p.pressure = finite_at(entry, 7);
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<ControlEvent> control_events_from_stored(const Json &stored)
{
    // The unchecked get calls below rely on every cleaned entry holding numbers at positions 0, 1
    // and 2. They are passed to make_control_event in that order, with the middle one read as int.
    const Json cleaned = clean_stored_control_events(read_stored_array(stored));
    std::vector<ControlEvent> out;
    out.reserve(cleaned.size());
    for (const Json &entry : cleaned)
        out.push_back(make_control_event(entry[0].get<double>(), entry[1].get<int>(), entry[2].get<double>()));
    return out;
}

}  // namespace quelvane::ui
