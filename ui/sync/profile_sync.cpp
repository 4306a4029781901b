/*
 * Runs the profile list's full sync between the remote tables and the local library database, and
 * also handles single remote deletions and the roastery's product list. syncProfiles keeps a fixed
 * order: it sends recorded deletions, reads the account's remote profiles and triggers, then reads
 * the local ones. Next, plan_profile_sync sorts every id into push, pull, update, remove or keep.
 * Each push goes through one remote function call, all local changes are written in one statement
 * batch, and the store then reloads. m_syncing stops a second sync from overlapping the first, and
 * every await is followed by a check that this object still exists.
 */
#include "sync/profile_sync.h"

#include "data/library_database.h"
#include "data/row_fields.h"
#include "services/remote_table_client.h"
#include "services/translator.h"
#include "stores/profile_store.h"
#include "sync/sync_rows.h"

#include <QDebug>
#include <QHash>
#include <QPointer>

namespace quelvane::ui {
namespace {

const QString profiles_table = QStringLiteral("roast_profiles");
const QString triggers_table = QStringLiteral("profile_triggers");
const QString log_prefix = QStringLiteral("[profile-sync]");
const QString push_function = QStringLiteral("push_profiles");
const QString roastery_table = QStringLiteral("roastery_user");
const QString products_table = QStringLiteral("product_master");
const QString select_profiles = QStringLiteral("SELECT * FROM roast_profiles");
const QString select_triggers = QStringLiteral("SELECT * FROM profile_triggers ORDER BY profile_id, display_order ASC");

/// Writes a pulled profile. References to a bean, roaster or batch this library does not hold are
/// left empty rather than failing the whole pull on the foreign key.
QString upsert_sql()
{
    // Each bean, roaster and roast-session reference goes through a scalar subquery, which yields
    // NULL when no local row has that id. For example, a pulled profile that names bean b7, which
    // this library lacks, is stored with bean_id NULL. The placeholders ?1 to ?29 must follow the
    // order of profile_write_columns and of the parameters from profile_remote_to_params. A
    // conflict on id rewrites every other column.
    return QString::fromLatin1(
        "INSERT INTO roast_profiles (%1) VALUES (?1, ?2, ?3, (SELECT id FROM beans WHERE id = ?4), "
        "(SELECT id FROM roasters WHERE id = ?5), ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, "
        "(SELECT id FROM roast_sessions WHERE id = ?20), ?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, description = excluded.description, "
        "bean_id = excluded.bean_id, roaster_id = excluded.roaster_id, is_ai_generated = excluded.is_ai_generated, "
        "target_roast_level = excluded.target_roast_level, charge_temp = excluded.charge_temp, "
        "turning_point_temp = excluded.turning_point_temp, first_crack_temp = excluded.first_crack_temp, "
        "drop_temp = excluded.drop_temp, total_time = excluded.total_time, "
        "drying_phase_end = excluded.drying_phase_end, mailard_phase_end = excluded.mailard_phase_end, "
        "development_time = excluded.development_time, start_weight = excluded.start_weight, "
        "expected_weight_loss = excluded.expected_weight_loss, end_weight = excluded.end_weight, "
        "use_rpm = excluded.use_rpm, reference_roast_id = excluded.reference_roast_id, "
        "is_favorite = excluded.is_favorite, product_id = excluded.product_id, product_name = excluded.product_name, "
        "curve_points_json = excluded.curve_points_json, setpoints_json = excluded.setpoints_json, "
        "events_json = excluded.events_json, created_at = excluded.created_at, updated_at = excluded.updated_at, "
        "synced_at = excluded.synced_at")
        .arg(QLatin1String(profile_write_columns));
}

Json params_of(std::initializer_list<QString> values)
{
    // Each text becomes a JSON string in order, so params_of({a, b, c}) binds a, b and c to ?1, ?2
    // and ?3.
    Json params = Json::array();
    for (const QString &value : values)
        params.push_back(value.toStdString());
    return params;
}

struct PushOutcome
{
    bool ok = false;
    QString updated_at;  // as the server keeps it, in the one local form
    QString message;
};

}  // namespace

QString Product::label() const
{
    // For example, the name Espresso with code E1 gives "Espresso (E1)"; an empty code gives just
    // the name.
    return code.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, code);
}

ProfileSync::ProfileSync(SyncServices services, ProfileStore &profiles, QObject *parent)
    : QObject(parent), m_services(services), m_profiles(profiles), m_deletions(services.backend)
{
}

void ProfileSync::followStore()
{
    connect(&m_profiles, &ProfileStore::profileDeleted, this,
            [this](const QString &id) { QCoro::connect(sendDeletion(id), this, [] {}); });
}

void ProfileSync::set_syncing(bool syncing)
{
    // The signal fires only on a real change, so listeners never see the same state twice in a
    // row.
    if (m_syncing == syncing)
        return;
    m_syncing = syncing;
    Q_EMIT syncingChanged(syncing);
}

QCoro::Task<void> ProfileSync::sendDeletion(QString id)
{
    QPointer self(this);
    const SyncAccount account = co_await sync_account(m_services, log_prefix);
    if (!self || !account.ok())
        co_return;
    std::vector<RemoteFilter> filters{RemoteFilter::eq(QStringLiteral("id"), id),
                                      RemoteFilter::eq(QStringLiteral("user_id"), account.user_id)};
    const auto removed = co_await m_services.tables.remove(profiles_table, std::move(filters));
    if (!self)
        co_return;
    if (!removed.ok()) {
        qWarning().noquote() << "[useProfiles] Supabase delete failed (will retry on next sync):" << removed.error().message;
        co_return;
    }
    co_await m_deletions.clear(profiles_table, id);
}

QCoro::Task<SyncResult> ProfileSync::syncProfiles()
{
    SyncResult result;
    // When a sync is already running, this call returns at once with zero counts and no error.
    if (m_syncing)
        co_return result;
    const Translator &tr = m_services.translator;
    QPointer self(this);
    set_syncing(true);
    // Clears the syncing flag on every path where the object survives; the paths that return
    // because the object is gone skip it, as there is nothing left to update.
    const auto finish = [&] {
        if (self)
            self->set_syncing(false);
    };

    const SyncAccount account = co_await sync_account(m_services, log_prefix);
    if (!self)
        co_return result;
    if (!account.ok()) {
        result.errors.append(account.refusal);
        finish();
        co_return result;
    }

    // 1. Deletions made here go first; those the server did not confirm keep their ids out of the pull.
    const auto recorded = co_await m_deletions.pending(profiles_table);
    if (!self)
        co_return result;
    // When the deletion log cannot be read, the sync stops, because the plan would not know which
    // unconfirmed deletions to keep out of the pull.
    if (!recorded) {
        result.errors.append(tr.t(QStringLiteral("sync:genericError")));
        finish();
        co_return result;
    }
    QSet<QString> deleted_here;
    // Deletions are sent one at a time. A confirmed one is cleared from the log; an unconfirmed
    // one stays recorded, and its id reaches the plan through deleted_here.
    for (const DeletionLog::Entry &entry : *recorded) {
        std::vector<RemoteFilter> filters{RemoteFilter::eq(QStringLiteral("id"), entry.id),
                                          RemoteFilter::eq(QStringLiteral("user_id"), account.user_id)};
        const auto removed = co_await m_services.tables.remove(profiles_table, std::move(filters));
        if (!self)
            co_return result;
        if (removed.ok()) {
            co_await m_deletions.clear(profiles_table, entry.id);
        } else {
            qWarning().noquote() << "[profile-sync] sending a deletion failed:" << removed.error().message;
            deleted_here.insert(entry.id);
        }
    }

    // 2. The account's complete lists of profiles and triggers.
    RemoteQuery profile_query;
    profile_query.filters.push_back(RemoteFilter::eq(QStringLiteral("user_id"), account.user_id));
    const auto remote = co_await m_services.tables.select_all(profiles_table, std::move(profile_query));
    if (!self)
        co_return result;
    if (!remote.ok()) {
        result.errors.append(tr.t(QStringLiteral("sync:serverQueryFailed"), {{QStringLiteral("message"), remote.error().message}}));
        finish();
        co_return result;
    }
    RemoteQuery trigger_query;
    trigger_query.filters.push_back(RemoteFilter::eq(QStringLiteral("user_id"), account.user_id));
    const auto remote_triggers = co_await m_services.tables.select_all(triggers_table, std::move(trigger_query));
    if (!self)
        co_return result;
    if (!remote_triggers.ok()) {
        result.errors.append(
            tr.t(QStringLiteral("sync:serverQueryFailed"), {{QStringLiteral("message"), remote_triggers.error().message}}));
        finish();
        co_return result;
    }
    QHash<QString, QJsonObject> remote_by_id;
    for (const QJsonValue &value : remote.value())
        remote_by_id.insert(value.toObject().value(QStringLiteral("id")).toString(), value.toObject());
    QHash<QString, QJsonArray> remote_triggers_of;
    for (const QJsonValue &value : remote_triggers.value()) {
        const QJsonObject row = value.toObject();
        // Triggers are grouped by their profile id, in the order the server returned them.
        remote_triggers_of[row.value(QStringLiteral("profile_id")).toString()].append(row);
    }

    // 3. The library as it is now; without it nothing can be compared, so nothing is done.
    const LibraryDatabase db(&m_services.backend);
    const auto local = co_await db.query(select_profiles);
    if (!self)
        co_return result;
    if (!local.ok()) {
        result.errors.append(local.error().message);
        finish();
        co_return result;
    }
    const auto local_triggers = co_await db.query(select_triggers);
    if (!self)
        co_return result;
    if (!local_triggers.ok()) {
        result.errors.append(local_triggers.error().message);
        finish();
        co_return result;
    }
    QHash<QString, Json> local_by_id;
    for (const Json &row : local.value())
        local_by_id.insert(row_text(row, "id").value_or(QString()), row);
    QHash<QString, Json> local_triggers_of;
    for (const Json &row : local_triggers.value()) {
        Json &list = local_triggers_of[row_text(row, "profile_id").value_or(QString())];
        // A missing key yields a null Json, so the list is made an array before the first append.
        if (list.is_null())
            list = Json::array();
        list.push_back(row);
    }

    // Everything below acts only on the plan's push, pull, update, remove and keep lists, not on
    // the raw rows.
    const ProfileSyncPlan plan = plan_profile_sync(local.value(), remote.value(), deleted_here);

    // 4. Pushes: the profile and its triggers in one call the server applies whole or not at all.
    QHash<QString, QString> pushed_updated_at;
    for (const QString &id : plan.push) {
        const Json &row = local_by_id[id];
        const QString name = row_text(row, "name").value_or(id);
        // This is checked for each profile, so turning pushes off during a sync takes effect from
        // the next profile on.
        if (!auto_sync_enabled(m_services)) {
            ++result.pushed;  // pushes are off: nothing sent, and the profile stays unsynced
            continue;
        }
        QJsonArray triggers;
        for (const Json &trigger : local_triggers_of.value(id, Json::array()))
            triggers.append(trigger_row_to_remote(trigger));
        const QJsonObject item{{QStringLiteral("profile"), profile_row_to_remote(row, account.user_id)},
                               {QStringLiteral("triggers"), triggers}};
        QJsonObject arguments{{QStringLiteral("p_items"), QJsonArray{item}}};
        const auto answer = co_await m_services.tables.rpc(push_function, std::move(arguments));
        if (!self)
            co_return result;
        // A push counts as done only when the answer is an array whose first row carries the
        // pushed id. Any other answer is reported with the generic message, and that profile gets
        // no synced mark.
        const QJsonObject first = answer.ok() ? answer.value().toArray().at(0).toObject() : QJsonObject();
        if (!answer.ok() || first.value(QStringLiteral("id")).toString() != id) {
            const QString message = answer.ok() ? tr.t(QStringLiteral("sync:genericError")) : answer.error().message;
            result.errors.append(tr.t(QStringLiteral("sync:pushFailed"), {{QStringLiteral("name"), name}, {QStringLiteral("message"), message}}));
            continue;
        }
        ++result.pushed;
        const QString updated = first.value(QStringLiteral("updated_at")).toString();
        // Storing the server's canonicalised updated_at makes the local and remote instants equal,
        // so the next plan finds no change on either side. When the server sends none, the local
        // instant is kept.
        pushed_updated_at.insert(id, updated.isEmpty() ? row_text(row, "updated_at").value_or(QString())
                                                       : canonical_instant(updated));
    }

    // 5. One batch for every local change: removals, pulled and updated profiles with their
    //    triggers replaced, and the synced marks.
    const QString now = remote_instant_now();
    Json statements = Json::array();
    for (const QString &id : plan.remove) {
        // Triggers are deleted before their profile, so no trigger row is left behind for a
        // removed profile.
        statements.push_back(LibraryDatabase::statement(QString::fromLatin1("DELETE FROM profile_triggers WHERE profile_id = ?1"), id_params(id)));
        statements.push_back(LibraryDatabase::statement(QString::fromLatin1("DELETE FROM roast_profiles WHERE id = ?1"), id_params(id)));
    }
    const QString write_sql = upsert_sql();
    for (const QStringList *taken : {&plan.pull, &plan.update}) {
        for (const QString &id : *taken) {
            // Pulled and updated profiles are written the same way: the upsert, then the local
            // triggers deleted and the server's inserted. The triggers therefore end up exactly as
            // the server holds them.
            statements.push_back(LibraryDatabase::statement(write_sql, profile_remote_to_params(remote_by_id.value(id))));
            statements.push_back(LibraryDatabase::statement(QString::fromLatin1("DELETE FROM profile_triggers WHERE profile_id = ?1"), id_params(id)));
            for (const QJsonValue &trigger : remote_triggers_of.value(id))
                statements.push_back(LibraryDatabase::statement(QString::fromLatin1(trigger_insert_sql),
                                                                trigger_remote_to_params(trigger.toObject(), id)));
        }
    }
    // Only successful pushes get a synced mark, stamped with the instant taken before the batch
    // was built.
    for (auto it = pushed_updated_at.cbegin(); it != pushed_updated_at.cend(); ++it)
        statements.push_back(LibraryDatabase::statement(
            QString::fromLatin1("UPDATE roast_profiles SET updated_at = ?1, synced_at = ?2 WHERE id = ?3"),
            params_of({it.value(), now, it.key()})));
    // Profiles that match on both sides only have their synced mark renewed.
    for (const QString &id : plan.keep)
        statements.push_back(LibraryDatabase::statement(QString::fromLatin1("UPDATE roast_profiles SET synced_at = ?1 WHERE id = ?2"),
                                                        params_of({now, id})));
    // With an empty plan nothing is written, and every count except pushed stays zero.
    if (!statements.empty()) {
        const auto written = co_await db.execute_batch(std::move(statements));
        if (!self)
            co_return result;
        if (!written.ok()) {
            qWarning().noquote() << "[profile-sync] Failed to save pulled profiles to local DB:" << written.error().message;
            result.errors.append(written.error().message);
        } else {
            // The counts are set only after the batch succeeded, so a failed write reports pushes
            // but no pulls, updates, removals or synced marks.
            result.deleted = static_cast<int>(plan.remove.size());
            result.pulled = static_cast<int>(plan.pull.size());
            result.updated = static_cast<int>(plan.update.size());
            result.synced = static_cast<int>(plan.keep.size());
        }
    }
    // The store rereads the list after every sync that got this far, including one whose write
    // failed.
    co_await m_profiles.loadProfiles();
    finish();
    co_return result;
}

QCoro::Task<QList<Product>> ProfileSync::products()
{
    QList<Product> products;
    QPointer self(this);
    if (!m_services.tables.configured())
        co_return products;
    // Without a signed-in user there is no roastery to look up, so the list is empty.
    const std::optional<QString> user = co_await signed_in_user_id(m_services.auth, log_prefix);
    if (!self || !user)
        co_return products;
    RemoteQuery membership;
    membership.select = QStringLiteral("roastery_id");
    membership.filters = {RemoteFilter::eq(QStringLiteral("user_id"), *user),
                          RemoteFilter::eq(QStringLiteral("is_active"), QStringLiteral("true"))};
    membership.order = QStringLiteral("created_at.asc");
    // Only the earliest active membership, by creation time, is used.
    membership.limit = 1;
    const auto roastery = co_await m_services.tables.select(roastery_table, std::move(membership));
    if (!self)
        co_return products;
    if (!roastery.ok() || roastery.value().isEmpty()) {
        if (!roastery.ok())
            qWarning().noquote() << "[profile-sync] roastery lookup failed:" << roastery.error().message;
        co_return products;
    }
    RemoteQuery catalogue;
    catalogue.select = QStringLiteral("product_id,product_name,product_code");
    // The roastery id from that single membership row scopes the product query, and only products
    // with status ACTIVE are kept.
    catalogue.filters = {
        RemoteFilter::eq(QStringLiteral("roastery_id"),
                         roastery.value().at(0).toObject().value(QStringLiteral("roastery_id")).toString()),
        RemoteFilter::eq(QStringLiteral("status"), QStringLiteral("ACTIVE"))};
    catalogue.order = QStringLiteral("display_order.asc,product_id.asc");
    const auto rows = co_await m_services.tables.select_all(products_table, std::move(catalogue));
    if (!rows.ok()) {
        qWarning().noquote() << "[profile-sync] product catalogue failed:" << rows.error().message;
        co_return products;
    }
    for (const QJsonValue &value : rows.value()) {
        const QJsonObject row = value.toObject();
        products.append(Product{row.value(QStringLiteral("product_id")).toString(),
                                row.value(QStringLiteral("product_name")).toString(),
                                row.value(QStringLiteral("product_code")).toString()});
    }
    co_return products;
}

QString sync_summary(const SyncResult &result, const Translator &translator)
{
    // Only the first error is shown, even when several were collected. With none, the pushed,
    // pulled, updated and deleted counts fill the completion text; the synced count is not shown.
    if (!result.errors.isEmpty())
        return result.errors.first();
    return translator.t(QStringLiteral("sync:complete"), {{QStringLiteral("pushed"), QString::number(result.pushed)},
                                                          {QStringLiteral("pulled"), QString::number(result.pulled)},
                                                          {QStringLiteral("updated"), QString::number(result.updated)},
                                                          {QStringLiteral("deleted"), QString::number(result.deleted)}});
}

}  // namespace quelvane::ui
