/*
 * Sorts every batch of a full sync into one bucket of the plan. Each local batch is matched to the
 * service's row by id, and its bucket is chosen from the deletion mark and the parsed update
 * instants. Remote rows that no local batch matched are then split by deletion and by whether the
 * id is stored here.
 */
#include "sync/batch_sync_plan.h"

#include "services/remote_table_client.h"

namespace quelvane::ui {

BatchSyncPlan plan_batch_sync(const std::vector<RemoteBatchStamp> &remote, const std::vector<LocalBatchStamp> &local,
                              const QSet<QString> &stored_ids)
{
    BatchSyncPlan plan;
    // These are pointers into `remote`, which stays unchanged for the call; if an id appears
    // twice, the later row replaces the earlier.
    QHash<QString, const RemoteBatchStamp *> by_id;
    by_id.reserve(static_cast<qsizetype>(remote.size()));
    for (const RemoteBatchStamp &row : remote)
        by_id.insert(row.id, &row);

    QSet<QString> listed;
    listed.reserve(static_cast<qsizetype>(local.size()));
    for (const LocalBatchStamp &batch : local) {
        listed.insert(batch.id);
        const auto found = by_id.constFind(batch.id);
        if (found == by_id.constEnd()) {
            plan.pushNew.append(batch.id);
            continue;
        }
        const RemoteBatchStamp &row = **found;
        // Instants, never texts: the service and older local rows write the same instant in other forms.
        const auto remote_at = parse_instant(row.updatedAt);
        const auto local_at = parse_instant(batch.updatedAt);
        if (row.deletedAt) {
            const auto deleted_at = parse_instant(*row.deletedAt);
            // A batch is revived only when both instants read and the local change is strictly
            // later; an equal or unreadable instant deletes it here.
            if (deleted_at && local_at && *local_at > *deleted_at)
                plan.revive.append(batch.id);
            else
                plan.deleteHere.insert(batch.id, *row.deletedAt);
            continue;
        }
        // Example: remote 10:05, local 10:00 goes to update, and the reverse goes to pushChanged;
        // a tie or an unreadable instant counts as synced.
        if (remote_at && local_at && *remote_at > *local_at)
            plan.update.append(batch.id);
        else if (remote_at && local_at && *local_at > *remote_at)
            plan.pushChanged.append(batch.id);
        else
            plan.synced.append(batch.id);
    }

    for (const RemoteBatchStamp &row : remote) {
        if (listed.contains(row.id))
            continue;
        if (row.deletedAt)
            plan.deletedRemotely.append(row.id);
        else if (stored_ids.contains(row.id))
            plan.alreadyStored.append(row.id);
        else
            plan.pull.append(row.id);
    }
    return plan;
}

}  // namespace quelvane::ui
