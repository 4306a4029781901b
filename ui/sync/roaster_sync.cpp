/*
 * Keeps the local roasters table and the account's remote roasters table in step. Single pushes
 * and deletions start from the store's signals once followStore has run. syncRoasters does the
 * full pass. It sends recorded deletions first, then feeds the remote list and the local rows to
 * plan_roaster_sync. It sends that plan's pushes one by one, writes every local change in one
 * batch and reloads the store. On the server a roaster deletion is a deleted_at stamp, while a
 * user preset deletion removes the row. Every coroutine checks a QPointer after each await,
 * because the object may be gone by then.
 */
#include "sync/roaster_sync.h"

#include "data/library_database.h"
#include "data/row_fields.h"
#include "services/remote_table_client.h"
#include "services/translator.h"
#include "stores/roaster_store.h"
#include "sync/sync_rows.h"

#include <QDebug>
#include <QPointer>

namespace quelvane::ui {
namespace {

const QString roasters_table = QStringLiteral("roasters");
const QString presets_table = QStringLiteral("roaster_presets");
const QString log_prefix = QStringLiteral("[roaster-sync]");
const QString id_column = QStringLiteral("id");
const QString select_local = QStringLiteral("SELECT * FROM roasters");

/// Writes a merged roaster: every column but the id, the creation time and which roaster is active
/// (this device's own choice; a new row arrives inactive).
const char *const upsert_sql =
    "INSERT INTO roasters (id, name, manufacturer, model, capacity, heat_source, connection_type, port_name, "
    "baud_rate, ip_address, default_port, wifi_address, wifi_port, use_external_access, external_access_url, "
    "external_port, sampling_interval, wifi_sampling_interval, external_sampling_interval, protocol, register_map, "
    "switch_command_map, control_command_map, preset_id, is_active, created_at, updated_at, synced_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
    "?23, ?24, ?25, ?26, ?27, ?28) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
    "manufacturer = excluded.manufacturer, model = excluded.model, capacity = excluded.capacity, "
    "heat_source = excluded.heat_source, connection_type = excluded.connection_type, port_name = excluded.port_name, "
    "baud_rate = excluded.baud_rate, ip_address = excluded.ip_address, default_port = excluded.default_port, "
    "wifi_address = excluded.wifi_address, wifi_port = excluded.wifi_port, "
    "use_external_access = excluded.use_external_access, external_access_url = excluded.external_access_url, "
    "external_port = excluded.external_port, sampling_interval = excluded.sampling_interval, "
    "wifi_sampling_interval = excluded.wifi_sampling_interval, "
    "external_sampling_interval = excluded.external_sampling_interval, protocol = excluded.protocol, "
    "register_map = excluded.register_map, switch_command_map = excluded.switch_command_map, "
    "control_command_map = excluded.control_command_map, preset_id = excluded.preset_id, "
    "updated_at = excluded.updated_at, synced_at = excluded.synced_at";

// Builds the two positional parameters ?1 and ?2 as a JSON array of strings; both callers pass the
// synced_at instant first and the roaster id second.
Json pair(const QString &a, const QString &b)
{
    return Json::array({a.toStdString(), b.toStdString()});
}

}  // namespace

// The deletion log is given the same backend that the library database is opened on below.
RoasterSync::RoasterSync(SyncServices services, RoasterStore &roasters, QObject *parent)
    : QObject(parent), m_services(services), m_roasters(roasters), m_deletions(services.backend)
{
}

void RoasterSync::followStore()
{
    // Each written roaster is pushed and each deleted one is sent as a remote deletion. The
    // results are dropped, and the empty callbacks are tied to this, so nothing runs on an object
    // that is gone.
    connect(&m_roasters, &RoasterStore::roasterWritten, this,
            [this](const Roaster &roaster) { QCoro::connect(push(roaster), this, [](bool) {}); });
    connect(&m_roasters, &RoasterStore::roasterDeleted, this, [this](const QString &id, const QString &at) {
        QCoro::connect(sendDeletion(id, at), this, [] {});
    });
}

QCoro::Task<bool> RoasterSync::push(Roaster roaster)
{
    // With auto sync off the roaster is not sent and false is returned, as on any failure.
    if (!auto_sync_enabled(m_services))
        co_return false;
    // The object may be destroyed while a request is out, so each resume checks this pointer
    // before touching a member.
    QPointer self(this);
    const SyncAccount account = co_await sync_account(m_services, log_prefix);
    if (!self || !account.ok())
        co_return false;
    // A one-row upsert with conflicts resolved on the id column; roaster_to_remote stamps the row
    // with the account's user id.
    QJsonArray rows{roaster_to_remote(roaster, account.user_id)};
    const auto pushed = co_await m_services.tables.upsert(roasters_table, std::move(rows), id_column);
    if (!self)
        co_return false;
    if (!pushed.ok()) {
        qWarning().noquote() << "[roaster-sync] push failed:" << pushed.error().message;
        co_return false;
    }
    // The server holds the row now: from here on its absence there means it was deleted there.
    const LibraryDatabase db(&m_services.backend);
    const QString sql = QString::fromLatin1("UPDATE roasters SET synced_at = ?1 WHERE id = ?2");
    // A failed stamp is only logged: the server already accepted the row, so true is still
    // returned.
    auto marked = co_await db.execute(sql, pair(remote_instant_now(), roaster.id));
    if (!marked.ok())
        qWarning().noquote() << "[roaster-sync] marking a pushed roaster synced failed:" << marked.error().message;
    co_return true;
}

QCoro::Task<void> RoasterSync::sendDeletion(QString id, QString deleted_at)
{
    QPointer self(this);
    const SyncAccount account = co_await sync_account(m_services, log_prefix);
    if (!self || !account.ok())
        co_return;
    // Filtering on user_id as well as id means only this account's row can be marked.
    std::vector<RemoteFilter> filters{RemoteFilter::eq(QStringLiteral("id"), id),
                                      RemoteFilter::eq(QStringLiteral("user_id"), account.user_id)};
    // The server row stays with deleted_at set, so a full sync reads it as server-deleted rather
    // than as missing.
    QJsonObject changes{{QStringLiteral("deleted_at"), canonical_instant(deleted_at)}};
    const auto marked = co_await m_services.tables.update(roasters_table, std::move(filters), std::move(changes));
    if (!self)
        co_return;
    if (!marked.ok()) {
        qWarning().noquote() << "[roaster-sync] remote delete failed (will retry on next sync):" << marked.error().message;
        co_return;
    }
    // The recorded deletion is forgotten only after the server accepted it; on failure it stays in
    // the log for send_recorded_deletions. Unlike push, this runs whatever the auto sync setting
    // is.
    co_await m_deletions.clear(roasters_table, id);
}

QCoro::Task<void> RoasterSync::send_recorded_deletions(const SyncAccount &account, QSet<QString> &still_pending)
{
    const auto roasters = co_await m_deletions.pending(roasters_table);
    // An unreadable log yields an empty list here, so nothing is sent and still_pending is left as
    // it was.
    for (const DeletionLog::Entry &entry : roasters.value_or(QList<DeletionLog::Entry>{})) {
        std::vector<RemoteFilter> filters{RemoteFilter::eq(QStringLiteral("id"), entry.id),
                                          RemoteFilter::eq(QStringLiteral("user_id"), account.user_id)};
        QJsonObject changes{{QStringLiteral("deleted_at"), canonical_instant(entry.deleted_at)}};
        const auto marked = co_await m_services.tables.update(roasters_table, std::move(filters), std::move(changes));
        if (marked.ok()) {
            co_await m_deletions.clear(roasters_table, entry.id);
        } else {
            qWarning().noquote() << "[roaster-sync] sending a deletion failed:" << marked.error().message;
            // Ids whose deletion failed are handed back, so the plan still treats them as deleted
            // here.
            still_pending.insert(entry.id);
        }
    }
    // User presets have no sync of their own; their deletions ride along with the roasters'.
    const auto presets = co_await m_deletions.pending(presets_table);
    for (const DeletionLog::Entry &entry : presets.value_or(QList<DeletionLog::Entry>{})) {
        std::vector<RemoteFilter> filters{RemoteFilter::eq(QStringLiteral("id"), entry.id),
                                          RemoteFilter::eq(QStringLiteral("user_id"), account.user_id)};
        // Presets are removed outright rather than stamped. A failed preset deletion stays in the
        // log but is not added to still_pending.
        const auto removed = co_await m_services.tables.remove(presets_table, std::move(filters));
        if (removed.ok())
            co_await m_deletions.clear(presets_table, entry.id);
        else
            qWarning().noquote() << "[preset-sync] sending a deletion failed:" << removed.error().message;
    }
}

QCoro::Task<SyncResult> RoasterSync::syncRoasters()
{
    SyncResult result;
    const Translator &tr = m_services.translator;
    QPointer self(this);
    QPointer store(&m_roasters);
    // The store shows syncing from here on. finish clears the flag on every return, and only if
    // the store still exists.
    m_roasters.setSyncing(true);
    const auto finish = [&] {
        if (store)
            store->setSyncing(false);
    };

    const SyncAccount account = co_await sync_account(m_services, log_prefix);
    if (!self) {
        finish();
        co_return result;
    }
    if (!account.ok()) {
        result.errors.append(account.refusal);
        finish();
        co_return result;
    }

    // 1. What was deleted here goes first, so the pull below cannot bring it back.
    QSet<QString> deleted_here;
    const auto recorded = co_await m_deletions.pending(roasters_table);
    // Without a readable log nothing is sent or pulled, and the result carries the generic error.
    if (!self || !recorded) {
        result.errors.append(tr.t(QStringLiteral("sync:genericError")));
        finish();
        co_return result;
    }
    // Only deletions the server refused end up in deleted_here. Those it accepted come back in
    // step 2 as remote rows with deleted_at set.
    co_await send_recorded_deletions(account, deleted_here);
    if (!self) {
        finish();
        co_return result;
    }

    // 2. The account's complete list, deleted rows included (they say which local rows to remove).
    RemoteQuery query;
    query.filters.push_back(RemoteFilter::eq(QStringLiteral("user_id"), account.user_id));
    const auto remote = co_await m_services.tables.select_all(roasters_table, std::move(query));
    if (!self) {
        finish();
        co_return result;
    }
    if (!remote.ok()) {
        result.errors.append(tr.t(QStringLiteral("sync:serverQueryFailed"), {{QStringLiteral("message"), remote.error().message}}));
        finish();
        co_return result;
    }
    QList<Roaster> remote_live;
    QSet<QString> remote_deleted;
    for (const QJsonValue &value : remote.value()) {
        const QJsonObject row = value.toObject();
        const QJsonValue deleted = row.value(QStringLiteral("deleted_at"));
        // A non-empty deleted_at string marks a remote deletion; null, a missing field or an empty
        // string leave the row live. For example, {id: "a", deleted_at: null} goes to remote_live.
        if (deleted.isString() && !deleted.toString().isEmpty())
            remote_deleted.insert(row.value(QStringLiteral("id")).toString());
        else
            remote_live.append(roaster_from_remote(row));
    }

    // 3. The library as it is now. Without it nothing can be compared, so nothing is done.
    const LibraryDatabase db(&m_services.backend);
    const auto rows = co_await db.query(select_local);
    if (!self) {
        finish();
        co_return result;
    }
    if (!rows.ok()) {
        result.errors.append(rows.error().message);
        finish();
        co_return result;
    }
    QList<Roaster> local;
    for (const Json &row : rows.value())
        local.append(roaster_from_row(row, remote_instant_now()));

    // The plan splits the rows into remove, push, pull, update and keep. remove_server_deleted
    // tells which removals the server stamped deleted and which it simply lacks.
    const RoasterSyncPlan plan = plan_roaster_sync(local, remote_live, remote_deleted, deleted_here);
    for (const QString &id : plan.remove)
        qInfo().noquote() << (plan.remove_server_deleted.contains(id) ? "[roaster-sync] server-deleted, removing local:"
                                                                      : "[roaster-sync] server-missing, removing local:")
                          << id;

    // 4. Pushes, each confirmed by the server before the row counts as synced.
    QStringList confirmed;
    // Each push is its own request. A failure adds a translated error naming the roaster and keeps
    // it out of confirmed, so its synced_at does not move.
    for (const Roaster &roaster : plan.push) {
        if (!auto_sync_enabled(m_services)) {
            ++result.pushed;  // pushes are off: nothing sent, and the row stays unsynced
            continue;
        }
        QJsonArray pushed_rows{roaster_to_remote(roaster, account.user_id)};
        const auto pushed = co_await m_services.tables.upsert(roasters_table, std::move(pushed_rows), id_column);
        if (!self) {
            finish();
            co_return result;
        }
        if (pushed.ok()) {
            ++result.pushed;
            confirmed.append(roaster.id);
        } else {
            result.errors.append(tr.t(QStringLiteral("sync:pushFailed"),
                                      {{QStringLiteral("name"), roaster.name}, {QStringLiteral("message"), pushed.error().message}}));
        }
    }
    // Rows the plan keeps are already in step on both sides, and they get a fresh synced mark too.
    for (const Roaster &roaster : plan.keep)
        confirmed.append(roaster.id);

    // 5. One batch for every local change: removals, pulled and updated rows, synced marks.
    const QString now = remote_instant_now();
    Json statements = Json::array();
    for (const QString &id : plan.remove)
        statements.push_back(LibraryDatabase::statement(QString::fromLatin1("DELETE FROM roasters WHERE id = ?1"), id_params(id)));
    // upsert_sql takes 28 parameters. roaster_params must supply the first 25 (id through
    // is_active), and created_at, updated_at and the batch instant fill ?26, ?27 and ?28.
    const auto write = [&](const Roaster &roaster) {
        Json params = roaster_params(roaster);
        params.push_back(roaster.createdAt.toStdString());
        params.push_back(roaster.updatedAt.toStdString());
        params.push_back(now.toStdString());
        statements.push_back(LibraryDatabase::statement(QString::fromLatin1(upsert_sql), std::move(params)));
    };
    for (const Roaster &roaster : plan.pull)
        write(roaster);
    for (const Roaster &roaster : plan.update)
        write(roaster);
    for (const QString &id : confirmed)
        statements.push_back(LibraryDatabase::statement(QString::fromLatin1("UPDATE roasters SET synced_at = ?1 WHERE id = ?2"),
                                                        pair(now, id)));
    // With nothing to write the batch is skipped, and the deleted, pulled, updated and synced
    // counts stay at zero.
    if (!statements.empty()) {
        const auto written = co_await db.execute_batch(std::move(statements));
        if (!self) {
            finish();
            co_return result;
        }
        // On failure those counts stay at zero while result.pushed keeps what went out in step 4.
        // On success they are the sizes of the plan's lists.
        if (!written.ok()) {
            qWarning().noquote() << "[useRoasters] sync upsert failed:" << written.error().message;
            result.errors.append(written.error().message);
        } else {
            result.deleted = static_cast<int>(plan.remove.size());
            result.pulled = static_cast<int>(plan.pull.size());
            result.updated = static_cast<int>(plan.update.size());
            result.synced = static_cast<int>(plan.keep.size());
        }
    }
    // The store reloads even after a failed batch, so it shows what the database now holds.
    if (store)
        co_await store->loadRoasters();
    finish();
    co_return result;
}

}  // namespace quelvane::ui
