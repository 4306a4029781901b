#pragma once

#include "lib/json.h"
#include "roasting/data_point.h"
#include "roasting/roast_event.h"

#include <QString>

#include <optional>
#include <vector>

namespace quelvane::ui {

/// What a roast report shows of one batch, read from its stored row and its event rows.
struct BatchReport
{
    QString id;
    QString name;
    QString bean;
    QString profile;
    QString roaster;
    QString operator_name;
    QString roast_level;
    QString notes;
    QString start_time;                  // ISO-8601 as stored
    std::optional<double> charge_weight;  // grams; absent when not weighed
    std::optional<double> drop_weight;
    std::vector<DataPoint> points;
    std::vector<ControlEvent> control_events;
    RoastEventList events;
};

/// The batch row the report reads (parameter ?1: the batch id); a deleted batch is not found.
extern const char *const batch_report_session_sql;
/// Its roast events in time order (parameter ?1: the batch id).
extern const char *const batch_report_events_sql;

/// The report's data from a `roast_sessions` row and its `roast_events` rows, both as `db_query`
/// returns them. Unreadable entries of the stored curve are left out rather than failing the report.
BatchReport batch_report_from_rows(const Json &session, const Json &event_rows);

}  // namespace quelvane::ui
