#pragma once

#include "lib/json.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace quelvane::ui {

class BackendClient;

/// Local deletions of rows the remote service holds (roasters, user presets, profiles). A deletion is
/// recorded in the same batch as the local delete, sent before the next pull and forgotten once the
/// server confirmed it, so a failed or offline remote delete neither leaves the row on the server nor
/// lets the next pull bring it back.
class DeletionLog
{
public:
    explicit DeletionLog(BackendClient &backend) : m_backend(backend) {}

    /// The statement that records the deletion of `id` from `table`; run it in the batch of the local
    /// delete, before the delete. With `only_if_synced` nothing is recorded for a row the server
    /// never confirmed (its `synced_at` is empty).
    static Json record_statement(const QString &table, const QString &id, const QString &deleted_at, bool only_if_synced);

    struct Entry
    {
        QString id;
        QString deleted_at;
    };
    /// The deletions of one table still to be sent; nothing when they cannot be read.
    QCoro::Task<std::optional<QList<Entry>>> pending(QString table);
    /// The server confirmed the deletion.
    QCoro::Task<void> clear(QString table, QString id);

private:
    BackendClient &m_backend;
};

}  // namespace quelvane::ui
