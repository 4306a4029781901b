/*
 * Builds a roast report from one `roast_sessions` row and its `roast_events` rows as JSON query
 * results. Scalar columns become trimmed text or finite numbers, the stored curve and control
 * events pass through the shared cleaners before conversion, and event rows are reshaped into the
 * keys events_from_json reads.
 */
#include "report/batch_report.h"

#include "roasting/stored_curve.h"

#include <cmath>

namespace quelvane::ui {
namespace {

// Non-string values, including null and missing keys, give an empty string.
QString text(const Json &row, const char *key)
{
    const Json value = row.value(key, Json());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

std::optional<double> number(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    const double x = value.get<double>();
    return std::isfinite(x) ? std::optional(x) : std::nullopt;
}

// A weight of 0 is the column's default: the batch was not weighed.
std::optional<double> weight(const Json &row, const char *key)
{
    // Non-numeric, non-finite, zero or negative weights all become absent.
    const auto grams = number(row.value(key, Json()));
    return grams && *grams > 0 ? grams : std::nullopt;
}

// [time, bt, et, ror, power, airflow, drumSpeed, pressure], already cleaned of unusable points.
DataPoint point_from_stored(const Json &stored)
{
    // Indexes 0 to 2 are read without checks, relying on clean_stored_points; a missing RoR
    // becomes 0 here, not NaN as in the history's reader.
    DataPoint point;
    point.timestamp = stored[0].get<double>();
    point.bt = stored[1].get<double>();
    point.et = stored[2].get<double>();
    const auto at = [&](std::size_t index) { return index < stored.size() ? number(stored[index]) : std::nullopt; };
    point.ror = at(3).value_or(0);
    point.power = at(4);
    point.airflow = at(5);
    point.drum_speed = at(6);
    point.pressure = at(7);
    return point;
}

}  // namespace

const char *const batch_report_session_sql =
    "SELECT id, name, bean_name, product_name, profile_name, roaster_name, operator, roast_level, notes, "
    "start_time, charge_weight, drop_weight, data_points_json, control_events_json "
    "FROM roast_sessions WHERE id = ?1 AND deleted_at IS NULL";

// Events at the same time are ordered by id.
const char *const batch_report_events_sql =
    "SELECT event_type, time, bt, et, auto FROM roast_events WHERE session_id = ?1 ORDER BY time, id";

BatchReport batch_report_from_rows(const Json &session, const Json &event_rows)
{
    BatchReport report;
    report.id = text(session, "id");
    report.name = text(session, "name");
    report.bean = text(session, "bean_name");
    // A batch without a bean name falls back to its product's name.
    if (report.bean.isEmpty())
        report.bean = text(session, "product_name");
    report.profile = text(session, "profile_name");
    report.roaster = text(session, "roaster_name");
    report.operator_name = text(session, "operator");
    report.roast_level = text(session, "roast_level");
    report.notes = text(session, "notes");
    report.start_time = text(session, "start_time");
    report.charge_weight = weight(session, "charge_weight");
    report.drop_weight = weight(session, "drop_weight");

    for (const Json &stored : clean_stored_points(read_stored_array(session.value("data_points_json", Json()))))
        report.points.push_back(point_from_stored(stored));
    for (const Json &stored :
         clean_stored_control_events(read_stored_array(session.value("control_events_json", Json())))) {
        report.control_events.push_back(
            make_control_event(stored[0].get<double>(), stored[1].get<int>(), stored[2].get<double>()));
    }

    Json events = Json::array();
    // A non-array event result gives an empty event list; non-object rows are skipped.
    if (event_rows.is_array()) {
        for (const Json &row : event_rows) {
            if (!row.is_object())
                continue;
            // A missing or non-numeric auto column counts as automatic, and so does any nonzero
            // number.
            const auto automatic = number(row.value("auto", Json()));
            events.push_back({{"type", row.value("event_type", Json())},
                              {"time", row.value("time", Json())},
                              {"bt", row.value("bt", Json())},
                              {"et", row.value("et", Json())},
                              {"auto", automatic.value_or(1) != 0}});
        }
    }
    report.events = events_from_json(events);
    return report;
}

}  // namespace quelvane::ui
