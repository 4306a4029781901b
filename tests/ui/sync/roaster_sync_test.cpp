#include "sync/roaster_sync.h"

#include "stores/roaster_store.h"
#include "sync/sync_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::wait;

class RoasterSyncTest : public test::SyncFixture
{
protected:
    /// A local roaster row written as an older version or another screen would.
    void add_local(const std::string &id, const std::string &name, const std::string &updated_at, bool active = false,
                   const std::string &synced_at = {})
    {
        run("INSERT INTO roasters (id, name, manufacturer, model, capacity, connection_type, protocol, is_active, "
            "created_at, updated_at, synced_at, wifi_address) VALUES ('" + id + "', '" + name + "', 'Acme', 'R5', 5, "
            "'ethernet', 'modbus', " + (active ? "1" : "0") + ", '2026-01-01T00:00:00.000Z', '" + updated_at + "', " +
            (synced_at.empty() ? "NULL" : "'" + synced_at + "'") + ", '10.0.0.9')");
    }
    QJsonObject remote(const QString &id, const QString &name, const QString &updated_at, const QString &user,
                       bool active = true)
    {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("user_id"), user},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("manufacturer"), QStringLiteral("Acme")},
                           {QStringLiteral("model"), QStringLiteral("R5")},
                           {QStringLiteral("capacity"), 5},
                           {QStringLiteral("is_active"), active},
                           {QStringLiteral("use_external_access"), false},
                           {QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00+00:00")},
                           {QStringLiteral("updated_at"), updated_at}};
    }

    RoasterStore roasters{client.get(), translator, clock};
    RoasterSync sync{services, roasters};
};

// Every case of the merge in one library: instants decide (in any of the forms either side writes),
// which roaster is active stays this device's own, and deletions on the server reach this library.
TEST_F(RoasterSyncTest, SyncMergesBothListsByInstantAndKeepsTheActiveRoasterLocal)
{
    sign_in_a();
    // Edited here after the other installation's copy: the local edit must survive.
    add_local("newer-here", "Edited here", "2026-02-01T10:00:00.000Z", true, "2026-01-15T00:00:00.000Z");
    // Edited there later (the remote instant carries an offset): taken, but stays inactive here.
    add_local("newer-there", "Old name", "2026-02-01 10:00:00", false, "2026-01-15T00:00:00.000Z");
    add_local("same", "Same", "2026-02-01T10:00:00.000Z", false, "2026-01-15T00:00:00.000Z");
    add_local("never-synced", "Made offline", "2026-02-01T10:00:00.000Z");
    add_local("gone-there", "Deleted elsewhere", "2026-02-01T10:00:00.000Z", false, "2026-01-15T00:00:00.000Z");
    add_local("marked-there", "Marked deleted", "2026-02-01T10:00:00.000Z", false, "2026-01-15T00:00:00.000Z");

    QJsonObject marked = remote(QStringLiteral("marked-there"), QStringLiteral("Marked deleted"),
                                QStringLiteral("2026-02-01T10:00:00+00:00"), user_a);
    marked.insert(QStringLiteral("deleted_at"), QStringLiteral("2026-02-02T00:00:00+00:00"));
    service.seed(QStringLiteral("roasters"),
                 QJsonArray{remote(QStringLiteral("newer-here"), QStringLiteral("Remote name"),
                                   QStringLiteral("2026-02-01T09:00:00+00:00"), user_a, false),
                            remote(QStringLiteral("newer-there"), QStringLiteral("Renamed there"),
                                   QStringLiteral("2026-02-01T13:00:00+02:00"), user_a, true),
                            remote(QStringLiteral("same"), QStringLiteral("Same remote"),
                                   QStringLiteral("2026-02-01T10:00:00+00:00"), user_a),
                            remote(QStringLiteral("only-there"), QStringLiteral("From the tablet"),
                                   QStringLiteral("2026-02-01T10:00:00+00:00"), user_a, true),
                            marked,
                            remote(QStringLiteral("b-roaster"), QStringLiteral("Not ours"),
                                   QStringLiteral("2026-02-01T10:00:00+00:00"), user_b)});

    const SyncResult result = wait(sync.syncRoasters());
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(result.pushed, 2);   // newer-here, never-synced
    EXPECT_EQ(result.pulled, 1);   // only-there
    EXPECT_EQ(result.updated, 1);  // newer-there: 13:00+02:00 is after 10:00Z
    EXPECT_EQ(result.synced, 1);   // same: the two texts differ, the instants do not
    EXPECT_EQ(result.deleted, 2);

    const Json rows = select("SELECT id, name, is_active, synced_at, updated_at, wifi_address FROM roasters ORDER BY id");
    QHash<QString, Json> local;
    for (const Json &row : rows)
        local.insert(QString::fromStdString(row["id"].get<std::string>()), row);
    EXPECT_EQ(QStringList(local.keys()).size(), 5);
    EXPECT_FALSE(local.contains(QStringLiteral("gone-there")));
    EXPECT_FALSE(local.contains(QStringLiteral("marked-there")));
    EXPECT_EQ(local[QStringLiteral("newer-here")]["name"], "Edited here");
    EXPECT_EQ(local[QStringLiteral("newer-here")]["is_active"], 1);
    EXPECT_EQ(local[QStringLiteral("newer-there")]["name"], "Renamed there");
    EXPECT_EQ(local[QStringLiteral("newer-there")]["is_active"], 0) << "active there, not here";
    EXPECT_EQ(local[QStringLiteral("newer-there")]["updated_at"], "2026-02-01T11:00:00.000Z") << "stored in the one form";
    EXPECT_EQ(local[QStringLiteral("newer-there")]["wifi_address"], "10.0.0.9") << "unset there, kept here";
    EXPECT_EQ(local[QStringLiteral("same")]["name"], "Same");
    EXPECT_EQ(local[QStringLiteral("only-there")]["is_active"], 0) << "a pulled roaster never becomes active here";
    EXPECT_FALSE(local[QStringLiteral("never-synced")]["synced_at"].is_null()) << "the server confirmed it";

    // Pushed rows carry the local edit, never the device's active flag.
    const auto pushed = remote_rows(QStringLiteral("roasters"), user_a);
    EXPECT_EQ(pushed[QStringLiteral("newer-here")][QStringLiteral("name")].toString(), QStringLiteral("Edited here"));
    EXPECT_FALSE(pushed[QStringLiteral("newer-here")][QStringLiteral("is_active")].toBool()) << "left as the server had it";
    EXPECT_TRUE(pushed.contains(QStringLiteral("never-synced")));
    EXPECT_FALSE(remote_rows(QStringLiteral("roasters"), user_b).contains(QStringLiteral("never-synced")));
    EXPECT_EQ(roasters.roasters().size(), 5) << "the store shows the merged list";
}

// A roaster deleted here must stay deleted even when the remote half of the deletion fails: the
// deletion is recorded with the local delete, sent before the next pull, and forgotten only once the
// server took it.
TEST_F(RoasterSyncTest, ADeletedSyncedRoasterDoesNotComeBackAfterAFailedRemoteDelete)
{
    sign_in_a();
    Roaster draft;
    draft.name = QStringLiteral("Shop roaster");
    draft.manufacturer = QStringLiteral("Acme");
    draft.model = QStringLiteral("R5");
    const auto created = wait(roasters.createRoaster(draft));
    ASSERT_TRUE(created.ok());
    const QString id = created.value().id;

    settings.set(Json{{"autoSyncEnabled", false}});
    EXPECT_FALSE(wait(sync.push(created.value())));
    EXPECT_EQ(remote_writes(), 0) << "pushes are off";
    settings.set(Json{{"autoSyncEnabled", true}});
    ASSERT_TRUE(wait(sync.push(created.value())));
    EXPECT_FALSE(select("SELECT synced_at FROM roasters")[0]["synced_at"].is_null());

    const QJsonObject refusal{{QStringLiteral("code"), QStringLiteral("XX000")}, {QStringLiteral("message"), QStringLiteral("down")}};
    service.fail_next({"PATCH", QStringLiteral("roasters")}, 1, 503, refusal);
    ASSERT_TRUE(wait(roasters.deleteRoaster(id)).ok());
    wait(sync.sendDeletion(id, QStringLiteral("2026-03-01T08:30:00.250Z")));
    EXPECT_FALSE(remote_rows(QStringLiteral("roasters"), user_a)[id].contains(QStringLiteral("deleted_at")));
    EXPECT_EQ(select("SELECT row_id FROM sync_deletions WHERE table_name = 'roasters'").size(), 1U);

    // The sync's own attempt fails too: the roaster still must not be pulled back.
    service.fail_next({"PATCH", QStringLiteral("roasters")}, 1, 503, refusal);
    SyncResult result = wait(sync.syncRoasters());
    EXPECT_EQ(result.pulled, 0);
    EXPECT_TRUE(ids("SELECT id FROM roasters").isEmpty());
    EXPECT_EQ(select("SELECT row_id FROM sync_deletions").size(), 1U) << "kept for the next sync";

    result = wait(sync.syncRoasters());
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_EQ(result.pulled, 0);
    EXPECT_TRUE(ids("SELECT id FROM roasters").isEmpty());
    EXPECT_EQ(parse_instant(remote_rows(QStringLiteral("roasters"), user_a)[id][QStringLiteral("deleted_at")].toString()),
              parse_instant(QStringLiteral("2026-03-01T08:30:00.250Z")));
    EXPECT_TRUE(select("SELECT row_id FROM sync_deletions").empty()) << "the server confirmed it";

    // A roaster the server never held leaves no record behind.
    const auto offline = wait(roasters.createRoaster(draft));
    ASSERT_TRUE(wait(roasters.deleteRoaster(offline.value().id)).ok());
    EXPECT_TRUE(select("SELECT row_id FROM sync_deletions").empty());
}

// After A signs out and B signs in on the same library, nothing of A's may flow into B's account and
// nothing of A's may be deleted because B's list lacks it.
TEST_F(RoasterSyncTest, AnotherAccountCanNeitherPushNorDeleteTheLibrary)
{
    sign_in_a();
    add_local("a-synced", "A roaster", "2026-02-01T10:00:00.000Z");
    ASSERT_TRUE(wait(sync.syncRoasters()).errors.isEmpty());
    ASSERT_TRUE(remote_rows(QStringLiteral("roasters"), user_a).contains(QStringLiteral("a-synced")));
    add_local("a-offline", "Made while signed out", "2026-02-02T10:00:00.000Z");

    sign_in_b();
    service.clear_log();
    const SyncResult result = wait(sync.syncRoasters());
    EXPECT_EQ(result.errors, QStringList{translator.t(QString::fromLatin1(SyncOwner::refusal_key))});
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(ids("SELECT id FROM roasters ORDER BY id"), (QStringList{QStringLiteral("a-offline"), QStringLiteral("a-synced")}));

    EXPECT_FALSE(wait(sync.push(roaster_from_row(select("SELECT * FROM roasters WHERE id = 'a-offline'")[0], QString()))));
    ASSERT_TRUE(wait(roasters.deleteRoaster(QStringLiteral("a-synced"))).ok());
    wait(sync.sendDeletion(QStringLiteral("a-synced"), QStringLiteral("2026-03-01T00:00:00.000Z")));
    EXPECT_EQ(remote_writes(), 0);
    EXPECT_TRUE(remote_rows(QStringLiteral("roasters"), user_b).isEmpty());
    EXPECT_FALSE(remote_rows(QStringLiteral("roasters"), user_a)[QStringLiteral("a-synced")].contains(QStringLiteral("deleted_at")));

    // Back as A, the deletion made meanwhile reaches A's account.
    sign_in_a();
    EXPECT_TRUE(wait(sync.syncRoasters()).errors.isEmpty());
    EXPECT_TRUE(remote_rows(QStringLiteral("roasters"), user_a)[QStringLiteral("a-synced")].contains(QStringLiteral("deleted_at")));
    EXPECT_TRUE(remote_rows(QStringLiteral("roasters"), user_a).contains(QStringLiteral("a-offline")));
}

}  // namespace
}  // namespace quelvane::ui
