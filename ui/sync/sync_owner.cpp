/*
 * Records and reads the one account that owns the local library, kept as a single row with id 1 in
 * the `sync_owner` table and reached through a `LibraryDatabase` made on the shared back end for
 * each call. `claim` inserts only when that row is absent and then asks `owner`, so its answer
 * depends on who holds the row afterwards, not on whether this insert wrote anything.
 */
#include "sync/sync_owner.h"

#include "data/library_database.h"

#include <QDateTime>
#include <QDebug>

namespace quelvane::ui {

SyncOwner::SyncOwner(BackendClient &backend) : m_backend(backend) {}

QCoro::Task<bool> SyncOwner::claim(QString user_id)
{
    // An empty id is never recorded, so a signed-out state cannot become the owner.
    if (user_id.isEmpty())
        co_return false;
    const LibraryDatabase db(&m_backend);
    // Claiming and reading back are two statements; a second claim that slips in between cannot
    // replace the first owner, because the insert leaves an existing row alone.
    const QString sql = QString::fromLatin1(
        "INSERT INTO sync_owner (id, user_id, claimed_at) VALUES (1, ?1, ?2) ON CONFLICT(id) DO NOTHING");
    Json params = Json::array();
    params.push_back(user_id.toStdString());
    params.push_back(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString());
    auto claimed = co_await db.execute(sql, std::move(params));
    if (!claimed.ok()) {
        qWarning().noquote() << "[sync-owner] claim failed:" << claimed.error().message;
        co_return false;
    }
    // The read-back decides: when another account already held the row, the insert changed nothing
    // and the ids differ. A failed read gives an empty id, so the claim answers false.
    const QString current = co_await owner();
    co_return !current.isEmpty() && current == user_id;
}

QCoro::Task<QString> SyncOwner::owner()
{
    const LibraryDatabase db(&m_backend);
    const QString sql = QString::fromLatin1("SELECT user_id FROM sync_owner WHERE id = 1");
    auto rows = co_await db.query(sql);
    if (!rows.ok()) {
        qWarning().noquote() << "[sync-owner] owner read failed:" << rows.error().message;
        co_return QString();
    }
    const Json &found = rows.value();
    // A failed shape check (not an array, no row, or a `user_id` that is not text) reads as no
    // owner, the same as an empty table.
    if (!found.is_array() || found.empty() || !found[0]["user_id"].is_string())
        co_return QString();
    co_return QString::fromStdString(found[0]["user_id"].get<std::string>());
}

}  // namespace quelvane::ui
