/*
 * Synchronizes roast batches, which are roast_sessions rows with their events and phases, between
 * the local database and the remote service. Pushes read the local rows, send them through the
 * push_sessions call in size-limited requests and mark confirmed batches synced. Unconfirmed
 * batches keep pending_sync = 1 for a later try. fullSync lists the service's ids and instants,
 * gets a plan from plan_batch_sync, carries out its pushes, deletions, pulls and updates, and
 * returns the merged session list. Deletions go as soft-delete updates and stay pending until the
 * service accepts them.
 */
#include "sync/batch_sync.h"

#include "data/row_fields.h"
#include "services/auth_client.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "sync/batch_sync_plan.h"
#include "sync/batch_sync_rows.h"
#include "sync/sync_owner.h"

#include <QJsonArray>
#include <QPointer>
#include <QtDebug>

#include <QCoro/QCoroSignal>

#include <algorithm>

namespace quelvane::ui {
namespace {

// Numbered markers for an IN list, in the same order as id_list_params: a count of 3 gives "?1,
// ?2, ?3".
QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 1; i <= count; ++i)
        marks.append(QStringLiteral("?%1").arg(i));
    return marks.join(QStringLiteral(", "));
}

Json id_list_params(const QStringList &ids)
{
    Json params = Json::array();
    for (const QString &id : ids)
        params.push_back(id.toStdString());
    return params;
}

/// The rows of a local query grouped by their batch.
QHash<QString, QJsonArray> remote_children_by_batch(const Json &rows, QJsonObject (*convert)(const Json &))
{
    // A row without a session_id falls under the empty key.
    QHash<QString, QJsonArray> grouped;
    for (const Json &row : rows)
        grouped[row_text(row, "session_id").value_or(QString())].append(convert(row));
    return grouped;
}

QHash<QString, QJsonArray> group_remote(const QJsonArray &rows)
{
    QHash<QString, QJsonArray> grouped;
    for (const QJsonValue &row : rows)
        grouped[row.toObject().value(QLatin1String("session_id")).toString()].append(row);
    return grouped;
}

RemoteQuery listing_query(const QString &user_id)
{
    RemoteQuery query;
    query.select = QStringLiteral("id,updated_at,deleted_at");
    query.filters.push_back(RemoteFilter::eq(QStringLiteral("user_id"), user_id));
    return query;
}

RemoteQuery rows_query(const QStringList &ids)
{
    RemoteQuery query;
    query.filters.push_back(RemoteFilter::in(QStringLiteral("id"), ids));
    return query;
}

RemoteQuery children_query(const QStringList &ids, const char *columns, const char *order)
{
    RemoteQuery query;
    query.select = QLatin1String(columns);
    query.filters.push_back(RemoteFilter::in(QStringLiteral("session_id"), ids));
    query.order = QLatin1String(order);
    return query;
}

std::vector<RemoteBatchStamp> stamps_of(const QJsonArray &rows)
{
    std::vector<RemoteBatchStamp> stamps;
    stamps.reserve(static_cast<std::size_t>(rows.size()));
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        RemoteBatchStamp stamp{row.value(QLatin1String("id")).toString(), row.value(QLatin1String("updated_at")).toString(),
                               std::nullopt};
        // deleted_at counts only when it is a string; null or missing means the service has not
        // deleted the batch.
        if (const QJsonValue deleted = row.value(QLatin1String("deleted_at")); deleted.isString())
            stamp.deletedAt = deleted.toString();
        stamps.push_back(std::move(stamp));
    }
    return stamps;
}

// failure("Push", "b1", "timeout") gives "Push failed (b1): timeout".
QString failure(const char *what, const QString &id, const QString &message)
{
    return QStringLiteral("%1 failed (%2): %3").arg(QLatin1String(what), id, message);
}

}  // namespace

BatchSync::BatchSync(Parts parts, QObject *parent)
    : QObject(parent), m_db(parts.backend), m_auth(parts.auth), m_remote(parts.remote), m_settings(parts.settings),
      m_tr(parts.translator), m_claim(std::move(parts.claim))
{
}

bool BatchSync::auto_sync() const
{
    return m_settings.settings().autoSyncEnabled;
}

// There are three outcomes. No user gives an empty id with the login-required text as refusal. A
// user the claim does not accept gives the id with the refusal text. Otherwise the id comes with
// no refusal.
QCoro::Task<BatchSync::Account> BatchSync::account()
{
    const std::optional<QString> user = co_await signed_in_user_id(m_auth, QStringLiteral("[batch-sync]"));
    // The account section's "Login required", in the user's language.
    if (!user)
        co_return Account{QString(), m_tr.t(QStringLiteral("settings:account.loginRequired"))};
    // Another account's library must neither be sent into this account nor be merged with its list.
    bool owned = false;
    // Without a claim function the account counts as not owned, so every push and sync is refused.
    if (m_claim)
        owned = co_await m_claim(*user);
    if (!owned)
        co_return Account{*user, m_tr.t(QString::fromLatin1(SyncOwner::refusal_key))};
    co_return Account{*user, std::nullopt};
}

QCoro::Task<BatchPushResult> BatchSync::push(QStringList ids)
{
    QPointer self(this);
    BatchPushResult result;
    // Duplicates are removed so each batch is sent once; an empty list returns without emitting
    // pushFinished.
    ids.removeDuplicates();
    if (ids.isEmpty())
        co_return result;
    // Switched off, a push sends nothing and reports success; the batch is not marked synced, so a
    // later sync still knows it never reached the service.
    if (!auto_sync()) {
        result.skipped = ids;
        Q_EMIT pushFinished(ids);
        co_return result;
    }
    const Account acc = co_await account();
    if (!self)
        co_return result;
    // Signed out, the batches are reported skipped rather than failed and are left unchanged.
    if (acc.userId.isEmpty()) {
        result.skipped = ids;
        Q_EMIT pushFinished(ids);
        co_return result;
    }
    // A refused account fails every batch with the refusal text and marks each one pending.
    if (acc.refusal) {
        for (const QString &id : ids)
            result.failed.insert(id, *acc.refusal);
        co_await mark_failed(result.failed);
        if (self)
            Q_EMIT pushFinished(ids);
        co_return result;
    }
    result = co_await push_as(acc.userId, ids, false);
    if (self)
        Q_EMIT pushFinished(ids);
    co_return result;
}

QCoro::Task<BatchPushResult> BatchSync::pushAfterSave(QString id)
{
    QPointer self(this);
    // The saved batch comes first and pending ones follow; push removes the saved one if it is
    // also pending.
    QStringList ids{id};
    // A save is also the moment to retry what failed before.
    auto pending = co_await m_db.query(
        QStringLiteral("SELECT id FROM roast_sessions WHERE pending_sync = 1 AND deleted_at IS NULL"));
    if (!self)
        co_return BatchPushResult{};
    // A failed pending query only drops the retries; the saved batch is still pushed.
    if (pending.ok())
        for (const Json &row : pending.value())
            ids.append(row_text(row, "id").value_or(QString()));
    BatchPushResult result = co_await push(ids);
    for (auto it = result.failed.cbegin(); it != result.failed.cend(); ++it)
        qWarning().noquote() << "[batch-sync] auto-push failed:" << it.key() << it.value();
    if (self)
        co_await send_pending_deletions(false);
    co_return result;
}

QCoro::Task<BatchPushResult> BatchSync::pushPending()
{
    QPointer self(this);
    auto pending = co_await m_db.query(
        QStringLiteral("SELECT id FROM roast_sessions WHERE pending_sync = 1 AND deleted_at IS NULL"));
    if (!self)
        co_return BatchPushResult{};
    BatchPushResult result;
    // Unsent deletions are retried even when nothing was pending or the query failed.
    if (pending.ok() && !pending.value().empty()) {
        QStringList ids;
        for (const Json &row : pending.value())
            ids.append(row_text(row, "id").value_or(QString()));
        result = co_await push(ids);
        for (auto it = result.failed.cbegin(); it != result.failed.cend(); ++it)
            qWarning().noquote() << "[batch-sync] pending push failed:" << it.key() << it.value();
        if (!self)
            co_return result;
    }
    co_await send_pending_deletions(false);
    co_return result;
}

QCoro::Task<BatchPushResult> BatchSync::push_as(QString user_id, QStringList ids, bool report_progress)
{
    QPointer self(this);
    // One batch's pushes never overlap: two interleaved pushes would each replace the service's
    // events and phases, and the later one must read (and send) the batch as it is by then.
    const auto busy = [this, &ids] {
        return std::any_of(ids.cbegin(), ids.cend(), [this](const QString &id) { return m_pushing.contains(id); });
    };
    // The wait repeats because another waiter may take the same ids first. The check and the
    // inserts below have no await between them, so no other push can slip in.
    while (busy()) {
        co_await qCoro(this, &BatchSync::pushReleased);
        if (!self)
            co_return BatchPushResult{};
    }
    for (const QString &id : ids)
        m_pushing.insert(id);

    BatchPushResult result;
    // If push_batches_per_request were 10, then 25 ids would go as chunks of 10, 10 and 5, each
    // advancing the progress by its size.
    for (qsizetype start = 0; start < ids.size(); start += push_batches_per_request) {
        const QStringList chunk = ids.mid(start, push_batches_per_request);
        BatchPushResult part = co_await send_chunk(user_id, chunk);
        if (!self)
            co_return result;
        result.sent += part.sent;
        result.failed.insert(part.failed);
        if (report_progress)
            step_progress(static_cast<int>(chunk.size()));
    }
    // All failures of this push are marked pending before the ids are released.
    co_await mark_failed(result.failed);
    if (!self)
        co_return result;
    for (const QString &id : ids)
        m_pushing.remove(id);
    // Wakes every waiting push, and each one re-checks its own ids.
    Q_EMIT pushReleased();
    co_return result;
}

// First marks the chunk pending, then reads rows, events and phases. It packs them into requests
// and sends each, and marks confirmed batches synced. Ids never confirmed stay pending.
QCoro::Task<BatchPushResult> BatchSync::send_chunk(QString user_id, QStringList ids)
{
    QPointer self(this);
    BatchPushResult result;
    const Json params = id_list_params(ids);
    // Pending until the service confirms: a push cut off (the application closing, a lost connection)
    // leaves the batches to go again with the next pending push.
    auto pending = co_await m_db.execute(
        QStringLiteral("UPDATE roast_sessions SET pending_sync = 1 WHERE deleted_at IS NULL AND id IN (%1)")
            .arg(placeholders(ids.size())),
        params);
    if (!self)
        co_return result;
    // A failed pending mark is only logged, and the push goes on.
    if (!pending.ok())
        qWarning().noquote() << "[batch-sync] marking batches pending failed:" << pending.error().message;
    // The three reads at once.
    auto rows_task = m_db.query(push_rows_sql(ids.size()), params);
    auto events_task = m_db.query(push_events_sql(ids.size()), params);
    auto phases_task = m_db.query(push_phases_sql(ids.size()), params);
    auto rows = co_await std::move(rows_task);
    auto events = co_await std::move(events_task);
    auto phases = co_await std::move(phases_task);
    if (!self)
        co_return result;
    // Any failed read fails the whole chunk with the first error, taken in the order rows, events,
    // phases.
    if (!rows.ok() || !events.ok() || !phases.ok()) {
        const QString message = !rows.ok() ? rows.error().message
                                : !events.ok() ? events.error().message
                                               : phases.error().message;
        for (const QString &id : ids)
            result.failed.insert(id, message);
        co_return result;
    }

    const auto events_by = remote_children_by_batch(events.value(), &remote_event_row);
    const auto phases_by = remote_children_by_batch(phases.value(), &remote_phase_row);
    QHash<QString, QString> pushed_at;  // id → the local updated_at that was sent
    // Starts with one empty request, so the first batch always has one to join.
    std::vector<QJsonArray> requests(1);
    qsizetype request_bytes = 0;
    for (const Json &row : rows.value()) {
        const QString id = row_text(row, "id").value_or(QString());
        pushed_at.insert(id, row_text(row, "updated_at").value_or(QString()));
        QJsonObject session = remote_batch_row(row, user_id);
        // A push leaves the service's deletion alone, except for a batch changed here after it.
        if (m_reviving.contains(id))
            session.insert(QStringLiteral("deleted_at"), QJsonValue::Null);
        QJsonObject item{{QStringLiteral("session"), session},
                         {QStringLiteral("events"), events_by.value(id)},
                         {QStringLiteral("phases"), phases_by.value(id)}};
        // Long curves go in smaller requests.
        const qsizetype bytes = row_text(row, "data_points_json").value_or(QString()).size() + 4096;
        // A new request starts only when this batch would pass push_bytes_per_request and the
        // current one already holds something. So an oversized batch still goes, alone. With a
        // limit of 100000, estimates of 60000 and 50000 go in two requests.
        if (!requests.back().isEmpty() && request_bytes + bytes > push_bytes_per_request) {
            requests.emplace_back();
            request_bytes = 0;
        }
        requests.back().append(item);
        request_bytes += bytes;
    }
    // An id with no row in the read fails as "No batch".
    for (const QString &id : ids)
        if (!pushed_at.contains(id))
            result.failed.insert(id, QStringLiteral("No batch %1").arg(id));

    for (QJsonArray &items : requests) {
        if (items.isEmpty())
            continue;
        QStringList sent_ids;
        // The ids are read back from the items, so failures and confirmations cover exactly this
        // request.
        for (const QJsonValue &item : items)
            sent_ids.append(item.toObject().value(QLatin1String("session")).toObject().value(QLatin1String("id")).toString());
        QJsonObject arguments{{QStringLiteral("p_items"), items}};
        auto answer = co_await m_remote.rpc(QStringLiteral("push_sessions"), std::move(arguments));
        if (!self)
            co_return result;
        if (!answer.ok()) {
            qWarning().noquote() << "[batch-sync] push session failed:" << answer.error().message;
            for (const QString &id : sent_ids)
                result.failed.insert(id, answer.error().message);
            // A failed request fails only its own batches, and the next request is still sent.
            continue;
        }
        // Only what the service answered for is on the service.
        QSet<QString> confirmed;
        // Confirmation comes from each entry's id; an answer that is not an array confirms
        // nothing.
        for (const QJsonValue &entry : answer.value().toArray())
            confirmed.insert(entry.toObject().value(QLatin1String("id")).toString());
        Json statements = Json::array();
        const QString now = remote_instant_now();
        for (const QString &id : sent_ids) {
            if (!confirmed.contains(id)) {
                result.failed.insert(id, QStringLiteral("The service did not confirm batch %1").arg(id));
                continue;
            }
            result.sent.append(id);
            // A batch edited while it was on its way keeps its newer state to send.
            statements.push_back(LibraryDatabase::statement(
                QStringLiteral("UPDATE roast_sessions SET synced_at = ?1, pending_sync = 0 WHERE id = ?2 AND updated_at = ?3"),
                Json::array({now.toStdString(), id.toStdString(), pushed_at.value(id).toStdString()})));
        }
        if (!statements.empty()) {
            auto marked = co_await m_db.execute_batch(std::move(statements));
            // A failed synced mark is only logged: the batch counts as sent but keeps pending_sync
            // = 1, so it goes again later.
            if (!marked.ok())
                qWarning().noquote() << "[batch-sync] marking pushed batches synced failed:" << marked.error().message;
        }
    }
    co_return result;
}

QCoro::Task<void> BatchSync::mark_failed(QHash<QString, QString> failed)
{
    if (failed.isEmpty())
        co_return;
    Json statements = Json::array();
    // Each failed id becomes its own statement, all run in one batch.
    for (auto it = failed.cbegin(); it != failed.cend(); ++it)
        statements.push_back(LibraryDatabase::statement(QStringLiteral("UPDATE roast_sessions SET pending_sync = 1 WHERE id = ?1"),
                                                        id_params(it.key())));
    auto marked = co_await m_db.execute_batch(std::move(statements));
    if (!marked.ok())
        qWarning().noquote() << "[batch-sync] marking pending failed:" << marked.error().message;
}

void BatchSync::step_progress(int count)
{
    // Clamped so done never passes total: a total of 5, done 4 and a step of 3 gives 5.
    m_progress_done = std::min(m_progress_total, m_progress_done + count);
    Q_EMIT progress(m_progress_done, m_progress_total);
}

// On any early error, result.sessions is the caller's list unchanged.
QCoro::Task<BatchSyncResult> BatchSync::fullSync(QList<RoastSession> sessions)
{
    QPointer self(this);
    BatchSyncResult result;
    result.sessions = sessions;
    m_syncing = true;
    Q_EMIT syncingChanged(true);
    // Clears the syncing state on every return that calls it; a destroyed object emits nothing.
    const auto finish = [&] {
        if (!self)
            return;
        m_syncing = false;
        Q_EMIT syncingChanged(false);
    };

    const Account acc = co_await account();
    if (!self)
        co_return result;
    // A signed-out user also ends here, because account() gives the login-required text as the
    // refusal; it becomes the sync's only error.
    if (acc.refusal) {
        result.errors.append(*acc.refusal);
        finish();
        co_return result;
    }
    // Deletions that did not reach the service before go first, so that the listing already shows them.
    co_await send_pending_deletions(true);
    if (!self)
        co_return result;
    // Ids and instants only: the curves come over only for the batches that are pulled or updated.
    auto listing = co_await m_remote.select_all(QStringLiteral("roast_sessions"), listing_query(acc.userId));
    if (!self)
        co_return result;
    if (!listing.ok()) {
        result.errors.append(listing.error().message);
        finish();
        co_return result;
    }
    // The listed batches as they are stored now, not as the list read them: an edit, a save or a
    // deletion since then must not be planned over. The stored text is also what the writes of the
    // plan check, so that a change made while the sync runs is not overwritten either.
    auto stored = co_await m_db.query(QStringLiteral("SELECT id, updated_at, deleted_at FROM roast_sessions"));
    if (!self)
        co_return result;
    if (!stored.ok()) {
        result.errors.append(stored.error().message);
        finish();
        co_return result;
    }
    QSet<QString> stored_ids;
    QHash<QString, QString> stored_at;  // batches not deleted here: their stored updated_at
    // Every stored id goes into stored_ids, deleted or not; only rows without deleted_at get a
    // stored_at entry.
    for (const Json &row : stored.value()) {
        const QString id = row_text(row, "id").value_or(QString());
        stored_ids.insert(id);
        if (!row_text(row, "deleted_at"))
            stored_at.insert(id, row_text(row, "updated_at").value_or(QString()));
    }
    std::vector<LocalBatchStamp> local;
    local.reserve(static_cast<std::size_t>(sessions.size()));
    // Only the caller's sessions that are still stored and not deleted count as local, each with
    // its stored updated_at.
    for (const RoastSession &session : sessions)
        if (const auto at = stored_at.constFind(session.id); at != stored_at.cend())
            local.push_back({session.id, *at});
    const BatchSyncPlan plan = plan_batch_sync(stamps_of(listing.value()), local, stored_ids);

    m_progress_done = 0;
    // The total leaves revived batches out, although push_as steps progress for them. The clamp in
    // step_progress keeps done at the total.
    m_progress_total =
        static_cast<int>(plan.pushNew.size() + plan.pushChanged.size() + plan.pull.size() + plan.update.size());
    if (m_progress_total > 0)
        Q_EMIT progress(0, m_progress_total);

    // Pushes: a batch only here and a batch changed here alike; a failure of either is an error.
    const QStringList to_push = plan.pushNew + plan.pushChanged + plan.revive;
    if (!to_push.isEmpty()) {
        BatchPushResult pushed;
        if (auto_sync()) {
            // Revived ids stay in m_reviving only for this push, so send_chunk clears the
            // service's deleted_at for those alone.
            for (const QString &id : plan.revive)
                m_reviving.insert(id);
            pushed = co_await push_as(acc.userId, to_push, true);
            if (!self)
                co_return result;
            for (const QString &id : plan.revive)
                m_reviving.remove(id);
        } else {
            pushed.skipped = to_push;
            step_progress(static_cast<int>(to_push.size()));
        }
        for (const QString &id : to_push) {
            if (const auto failed = pushed.failed.constFind(id); failed != pushed.failed.cend())
                result.errors.append(failure("Push", id, *failed));
            else
                ++result.pushed;
        }
        Q_EMIT pushFinished(to_push);
    }

    // Remote deletions in deletedRemotely are only counted. deleteHere rows are marked deleted
    // with the plan's instant through stored_instant, and pending_sync is cleared because the
    // service already has the deletion.
    result.deleted += static_cast<int>(plan.deletedRemotely.size());
    if (!plan.deleteHere.isEmpty()) {
        Json statements = Json::array();
        for (auto it = plan.deleteHere.cbegin(); it != plan.deleteHere.cend(); ++it)
            statements.push_back(LibraryDatabase::statement(
                QStringLiteral("UPDATE roast_sessions SET deleted_at = ?1, pending_sync = 0 WHERE id = ?2"),
                Json::array({stored_instant(it.value()).toStdString(), it.key().toStdString()})));
        auto marked = co_await m_db.execute_batch(std::move(statements));
        if (!self)
            co_return result;
        if (!marked.ok())
            qWarning().noquote() << "[batch-sync] marking remotely deleted batches failed:" << marked.error().message;
        result.deleted += static_cast<int>(plan.deleteHere.size());
    }
    result.synced += static_cast<int>(plan.synced.size());

    QHash<QString, RoastSession> taken;  // pulled or updated: the service's record
    // Fills taken with the service's record of each batch stored from a pull or update; an update
    // whose write failed is also included.
    co_await fetch_and_store(plan.pull, plan.update, stored_at, result, taken);
    if (!self)
        co_return result;

    QList<RoastSession> merged;
    merged.reserve(sessions.size() + static_cast<qsizetype>(plan.pull.size()));
    // Keeps the caller's order. It drops batches deleted by the plan or no longer alive here, uses
    // the service's record where one was taken, then appends the pulled batches.
    for (const RoastSession &session : sessions) {
        if (plan.deleteHere.contains(session.id) || !stored_at.contains(session.id))
            continue;
        merged.append(taken.contains(session.id) ? taken.value(session.id) : session);
    }
    for (const QString &id : plan.pull)
        if (taken.contains(id))
            merged.append(taken.value(id));
    result.sessions = std::move(merged);
    finish();
    co_return result;
}

// Pulls and updates share chunks, pulls first; pulling tells which kind each id is. Results and
// errors go into result, and stored service records into merged.
QCoro::Task<void> BatchSync::fetch_and_store(const QStringList &pull, const QStringList &update,
                                             const QHash<QString, QString> &planned, BatchSyncResult &result,
                                             QHash<QString, RoastSession> &merged)
{
    QPointer self(this);
    const QSet<QString> pulling(pull.cbegin(), pull.cend());
    const QStringList ids = pull + update;
    for (qsizetype start = 0; start < ids.size(); start += fetch_batches_per_request) {
        const QStringList chunk = ids.mid(start, fetch_batches_per_request);
        // The three requests at once; the children in a total order (their ids last), so that no row can
        // move between pages.
        auto rows_task = m_remote.select_all(QStringLiteral("roast_sessions"), rows_query(chunk));
        auto events_task = m_remote.select_all(QStringLiteral("roast_events"),
                                               children_query(chunk, "id,session_id,event_type,time,bt,et,auto",
                                                              "session_id.asc,time.asc,id.asc"));
        auto phases_task = m_remote.select_all(
            QStringLiteral("roast_phases"),
            children_query(chunk, "id,session_id,phase,start_time,end_time,duration,percentage",
                           "session_id.asc,start_time.asc,id.asc"));
        auto rows = co_await std::move(rows_task);
        auto events = co_await std::move(events_task);
        auto phases = co_await std::move(phases_task);
        if (!self)
            co_return;

        QHash<QString, QJsonObject> rows_by_id;
        // A failed rows read leaves rows_by_id empty, so every id of the chunk fails below with
        // that error.
        if (rows.ok())
            for (const QJsonValue &row : rows.value())
                rows_by_id.insert(row.toObject().value(QLatin1String("id")).toString(), row.toObject());
        const auto events_by = events.ok() ? group_remote(events.value()) : QHash<QString, QJsonArray>();
        const auto phases_by = phases.ok() ? group_remote(phases.value()) : QHash<QString, QJsonArray>();
        // One children error for the whole chunk, with events checked first; it is empty when both
        // reads worked.
        const QString children_error = !events.ok() ? events.error().message
                                       : !phases.ok() ? phases.error().message
                                                      : QString();

        for (const QString &id : chunk) {
            const bool is_pull = pulling.contains(id);
            const auto row = rows_by_id.constFind(id);
            // A batch missing from the answer fails as Pull or Update; only updates are also
            // logged.
            if (row == rows_by_id.cend()) {
                const QString message = rows.ok() ? QStringLiteral("No batch %1 on the service").arg(id)
                                                  : rows.error().message;
                if (!is_pull)
                    qWarning().noquote() << "[batch-sync] fullSync UPDATE failed for" << id + QLatin1Char(':') << message;
                result.errors.append(failure(is_pull ? "Pull" : "Update", id, message));
                continue;
            }
            const QString now = remote_instant_now();
            if (is_pull) {
                // A batch without its events and phases would stay incomplete here for good (the
                // instants would then match): it is pulled whole or not at all, and tried again next time.
                if (!children_error.isEmpty()) {
                    result.errors.append(failure("Pull", id, children_error));
                    continue;
                }
                // The pulled row, events and phases are written as one statement batch.
                auto written = co_await m_db.execute_batch(
                    pulled_batch_statements(*row, events_by.value(id), phases_by.value(id), now));
                if (!self)
                    co_return;
                if (!written.ok()) {
                    result.errors.append(failure("Pull", id, written.error().message));
                    continue;
                }
                ++result.pulled;
                merged.insert(id, session_from_remote(*row));
                continue;
            }
            // Children that could not be read leave the local ones as they are.
            std::optional<RemoteChildren> children;
            if (children_error.isEmpty())
                children = RemoteChildren{events_by.value(id), phases_by.value(id)};
            else
                qWarning().noquote() << "[batch-sync] fullSync kept the local events and phases of" << id
                                     << "(taken again next time):" << children_error;
            auto written = co_await m_db.execute_batch(updated_batch_statements(*row, children, planned.value(id), now));
            if (!self)
                co_return;
            if (!written.ok()) {
                // Even a failed write puts the service's record into merged.
                merged.insert(id, session_from_remote(*row));
                qWarning().noquote() << "[batch-sync] fullSync UPDATE failed for" << id + QLatin1Char(':')
                                     << written.error().message;
                result.errors.append(failure("Update", id, written.error().message));
                continue;
            }
            // The row's update comes last; it changed nothing when the batch was edited, saved,
            // recovered or deleted here since the plan. That change is newer than the service's copy:
            // it stays, and goes up with the next push.
            const Json &answers = written.value();
            // A missing or non-array answer is treated like zero rows affected. The batch is
            // marked pending so its local change goes up later. Since nothing goes into merged,
            // the caller's session stays in the returned list.
            if (!answers.is_array() || answers.empty() || answers.back().value("rowsAffected", 0) == 0) {
                qInfo().noquote() << "[batch-sync] batch" << id << "changed here during the sync; left for the next push";
                auto marked = co_await m_db.execute(
                    QStringLiteral("UPDATE roast_sessions SET pending_sync = 1 WHERE id = ?1 AND deleted_at IS NULL"),
                    id_params(id));
                if (!self)
                    co_return;
                if (!marked.ok())
                    qWarning().noquote() << "[batch-sync] marking pending failed:" << marked.error().message;
                continue;
            }
            merged.insert(id, session_from_remote(*row));
            ++result.updated;
        }
        // Progress advances by the chunk size, whether each id worked or not.
        step_progress(static_cast<int>(chunk.size()));
    }
}

QCoro::Task<void> BatchSync::pushDeletion(QString id, QString deleted_at)
{
    QPointer self(this);
    const Account acc = co_await account();
    if (!self)
        co_return;
    if (acc.userId.isEmpty())
        co_return;  // signed out: the next full sync finds the batch on the service and leaves it
    if (acc.refusal) {
        qWarning().noquote() << "[batch-sync] soft-delete push failed:" << *acc.refusal;
        co_return;
    }
    // Marked before it is sent and cleared only once the service confirmed it: a failure, or the
    // application closing meanwhile, leaves it to go again with the pending pushes or the next sync.
    co_await mark_deletion_pending(id, deleted_at, true);
    if (!self)
        co_return;
    co_await send_deletion(id, deleted_at);
}

QCoro::Task<void> BatchSync::mark_deletion_pending(QString id, QString deleted_at, bool pending)
{
    QPointer self(this);
    // Only while the row still carries this deletion: a batch brought back meanwhile is left alone.
    Json params = Json::array();
    params.push_back(pending ? 1 : 0);
    params.push_back(id.toStdString());
    params.push_back(deleted_at.toStdString());
    // The deleted_at condition makes a row whose deletion was undone or replaced match nothing.
    auto marked = co_await m_db.execute(
        QStringLiteral("UPDATE roast_sessions SET pending_sync = ?1 WHERE id = ?2 AND deleted_at = ?3"), std::move(params));
    if (self && !marked.ok())
        qWarning().noquote() << "[batch-sync] marking a deletion" << (pending ? "pending" : "sent")
                             << "failed:" << marked.error().message;
}

QCoro::Task<void> BatchSync::send_deletion(QString id, QString deleted_at)
{
    QPointer self(this);
    std::vector<RemoteFilter> filters{RemoteFilter::eq(QStringLiteral("id"), id)};
    QJsonObject changes{{QStringLiteral("deleted_at"), deleted_at}, {QStringLiteral("updated_at"), deleted_at}};
    auto updated = co_await m_remote.update(QStringLiteral("roast_sessions"), std::move(filters), std::move(changes));
    if (!self)
        co_return;
    // A failed update leaves pending_sync at 1, so send_pending_deletions picks the deletion up
    // later.
    if (!updated.ok()) {
        qWarning().noquote() << "[batch-sync] soft-delete push failed (sent again later):" << updated.error().message;
        co_return;
    }
    co_await mark_deletion_pending(id, deleted_at, false);
}

QCoro::Task<void> BatchSync::send_pending_deletions(bool account_checked)
{
    QPointer self(this);
    // A deleted batch still marked pending: its deletion (or a push) never got the service's answer.
    auto pending = co_await m_db.query(
        QStringLiteral("SELECT id, deleted_at FROM roast_sessions WHERE deleted_at IS NOT NULL AND pending_sync = 1"));
    if (!self)
        co_return;
    if (!pending.ok()) {
        qWarning().noquote() << "[batch-sync] reading the unsent deletions failed:" << pending.error().message;
        co_return;
    }
    if (pending.value().empty())
        co_return;
    // fullSync has already checked the account. Other callers check it here, and a signed-out or
    // refused account leaves the deletions pending.
    if (!account_checked) {
        const Account acc = co_await account();
        if (!self || acc.userId.isEmpty() || acc.refusal)
            co_return;
    }
    // Deletions go one at a time, each finished before the next starts.
    for (const Json &row : pending.value()) {
        co_await send_deletion(row_text(row, "id").value_or(QString()), row_text(row, "deleted_at").value_or(QString()));
        if (!self)
            co_return;
    }
}

}  // namespace quelvane::ui
