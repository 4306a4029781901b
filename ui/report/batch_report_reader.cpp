/*
 * Builds one batch's report with two back-end queries, both keyed by the batch id and run in
 * order: the session row first, then its events. The first failure is returned, and the events
 * query runs only once a session row was found.
 */
#include "report/batch_report_reader.h"

#include "data/row_fields.h"
#include "services/translator.h"

namespace quelvane::ui {

QCoro::Task<StoreResult<BatchReport>> read_batch_report(const LibraryDatabase &db, const Translator &translator, QString id)
{
    auto session = co_await db.query(QString::fromUtf8(batch_report_session_sql), id_params(id));
    if (!session.ok())
        co_return session.error();
    // A result that is not an array, or holds no rows, means no session matched, which is reported
    // as a translated not-found error.
    if (!session.value().is_array() || session.value().empty())
        co_return StoreError{translator.t(QString::fromUtf8("report:notFound"))};
    auto events = co_await db.query(QString::fromUtf8(batch_report_events_sql), id_params(id));
    if (!events.ok())
        co_return events.error();
    co_return batch_report_from_rows(session.value().front(), events.value());
}

}  // namespace quelvane::ui
