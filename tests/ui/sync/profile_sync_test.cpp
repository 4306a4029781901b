/*
 * Checks the two-way merge between the local roast_profiles and profile_triggers tables and the
 * remote tables of the same names, along with deletion, account ownership, the signed-out case and
 * the product list. Helpers insert local rows with raw SQL and build remote rows in the server's
 * JSON shape. Each test seeds the fake service, signs in one of the fixture's users and runs
 * syncProfiles or sendDeletion. It then compares local rows, remote rows per user and the counts
 * in the SyncResult. Rows inserted with run are the ones the sync reads and pushes.
 */
#include "sync/profile_sync.h"

#include "stores/profile_store.h"
#include "sync/sync_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::wait;

class ProfileSyncTest : public test::SyncFixture
{
protected:
    // Inserts a local profile with fixed numbers and one air setpoint. An empty synced_at stores
    // NULL, marking a profile never sent. An empty product stores NULL in both product columns;
    // otherwise the product name is the id prefixed with Product. updated_at is stored exactly as
    // given, so tests can use either timestamp spelling.
    void add_local(const std::string &id, const std::string &name, const std::string &updated_at,
                   const std::string &synced_at = {}, const std::string &product = {})
    {
        run("INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp, "
            "total_time, drying_phase_end, mailard_phase_end, development_time, is_favorite, product_id, product_name, "
            "setpoints_json, created_at, updated_at, synced_at) VALUES ('" + id + "', '" + name + "', 190, 95, 200, 210, "
            "900, 300, 540, 360, 1, " + (product.empty() ? "NULL, NULL" : "'" + product + "', 'Product " + product + "'") +
            R"(, '{"air":[{"time":30,"value":40}]}', '2026-01-01T00:00:00.000Z', ')" + updated_at + "', " +
            (synced_at.empty() ? "NULL" : "'" + synced_at + "'") + ")");
    }
    // Inserts an enabled trigger for profile_id with before_tp set, one bt condition and one
    // notify action.
    void add_local_trigger(const std::string &id, const std::string &profile_id)
    {
        run("INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, conditions, actions, display_order, "
            "created_at, updated_at) VALUES ('" + id + "', '" + profile_id + R"(', 'Trigger )" + id + R"(', 1, 1, )"
            R"('[{"type":"bt","value":150}]', '[{"type":"notify"}]', 0, '2026-01-01 00:00:00', '2026-01-01 00:00:00'))");
    }
    // Builds a remote profile owned by user. roaster_id points at a roaster the local library
    // lacks, curve_points_json is an empty array and events_json is null, and the pull has to cope
    // with all three.
    QJsonObject remote(const QString &id, const QString &name, const QString &updated_at, const QString &user)
    {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("user_id"), user}, {QStringLiteral("name"), name},
                           {QStringLiteral("description"), QString()}, {QStringLiteral("is_ai_generated"), false},
                           {QStringLiteral("target_roast_level"), QStringLiteral("medium")},
                           {QStringLiteral("charge_temp"), 195}, {QStringLiteral("turning_point_temp"), 95},
                           {QStringLiteral("first_crack_temp"), 200}, {QStringLiteral("drop_temp"), 212},
                           {QStringLiteral("total_time"), 720}, {QStringLiteral("drying_phase_end"), 240},
                           {QStringLiteral("mailard_phase_end"), 480}, {QStringLiteral("development_time"), 240},
                           {QStringLiteral("use_rpm"), true}, {QStringLiteral("is_favorite"), false},
                           {QStringLiteral("product_id"), QStringLiteral("p-remote")},
                           {QStringLiteral("product_name"), QStringLiteral("House blend")},
                           {QStringLiteral("curve_points_json"), QJsonArray{}},
                           {QStringLiteral("setpoints_json"),
                            QJsonObject{{QStringLiteral("power"), QJsonArray{QJsonObject{{QStringLiteral("time"), 0},
                                                                                           {QStringLiteral("value"), 80}}}}}},
                           {QStringLiteral("events_json"), QJsonValue::Null},
                           {QStringLiteral("roaster_id"), QStringLiteral("roaster-this-library-lacks")},
                           {QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00+00:00")},
                           {QStringLiteral("updated_at"), updated_at}};
    }
    // Builds a remote trigger with persist_after_stop true, a column add_local_trigger never
    // writes, so a pulled trigger can be told apart from a local one.
    QJsonObject remote_trigger(const QString &id, const QString &profile_id, const QString &user)
    {
        return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("profile_id"), profile_id},
                           {QStringLiteral("user_id"), user}, {QStringLiteral("name"), QStringLiteral("Remote ") + id},
                           {QStringLiteral("enabled"), true}, {QStringLiteral("before_tp"), false},
                           {QStringLiteral("persist_after_stop"), true},
                           {QStringLiteral("conditions"), QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("time")}}}},
                           {QStringLiteral("actions"), QJsonArray{}}, {QStringLiteral("display_order"), 2},
                           {QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00+00:00")},
                           {QStringLiteral("updated_at"), QStringLiteral("2026-01-01T00:00:00+00:00")}};
    }
    // Reads every local profile row keyed by id; QHash::insert replaces, so a repeated id would
    // keep the last row read.
    QHash<QString, Json> local_profiles()
    {
        QHash<QString, Json> out;
        for (const Json &row : select("SELECT * FROM roast_profiles"))
            out.insert(QString::fromStdString(row["id"].get<std::string>()), row);
        return out;
    }

    // Declared before sync because sync's initialiser uses profiles and members initialise in
    // declaration order.
    ProfileStore profiles{client.get(), clock};
    ProfileSync sync{services, profiles};
};

TEST_F(ProfileSyncTest, SyncMergesByInstantWithTriggersAndProductsBothWays)
{
    sign_in_a();
    // Each local row below meets the seeded remote rows in a different case: synced before but
    // absent remotely, never synced, newer locally, newer remotely and the same instant.
    add_local("server-deleted", "Gone there", "2026-02-01T10:00:00.000Z", "2026-01-15T00:00:00.000Z");
    add_local_trigger("t-gone", "server-deleted");
    add_local("never-synced", "Made offline", "2026-02-01T10:00:00.000Z", {}, "p-local");
    add_local_trigger("t-offline", "never-synced");
    // Local 11:00Z against remote 10:00Z: the local edit is newer, so it is pushed and its name
    // stays.
    add_local("newer-here", "Edited here", "2026-02-01T11:00:00.000Z", "2026-01-15T00:00:00.000Z");
    // Written in the space-separated form with no zone. The remote value 13:00+02:00 is 11:00 UTC,
    // and the remote row wins against it and counts as updated.
    add_local("newer-there", "Old name", "2026-02-01 10:00:00", "2026-01-15T00:00:00.000Z");
    add_local_trigger("t-old", "newer-there");
    // The same instant as the remote 10:00+00:00, only spelled differently, so neither side
    // changes and the row counts as synced.
    add_local("same", "Same", "2026-02-01T10:00:00.000Z", "2026-01-15T00:00:00.000Z");

    // b-profile belongs to user_b, so user_a's sync must neither pull it nor count it.
    service.seed(QStringLiteral("roast_profiles"),
                 QJsonArray{remote(QStringLiteral("newer-here"), QStringLiteral("Remote"), QStringLiteral("2026-02-01T10:00:00Z"), user_a),
                            remote(QStringLiteral("newer-there"), QStringLiteral("Renamed there"),
                                   QStringLiteral("2026-02-01T13:00:00+02:00"), user_a),
                            remote(QStringLiteral("same"), QStringLiteral("Same remote"), QStringLiteral("2026-02-01T10:00:00+00:00"), user_a),
                            remote(QStringLiteral("only-there"), QStringLiteral("From the tablet"),
                                   QStringLiteral("2026-02-01T10:00:00+00:00"), user_a),
                            remote(QStringLiteral("b-profile"), QStringLiteral("Not ours"), QStringLiteral("2026-02-01T10:00:00+00:00"), user_b)});
    service.seed(QStringLiteral("profile_triggers"),
                 QJsonArray{remote_trigger(QStringLiteral("t-new"), QStringLiteral("newer-there"), user_a),
                            remote_trigger(QStringLiteral("t-pulled"), QStringLiteral("only-there"), user_a)});

    const SyncResult result = wait(sync.syncProfiles());
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QStringLiteral("; ")).toStdString();
    // Traced: never-synced and newer-here are pushed, only-there is pulled, newer-there is updated
    // and server-deleted is deleted; same is the one row already in step.
    EXPECT_EQ(sync_summary(result, translator),
              QStringLiteral("Sync complete: 2 pushed, 1 pulled, 1 updated, 1 deleted."));
    EXPECT_EQ(result.synced, 1);

    auto local = local_profiles();
    // Five rows remain, the four surviving local profiles plus only-there; server-deleted is gone
    // and b-profile never arrives.
    EXPECT_EQ(QStringList(local.keys()).size(), 5);
    EXPECT_FALSE(local.contains(QStringLiteral("server-deleted")));
    EXPECT_TRUE(select("SELECT id FROM profile_triggers WHERE profile_id = 'server-deleted'").empty());
    EXPECT_EQ(local[QStringLiteral("same")]["name"], "Same");
    EXPECT_EQ(local[QStringLiteral("newer-here")]["name"], "Edited here");

    // Taken from the server: fields, product, JSON columns as text, triggers replaced, one instant form,
    // and a reference to a roaster this library lacks left empty instead of failing the pull.
    const Json &there = local[QStringLiteral("newer-there")];
    EXPECT_EQ(there["name"], "Renamed there");
    EXPECT_EQ(there["product_id"], "p-remote");
    EXPECT_EQ(there["product_name"], "House blend");
    EXPECT_EQ(there["use_rpm"], 1);
    // The remote 13:00+02:00 is stored as 11:00 in the UTC millisecond form that add_local uses,
    // whatever spelling the server sent.
    EXPECT_EQ(there["updated_at"], "2026-02-01T11:00:00.000Z");
    // roaster_id names a roaster missing locally, so it is stored as null instead of failing the
    // pull; the empty curve_points_json array also becomes null.
    EXPECT_TRUE(there["roaster_id"].is_null());
    EXPECT_TRUE(there["curve_points_json"].is_null());
    EXPECT_EQ(Json::parse(there["setpoints_json"].get<std::string>()), Json::parse(R"({"power":[{"time":0,"value":80}]})"));
    // The remote trigger list replaces the local one for this profile: t-old is gone and only
    // t-new remains.
    EXPECT_EQ(ids("SELECT id FROM profile_triggers WHERE profile_id = 'newer-there'"), QStringList{QStringLiteral("t-new")});
    const Json pulled_trigger = select("SELECT * FROM profile_triggers WHERE id = 't-pulled'")[0];
    EXPECT_EQ(pulled_trigger["profile_id"], "only-there");
    EXPECT_EQ(pulled_trigger["persist_after_stop"], 1);
    EXPECT_EQ(Json::parse(pulled_trigger["conditions"].get<std::string>()), Json::parse(R"([{"type":"time"}])"));
    EXPECT_EQ(local[QStringLiteral("only-there")]["product_name"], "House blend");

    // Sent to the server: the offline profile with its product and its trigger, the newer local edit.
    const auto remote_profiles = remote_rows(QStringLiteral("roast_profiles"), user_a);
    const QJsonObject offline = remote_profiles[QStringLiteral("never-synced")];
    EXPECT_EQ(offline[QStringLiteral("product_id")].toString(), QStringLiteral("p-local"));
    EXPECT_EQ(offline[QStringLiteral("product_name")].toString(), QStringLiteral("Product p-local"));
    EXPECT_EQ(offline[QStringLiteral("is_favorite")], QJsonValue(true));
    EXPECT_EQ(offline[QStringLiteral("setpoints_json")][QStringLiteral("air")][0][QStringLiteral("value")].toDouble(), 40);
    EXPECT_EQ(remote_profiles[QStringLiteral("newer-here")][QStringLiteral("name")].toString(), QStringLiteral("Edited here"));
    const auto remote_triggers = remote_rows(QStringLiteral("profile_triggers"), user_a);
    ASSERT_TRUE(remote_triggers.contains(QStringLiteral("t-offline")));
    EXPECT_EQ(remote_triggers[QStringLiteral("t-offline")][QStringLiteral("profile_id")].toString(), QStringLiteral("never-synced"));
    EXPECT_EQ(remote_triggers[QStringLiteral("t-offline")][QStringLiteral("before_tp")], QJsonValue(true));
    // A pushed profile gets a synced_at, and that is what lets a later sync treat its absence on
    // the server as a remote deletion.
    EXPECT_FALSE(local[QStringLiteral("never-synced")]["synced_at"].is_null());
    // Pushes go only under the signed-in user, so user_b's rows stay untouched.
    EXPECT_FALSE(remote_rows(QStringLiteral("roast_profiles"), user_b).contains(QStringLiteral("never-synced")));
    EXPECT_EQ(profiles.profiles().size(), 5) << "the store shows the merged list";

    // Nothing changed since: a second sync sends and takes nothing.
    service.clear_log();
    const SyncResult again = wait(sync.syncProfiles());
    // All five profiles now match, so each is counted as synced and nothing is written.
    EXPECT_EQ(again.synced, 5);
    EXPECT_EQ(again.pushed + again.pulled + again.updated + again.deleted, 0);
    EXPECT_EQ(remote_writes(), 0);
}

TEST_F(ProfileSyncTest, ADeletedSyncedProfileDoesNotComeBackAfterAFailedRemoteDelete)
{
    sign_in_a();
    add_local("p1", "Light", "2026-02-01T10:00:00.000Z");
    add_local_trigger("t1", "p1");
    // The first sync pushes p1 and stamps synced_at, so p1 now counts as known to the server.
    ASSERT_EQ(wait(sync.syncProfiles()).pushed, 1);
    wait(profiles.loadProfiles());

    const QJsonObject refusal{{QStringLiteral("code"), QStringLiteral("XX000")}, {QStringLiteral("message"), QStringLiteral("down")}};
    // Only the next DELETE on roast_profiles fails, with 503. sendDeletion therefore leaves the
    // remote row, while the local delete, triggers included, has already happened.
    service.fail_next({"DELETE", QStringLiteral("roast_profiles")}, 1, 503, refusal);
    ASSERT_TRUE(wait(profiles.deleteProfile(QStringLiteral("p1"))).ok());
    wait(sync.sendDeletion(QStringLiteral("p1")));
    EXPECT_TRUE(remote_rows(QStringLiteral("roast_profiles"), user_a).contains(QStringLiteral("p1")));
    EXPECT_TRUE(select("SELECT id FROM profile_triggers").empty());

    // This sync must not pull p1 back as a remote-only row; it sends the queued deletion instead,
    // which removes the remote row and empties sync_deletions.
    const SyncResult result = wait(sync.syncProfiles());
    EXPECT_TRUE(result.errors.isEmpty());
    EXPECT_EQ(result.pulled, 0);
    EXPECT_TRUE(ids("SELECT id FROM roast_profiles").isEmpty());
    EXPECT_FALSE(remote_rows(QStringLiteral("roast_profiles"), user_a).contains(QStringLiteral("p1")));
    EXPECT_TRUE(select("SELECT * FROM sync_deletions").empty());
}

TEST_F(ProfileSyncTest, AnotherAccountCanNeitherPushNorDeleteTheLibrary)
{
    sign_in_a();
    // Synced under user_a, so that account has run a sync on this library before a-offline is
    // added.
    add_local("a-synced", "A profile", "2026-02-01T10:00:00.000Z");
    ASSERT_TRUE(wait(sync.syncProfiles()).errors.isEmpty());
    add_local("a-offline", "Made while signed out", "2026-02-02T10:00:00.000Z");

    // After switching to user_b the whole sync is refused: the summary is the translated SyncOwner
    // refusal text, and both local rows stay.
    sign_in_b();
    service.clear_log();
    const SyncResult result = wait(sync.syncProfiles());
    EXPECT_EQ(sync_summary(result, translator), translator.t(QString::fromLatin1(SyncOwner::refusal_key)));
    EXPECT_EQ(ids("SELECT id FROM roast_profiles ORDER BY id"), (QStringList{QStringLiteral("a-offline"), QStringLiteral("a-synced")}));
    wait(profiles.loadProfiles());
    // The local delete still succeeds under user_b, but sendDeletion makes no remote write, so
    // user_a's row survives.
    ASSERT_TRUE(wait(profiles.deleteProfile(QStringLiteral("a-synced"))).ok());
    wait(sync.sendDeletion(QStringLiteral("a-synced")));
    EXPECT_EQ(remote_writes(), 0);
    EXPECT_TRUE(remote_rows(QStringLiteral("roast_profiles"), user_b).isEmpty());
    EXPECT_TRUE(remote_rows(QStringLiteral("roast_profiles"), user_a).contains(QStringLiteral("a-synced")));
}

TEST_F(ProfileSyncTest, WithoutASignedInUserTheSyncSaysSoAndTouchesNothing)
{
    // Marked as synced before, so a sync that ran would delete it as missing remotely; with nobody
    // signed in it must stay.
    add_local("p1", "Light", "2026-02-01T10:00:00.000Z", "2026-01-15T00:00:00.000Z");
    const SyncResult result = wait(sync.syncProfiles());
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Login required")});
    EXPECT_EQ(ids("SELECT id FROM roast_profiles"), QStringList{QStringLiteral("p1")});
    EXPECT_TRUE(wait(owner.owner()).isEmpty()) << "nobody claimed the library";
}

TEST_F(ProfileSyncTest, TheProductChoiceListsTheRoasterysActiveProductsInOrder)
{
    // Both empty results come before any roastery_user row is seeded: first with nobody signed in,
    // then signed in with no roastery.
    EXPECT_TRUE(wait(sync.products()).isEmpty()) << "nobody signed in";
    sign_in_a();
    EXPECT_TRUE(wait(sync.products()).isEmpty()) << "no roastery";
    service.seed(QStringLiteral("roastery_user"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("user_id"), user_a},
                                        {QStringLiteral("roastery_id"), QStringLiteral("r1")}, {QStringLiteral("is_active"), true},
                                        {QStringLiteral("created_at"), QStringLiteral("2026-01-01T00:00:00+00:00")}}});
    const auto product = [](const char *id, const char *name, const char *code, const char *roastery, const char *status, int order) {
        QJsonObject row{{QStringLiteral("product_id"), QString::fromLatin1(id)}, {QStringLiteral("product_name"), QString::fromUtf8(name)},
                        {QStringLiteral("roastery_id"), QString::fromLatin1(roastery)}, {QStringLiteral("status"), QString::fromLatin1(status)},
                        {QStringLiteral("display_order"), order}, {QStringLiteral("id"), QString::fromLatin1(id)}};
        if (code)
            row.insert(QStringLiteral("product_code"), QString::fromLatin1(code));
        return row;
    };
    // Of the four products only p1 and p2 belong to roastery r1 and are ACTIVE. They come back
    // ordered by display_order, so p1 comes first although it is seeded second.
    service.seed(QStringLiteral("product_master"),
                 QJsonArray{product("p2", "Decaf", nullptr, "r1", "ACTIVE", 2), product("p1", "House <b>blend</b>", "HB-1", "r1", "ACTIVE", 1),
                            product("p3", "Retired", nullptr, "r1", "INACTIVE", 0), product("p4", "Elsewhere", nullptr, "r2", "ACTIVE", 0)});
    const QList<Product> products = wait(sync.products());
    ASSERT_EQ(products.size(), 2);
    // The label appends the product code in parentheses when there is one and keeps the name's
    // markup as plain text.
    EXPECT_EQ(products[0].label(), QStringLiteral("House <b>blend</b> (HB-1)"));
    EXPECT_EQ(products[1].label(), QStringLiteral("Decaf"));
}

}  // namespace
}  // namespace quelvane::ui
