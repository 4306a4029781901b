#pragma once

#include "data/batch_session.h"
#include "lib/json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelvane::ui {

// A batch between the local table and the service's copy. Local rows are the database's JSON
// objects; remote rows are what the table interface reads and writes. Both name their columns alike.

/// The batch record's columns, as both sides name them.
extern const char *const batch_record_columns;

/// Reads the rows, events and phases of the listed (not deleted) batches for a push: `?1`… the ids.
QString push_rows_sql(qsizetype count);
QString push_events_sql(qsizetype count);
QString push_phases_sql(qsizetype count);

/// An instant in the one form stored and sent (ISO-8601 UTC, milliseconds, "Z"); a text that does not
/// read as an instant is kept as the history normalises it.
QString stored_instant(const QString &text);

/// The service's row of a local batch row (curve texts included).
QJsonObject remote_batch_row(const Json &local_row, const QString &user_id);
/// The service's event and phase rows (the service fills in the owner and the batch).
QJsonObject remote_event_row(const Json &local_event);
QJsonObject remote_phase_row(const Json &local_phase);

/// A remote batch row as a local list row (names and instants as the history reads them).
Json local_row_from_remote(const QJsonObject &remote_row);
RoastSession session_from_remote(const QJsonObject &remote_row);

/// The one batch of statements that stores a batch pulled from the service: its row (synced at
/// `now`), its curve texts re-serialised, its events and phases.
Json pulled_batch_statements(const QJsonObject &remote_row, const QJsonArray &events, const QJsonArray &phases,
                             const QString &now);
/// The one batch of statements that takes the service's later copy of a batch stored here. It writes
/// only while the local row still carries `planned_updated_at` (the stored text the sync planned
/// from): the last statement, the row's update, then changes no row. Without `children` (they could
/// not be read) the local events and phases stay as they are and the row is not marked synced: it
/// keeps its own instant, so the next sync takes it again.
struct RemoteChildren
{
    QJsonArray events;
    QJsonArray phases;
};
Json updated_batch_statements(const QJsonObject &remote_row, const std::optional<RemoteChildren> &children,
                              const QString &planned_updated_at, const QString &now);

}  // namespace quelvane::ui
