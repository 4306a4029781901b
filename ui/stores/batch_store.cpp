/*
 * Keeps the batch history list, the one batch open in detail and the profile choices, reading and
 * writing them through LibraryDatabase. Loads are coroutines that check a QPointer after each
 * await. They apply their results through setSessions, addSession, updateSession or removeSession,
 * each of which emits sessionsChanged and changed. The list read turns rows into records on a
 * one-thread pool and keeps edits made during the read. A detail read lands only if the same batch
 * is still selected. Saves and soft deletes treat zero affected rows as a failure.
 */
#include "stores/batch_store.h"

#include "data/batch_curve.h"
#include "data/reloaded_list.h"
#include "data/row_fields.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QtDebug>

#include <QCoro/QCoroFuture>

#include <memory>

namespace quelvane::ui {

// loadSessions appends the order and loadSession appends an id filter, so this text must end
// inside its WHERE clause. COALESCE prefers the name stored with the session and falls back to the
// linked row's current name when that is null.
const char *const batch_list_sql =
    "SELECT s.id, s.bean_id, s.profile_id, s.roaster_id, s.start_time, s.end_time, s.charge_temp, s.charge_weight, "
    "s.drop_temp, s.drop_weight, s.weight_loss, s.weight_loss_amount, s.development_ratio, s.development_time, "
    "s.first_crack_time, s.first_crack_temp, s.second_crack_time, s.roast_level, s.notes, s.rating, "
    "s.ambient_temp, s.ambient_humidity, s.name, s.operator, s.roasting_time, s.dry_end_time, s.dry_end_temp, "
    "s.created_at, s.updated_at, s.synced_at, s.pending_sync, "
    "COALESCE(s.bean_name, b.name) AS bean_name, COALESCE(s.profile_name, p.name) AS profile_name, "
    "COALESCE(s.roaster_name, r.name) AS roaster_name, r.model AS roaster_model "
    "FROM roast_sessions s LEFT JOIN beans b ON s.bean_id = b.id LEFT JOIN roast_profiles p ON s.profile_id = p.id "
    "LEFT JOIN roasters r ON s.roaster_id = r.id WHERE s.deleted_at IS NULL "
    // A recording still under way (or cut short and not yet recovered) has a journal: not a batch yet.
    "AND NOT EXISTS (SELECT 1 FROM recording_journals j WHERE j.session_id = s.id)";
const char *const batch_list_order = " ORDER BY s.created_at DESC";

BatchStore::BatchStore(BackendClient *backend, LibraryClock clock, QObject *parent)
    : QObject(parent), m_db(backend), m_clock(std::move(clock))
{
    // One thread, so conversions run one at a time in the order the loads asked for them.
    m_worker.setMaxThreadCount(1);
}

std::optional<RoastSession> BatchStore::find(const QString &id) const
{
    // A linear scan that returns a copy, not a reference into the list.
    for (const RoastSession &session : m_sessions)
        if (session.id == id)
            return session;
    return std::nullopt;
}

void BatchStore::setSessions(QList<RoastSession> sessions)
{
    m_sessions = std::move(sessions);
    // Any whole list marks the list as read and clears a list error.
    m_list_read = true;
    m_error.reset();
    Q_EMIT sessionsChanged();
    Q_EMIT changed();
}

void BatchStore::addSession(RoastSession session)
{
    // The new batch goes to the front, which keeps the newest-first order. loadSession uses find
    // to choose between this and updateSession.
    m_sessions.prepend(std::move(session));
    m_error.reset();
    Q_EMIT sessionsChanged();
    Q_EMIT changed();
}

void BatchStore::updateSession(const RoastSession &session)
{
    // Every entry with the id is replaced, and so is the open batch, so the list and the detail
    // show the same values.
    for (RoastSession &s : m_sessions)
        if (s.id == session.id)
            s = session;
    if (m_selected && m_selected->id == session.id)
        m_selected = session;
    m_error.reset();
    Q_EMIT sessionsChanged();
    Q_EMIT changed();
}

void BatchStore::removeSession(const QString &id)
{
    m_sessions.removeIf(has_id{id});
    // Deselecting through selectSession also empties the detail lists.
    if (m_selected && m_selected->id == id)
        selectSession(std::nullopt);
    Q_EMIT sessionsChanged();
    Q_EMIT changed();
}

void BatchStore::selectSession(std::optional<RoastSession> session)
{
    m_selected = std::move(session);
    // Any selection, even of the same batch, empties the detail. loadSessionDetail fills it
    // afterwards.
    m_points.clear();
    m_events.clear();
    m_phases.clear();
    m_control_events.clear();
    m_detail_error.reset();
    m_detail_row_read = false;
    Q_EMIT detailChanged();
    Q_EMIT changed();
}

void BatchStore::setLoading(bool loading)
{
    m_loading = loading;
    Q_EMIT changed();
}

void BatchStore::setError(QString message)
{
    m_error = std::move(message);
    // An error also ends the loading state.
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> BatchStore::loadSessions()
{
    QPointer self(this);
    setLoading(true);
    // What the list held when the read began: a batch saved or deleted here while the read was under
    // way is not in what it returns, and must not vanish or come back with it.
    const QSet<QString> held_before = ids_of(m_sessions);
    auto table = co_await m_db.query_table(QString::fromLatin1(batch_list_sql) + QString::fromLatin1(batch_list_order));
    if (!self)
        co_return;
    if (!table.ok()) {
        qWarning().noquote() << "[useBatches] loadSessions FAILED:" << table.error().message;
        setError(table.error().message);  // the list keeps its rows
        co_return;
    }
    // Conversion runs on m_worker; the interface thread only waits on the future.
    QList<RoastSession> sessions = co_await recordsOffThread(std::move(table.value()));
    if (!self)
        co_return;
    qInfo().noquote() << QString::fromUtf8("[useBatches] loadSessions done: %1 sessions").arg(sessions.size());
    // Set directly instead of through setLoading, so only setSessions emits changed.
    m_loading = false;
    // m_sessions here is the list as it stands now, including batches saved or deleted during the
    // read.
    setSessions(keep_changes_made_meanwhile(std::move(sessions), held_before, m_sessions));
}

QCoro::Task<QList<RoastSession>> BatchStore::recordsOffThread(Json table)
{
    // Ten thousand rows take milliseconds to turn into records and as long again to free. Both
    // happen on the worker: the rows are freed after the records are handed over (the task, which
    // owns them, is deleted once it has run), so the interface thread waits for neither.
    auto promise = std::make_shared<QPromise<QList<RoastSession>>>();
    // The future is taken before the worker starts, so the coroutine can await it whenever the
    // worker finishes.
    QFuture<QList<RoastSession>> records = promise->future();
    promise->start();
    // The lambda owns the shared promise and the moved table, so both live until the worker has
    // run.
    m_worker.start([promise, table = std::move(table)] {
        promise->addResult(sessions_from_table(table));
        promise->finish();
    });
    co_await records;
    // takeResult moves the list out instead of copying it.
    co_return records.takeResult();
}

QCoro::Task<void> BatchStore::loadSession(QString id)
{
    QPointer self(this);
    // Built apart: GCC 12 rejects a braced JSON list inside a coroutine's call.
    Json params = Json::array();
    params.push_back(id.toStdString());
    auto rows = co_await m_db.query(QString::fromLatin1(batch_list_sql) + QStringLiteral(" AND s.id = ?1"),
                                    std::move(params));
    if (!self)
        co_return;
    if (!rows.ok()) {
        qWarning().noquote() << "[useBatches] loadSession FAILED:" << rows.error().message;
        co_return;
    }
    // An id with no row changes nothing: it is deleted, or its recording journal still exists.
    if (rows.value().empty())
        co_return;
    RoastSession session = session_from_row(rows.value().front());
    if (find(session.id))
        updateSession(session);
    else
        addSession(std::move(session));
}

QCoro::Task<void> BatchStore::loadSessionDetail(QString id)
{
    QPointer self(this);
    m_detail_loading = true;
    Q_EMIT detailChanged();
    BatchCurve curve = co_await read_batch_curve(m_db, id);
    if (!self)
        co_return;
    // Cleared even when the result is thrown away, so the loading state always ends.
    m_detail_loading = false;
    // A batch closed or swapped meanwhile keeps its own (empty) lists.
    if (m_selected && m_selected->id == id) {
        m_points = std::move(curve.points);
        m_control_events = std::move(curve.controlEvents);
        m_events = std::move(curve.events);
        m_phases = std::move(curve.phases);
        m_detail_error = curve.error;
        if (curve.error)
            qWarning().noquote() << "[useBatches] loadSessionDetail FAILED:" << *curve.error;
        m_detail_row_read = curve.rowRead;
        // The product fields are copied only when the row was read, into both the open batch and
        // its list entry. This emits detailChanged but not sessionsChanged.
        if (curve.rowRead) {
            m_selected->productId = curve.productId;
            m_selected->productName = curve.productName;
            for (RoastSession &s : m_sessions)
                if (s.id == id) {
                    s.productId = curve.productId;
                    s.productName = curve.productName;
                }
        }
    }
    // Emitted even when the result was discarded, so views see that loading has ended.
    Q_EMIT detailChanged();
}

QCoro::Task<void> BatchStore::loadProfileChoices()
{
    QPointer self(this);
    // Profiles without a name are left out, and names sort without regard to case.
    auto rows = co_await m_db.query(
        QString::fromUtf8("SELECT id, name FROM roast_profiles WHERE name IS NOT NULL ORDER BY name COLLATE NOCASE"));
    // On failure the previous choices stay.
    if (!self || !rows.ok())
        co_return;
    m_profiles.clear();
    for (const Json &row : rows.value())
        m_profiles.append({row_text(row, "id").value_or(QString()), row_text(row, "name").value_or(QString()), {}});
    Q_EMIT detailChanged();
}

QCoro::Task<Result<RoastSession, BatchSaveError>> BatchStore::saveSession(BatchUpdate update)
{
    QPointer self(this);
    auto stored = co_await m_db.execute(QString::fromLatin1(batch_update_sql), std::move(update.params));
    if (!stored.ok()) {
        qWarning().noquote() << "[BatchDetail] Save failed:" << stored.error().message;
        co_return BatchSaveError{BatchSaveError::Kind::Database, stored.error().message};
    }
    // No row changed: the batch was deleted while it was open. Saying "Saved" would lose the edit.
    if (stored.value().value("rowsAffected", 0) == 0) {
        qWarning().noquote() << "[BatchDetail] Save failed: batch" << update.session.id << "no longer exists";
        co_return BatchSaveError{BatchSaveError::Kind::Gone, QString()};
    }
    // If the store is gone, the saved session is still returned; only the in-memory update is
    // skipped.
    if (self)
        updateSession(update.session);
    co_return update.session;
}

QCoro::Task<StoreResult<void>> BatchStore::softDelete(QString id)
{
    QPointer self(this);
    // One timestamp is bound to both columns (?1) and sent with sessionSoftDeleted, so the row and
    // the signal agree.
    const QString deleted_at = now_text(m_clock);
    Json params = Json::array();
    params.push_back(deleted_at.toStdString());
    params.push_back(id.toStdString());
    auto stored = co_await m_db.execute(
        QString::fromUtf8("UPDATE roast_sessions SET deleted_at = ?1, updated_at = ?1 WHERE id = ?2"), std::move(params));
    if (!stored.ok())
        co_return stored.error();
    // An id that matched no row deleted nothing: that is a failure the user must hear of, not a success.
    if (stored.value().value("rowsAffected", 0) == 0)
        co_return StoreError{QString::fromUtf8("No batch %1").arg(id)};
    if (self) {
        removeSession(id);
        Q_EMIT sessionSoftDeleted(id, deleted_at);
    }
    co_return StoreResult<void>{};
}

QCoro::Task<QStringList> BatchStore::softDeleteAll(QStringList ids)
{
    QPointer self(this);
    QStringList failed;
    for (const QString &id : ids) {
        // If the store goes away, the loop returns the failures so far. The ids not yet tried are
        // neither deleted nor listed.
        if (!self)
            co_return failed;
        auto outcome = co_await softDelete(id);
        // A failure is recorded and the loop moves on to the next id.
        if (!outcome.ok()) {
            qWarning().noquote() << "[BatchHistory] delete failed:" << id << outcome.error().message;
            failed.append(id);
        }
    }
    co_return failed;
}

}  // namespace quelvane::ui
