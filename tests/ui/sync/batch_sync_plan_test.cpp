#include "sync/batch_sync_plan.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

enum class Outcome { PushNew, Pull, Update, PushChanged, Synced, DeleteHere, Revive, DeletedRemotely, AlreadyStored };

Outcome outcome_of(const BatchSyncPlan &plan, const QString &id)
{
    if (plan.pushNew.contains(id))
        return Outcome::PushNew;
    if (plan.pull.contains(id))
        return Outcome::Pull;
    if (plan.update.contains(id))
        return Outcome::Update;
    if (plan.pushChanged.contains(id))
        return Outcome::PushChanged;
    if (plan.synced.contains(id))
        return Outcome::Synced;
    if (plan.deleteHere.contains(id))
        return Outcome::DeleteHere;
    if (plan.revive.contains(id))
        return Outcome::Revive;
    if (plan.deletedRemotely.contains(id))
        return Outcome::DeletedRemotely;
    EXPECT_TRUE(plan.alreadyStored.contains(id)) << id.toStdString() << " is in no list";
    return Outcome::AlreadyStored;
}

TEST(BatchSyncPlan, SortsEveryBatchByWhereItLivesAndWhichSideChangedLast)
{
    struct Case
    {
        const char *id;
        std::optional<const char *> local_updated;   // listed here with this instant
        std::optional<const char *> remote_updated;  // on the service with this instant
        std::optional<const char *> remote_deleted;
        bool stored_here = false;                     // a row exists here (listed or deleted here)
        Outcome expected;
    };
    const Case cases[] = {
        {"local-only", "2025-03-01T09:30:00Z", {}, {}, true, Outcome::PushNew},
        {"remote-only", {}, "2025-03-01T09:30:00Z", {}, false, Outcome::Pull},
        {"remote-only-deleted", {}, "2025-03-01T09:30:00Z", "2025-03-02T10:00:00Z", false, Outcome::DeletedRemotely},
        // Deleted here while signed out: the service still has it, and it must not come back.
        {"deleted-here", {}, "2025-03-01T09:30:00Z", {}, true, Outcome::AlreadyStored},
        {"deleted-there", "2025-03-01T09:30:00Z", "2025-03-02T10:00:00Z", "2025-03-02T10:00:00Z", true,
         Outcome::DeleteHere},
        // An empty placeholder deleted elsewhere, then the roast saved into it here: the roast stays.
        {"saved-after-deletion-there", "2025-03-02T10:05:00Z", "2025-03-02T10:00:00Z", "2025-03-02T10:00:00Z", true,
         Outcome::Revive},
        // One second later on the service, written in SQLite's own form here.
        {"remote-later", "2025-03-01 09:30:00", "2025-03-01T09:30:01+00:00", {}, true, Outcome::Update},
        {"local-later", "2025-03-01T09:30:00.500Z", "2025-03-01T09:30:00.499Z", {}, true, Outcome::PushChanged},
        // The same instant in three forms: as text they differ, as instants they are equal.
        {"equal-forms", "2025-03-01 09:30:00", "2025-03-01T09:30:00.000+00:00", {}, true, Outcome::Synced},
        {"equal-offset", "2025-03-01T18:30:00+09:00", "2025-03-01T09:30:00Z", {}, true, Outcome::Synced},
        // As text the service's "…T18:00…" sorts after "…T10:00…"; as an instant (09:00 UTC) it is earlier.
        {"offset-earlier", "2025-03-01T10:00:00Z", "2025-03-01T18:00:00+09:00", {}, true, Outcome::PushChanged},
        {"unreadable", "yesterday", "2025-03-01T09:30:00Z", {}, true, Outcome::Synced},
    };
    std::vector<RemoteBatchStamp> remote;
    std::vector<LocalBatchStamp> local;
    QSet<QString> stored;
    for (const Case &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        if (c.local_updated)
            local.push_back({id, QString::fromLatin1(*c.local_updated)});
        if (c.remote_updated)
            remote.push_back({id, QString::fromLatin1(*c.remote_updated),
                              c.remote_deleted ? std::optional(QString::fromLatin1(*c.remote_deleted)) : std::nullopt});
        if (c.stored_here)
            stored.insert(id);
    }
    const BatchSyncPlan plan = plan_batch_sync(remote, local, stored);
    for (const Case &c : cases)
        EXPECT_EQ(outcome_of(plan, QString::fromLatin1(c.id)), c.expected) << c.id;
    EXPECT_EQ(plan.deleteHere.value(QStringLiteral("deleted-there")), QStringLiteral("2025-03-02T10:00:00Z"));
}

}  // namespace
}  // namespace quelvane::ui
