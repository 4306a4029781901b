/*
 * Builds and runs the SQL behind the log of local deletions still to be sent to the remote
 * service. record_statement only returns a statement for the caller to put in its own batch, while
 * pending and clear each open a LibraryDatabase on the shared back end and run one query. A
 * failure in either is logged under "[sync]" and does not stop the caller.
 */
#include "data/deletion_log.h"

#include "data/library_database.h"
#include "data/row_fields.h"

#include <QDebug>

namespace quelvane::ui {

Json DeletionLog::record_statement(const QString &table, const QString &id, const QString &deleted_at,
                                   bool only_if_synced)
{
    // The table name is one of three constants chosen by the caller, never outside text; it is
    // still passed as a parameter, and the table's CHECK refuses anything else.
    QString sql = QString::fromLatin1(
        "INSERT INTO sync_deletions (table_name, row_id, deleted_at) SELECT ?1, ?2, ?3 WHERE true");
    // With only_if_synced, the SELECT feeding the INSERT yields no row unless the deleted row
    // still exists with a non-empty synced_at, so the lookup has to run before the local delete in
    // the same batch.
    if (only_if_synced) {
        if (table == QStringLiteral("roasters"))
            sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM roasters WHERE id = ?2 AND synced_at IS NOT NULL AND synced_at <> '')");
        else
            sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM roast_profiles WHERE id = ?2 AND synced_at IS NOT NULL AND synced_at <> '')");
    }
    // Recording the same row twice keeps one entry per table and row, with the later call's
    // deleted_at.
    sql += QStringLiteral(" ON CONFLICT(table_name, row_id) DO UPDATE SET deleted_at = excluded.deleted_at");
    return LibraryDatabase::statement(sql, Json::array({table.toStdString(), id.toStdString(), deleted_at.toStdString()}));
}

QCoro::Task<std::optional<QList<DeletionLog::Entry>>> DeletionLog::pending(QString table)
{
    const LibraryDatabase db(&m_backend);
    const QString sql =
        QString::fromLatin1("SELECT row_id, deleted_at FROM sync_deletions WHERE table_name = ?1 ORDER BY deleted_at");
    Json params = Json::array();
    params.push_back(table.toStdString());
    // Entries come back in the text order of deleted_at, oldest first for times written in one
    // form.
    auto rows = co_await db.query(sql, std::move(params));
    if (!rows.ok()) {
        qWarning().noquote() << "[sync] reading the recorded deletions failed:" << rows.error().message;
        // Nothing, rather than an empty list, so a caller can tell an unreadable log from one with
        // nothing pending.
        co_return std::nullopt;
    }
    QList<Entry> entries;
    for (const Json &row : rows.value())
        entries.append(Entry{row_text(row, "row_id").value_or(QString()), row_text(row, "deleted_at").value_or(QString())});
    co_return entries;
}

QCoro::Task<void> DeletionLog::clear(QString table, QString id)
{
    const LibraryDatabase db(&m_backend);
    const QString sql = QString::fromLatin1("DELETE FROM sync_deletions WHERE table_name = ?1 AND row_id = ?2");
    Json params = Json::array();
    params.push_back(table.toStdString());
    params.push_back(id.toStdString());
    // A failed delete only warns; the entry stays and pending returns it again, so the deletion is
    // sent once more.
    auto cleared = co_await db.execute(sql, std::move(params));
    if (!cleared.ok())
        qWarning().noquote() << "[sync] clearing a sent deletion failed:" << cleared.error().message;
}

}  // namespace quelvane::ui
