#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quelvane::ui {

/// What the remote list says of one batch: its id and instants only (never its curve).
struct RemoteBatchStamp
{
    QString id;
    QString updatedAt;
    std::optional<QString> deletedAt;
};

/// A batch the list shows (not deleted here) with the instant of its last local change.
struct LocalBatchStamp
{
    QString id;
    QString updatedAt;
};

/// What a full batch sync does with each batch, decided before anything is sent or written.
struct BatchSyncPlan
{
    QStringList pushNew;      ///< only here: sent
    QStringList pull;         ///< only on the service: written here
    QStringList update;       ///< on both, the service's copy later: taken here
    QStringList pushChanged;  ///< on both, the local copy later: sent
    QStringList synced;       ///< on both, the same instant (or one that does not read): left alone
    /// On both, deleted on the service: deleted here with the service's instant.
    QHash<QString, QString> deleteHere;
    /// On both, deleted on the service before the last change here (a roast saved into a row another
    /// installation deleted while it was still empty): the later change wins, and it goes up undeleted.
    QStringList revive;
    QStringList deletedRemotely;  ///< only on the service, and deleted there
    /// Only on the service, but a row with the id is here (mostly: deleted here before the deletion was sent).
    QStringList alreadyStored;
};

/// Plans a full batch sync. `local` are the batches the list holds; `stored_ids` every batch id of the
/// local table, deleted or not (a batch deleted here must not come back from the service).
BatchSyncPlan plan_batch_sync(const std::vector<RemoteBatchStamp> &remote, const std::vector<LocalBatchStamp> &local,
                              const QSet<QString> &stored_ids);

}  // namespace quelvane::ui
