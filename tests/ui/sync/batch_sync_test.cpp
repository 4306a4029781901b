/*
 * Tests that BatchSync moves roast batches, each a session row with its events and phases, between
 * a real local database and a loopback remote service. Each test seeds one or both sides, through
 * raw SQL here and the fake service's seed calls there, signs in through the real auth client,
 * then runs a push, a full sync or a deletion. Results are checked in local rows read back with
 * select and in the service's stored rows and request log. Failures are injected with fail_next,
 * and edits made mid-request with on_request hooks. The sync is built from the same parts the
 * shell uses, with its claim callback routed to SyncOwner.
 */
#include "sync/batch_sync.h"

#include "services/auth_client.h"
#include "services/local_storage.h"
#include "services/remote_table_client.h"
#include "services/session_vault.h"
#include "stores/general_settings_store.h"
#include "support/await.h"
#include "support/fake_remote_service.h"
#include "support/library_fixture.h"
#include "sync/sync_owner.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace quelvane::ui {
namespace {

using test::FakeRemoteService;
using test::wait;

// Compact JSON array of `points` rows, each eight values with time i and a temperature of 150 + i
// * 0.1. Three points gives three rows, so a test can count them after a push or pull to see the
// whole curve arrived.
QString curve_text(int points)
{
    QJsonArray curve;
    for (int i = 0; i < points; ++i)
        curve.append(QJsonArray{i, 150 + i * 0.1, 220, QJsonValue::Null, 60, QJsonValue::Null, QJsonValue::Null,
                                QJsonValue::Null});
    return QString::fromUtf8(QJsonDocument(curve).toJson(QJsonDocument::Compact));
}

// Collects one string column from each row and sorts the result, so comparisons do not depend on
// the service's row order; the column is id by default, and event_type when checking events.
QStringList ids_of(const QJsonArray &rows, const char *column = "id")
{
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids.append(row.toObject().value(QLatin1String(column)).toString());
    ids.sort();
    return ids;
}

// The service keeps the children of every batch in one table, so this keeps only the rows whose
// session_id is `session`.
QJsonArray rows_of(const QJsonArray &rows, const QString &session)
{
    QJsonArray picked;
    for (const QJsonValue &row : rows)
        if (row.toObject().value(QStringLiteral("session_id")).toString() == session)
            picked.append(row);
    return picked;
}

/// A real database, the loopback service, and the batch sync between them as the shell builds it.
class BatchSyncTest : public test::LibraryFixture
{
protected:
    // Each part is built from parts declared before it: settings from storage, auth from the
    // service's config and the vault, remote from auth, and owner from the client the fixture base
    // already made. The claim callback forwards the user id to owner.
    BatchSyncTest()
        : storage(QString::fromStdString((dir.path() / "storage").string())), settings(storage),
          auth(service.config(), vault), remote(auth), owner(*client),
          sync(BatchSync::Parts{.backend = client.get(),
                                .auth = auth,
                                .remote = remote,
                                .settings = settings,
                                .translator = translator,
                                .claim = [this](QString user_id) { return owner.claim(std::move(user_id)); }})
    {
        // Both accounts exist on the fake service; their returned ids tag remote rows and let
        // tests check ownership.
        ana = service.add_user(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"));
        ben = service.add_user(QStringLiteral("ben@example.com"), QStringLiteral("secret-2"));
    }

    // Signs in through the real client. Ana is the default, and add_remote uses her id when no
    // owner is given.
    void sign_in(const char *email = "ana@example.com", const char *password = "secret-1")
    {
        ASSERT_TRUE(wait(auth.sign_in(QString::fromLatin1(email), QString::fromLatin1(password))).ok());
    }

    /// A batch stored here with two events and one phase.
    void add_local(const std::string &id, const std::string &updated_at, const std::string &name = "Here")
    {
        // Ids and names are spliced into the SQL text, so they must not contain quotes. created_at
        // uses SQLite's space-separated form, while updated_at is whatever the caller passes,
        // which lets tests mix instant formats.
        run("INSERT INTO roast_sessions (id, start_time, charge_temp, charge_weight, name, created_at, updated_at, "
            "data_points_json, control_events_json, product_id, product_name) VALUES ('" + id +
            "', '2025-03-01T09:00:00Z', 200, 1000, '" + name + "', '2025-03-01 09:00:00', '" + updated_at + "', '" +
            curve_text(3).toStdString() + "', '[[0,3,70]]', 'prod-1', 'House Blend')");
        // Two events, charge and drop, so a push can be checked for carrying both child rows.
        run("INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) VALUES ('" + id +
            "', 'charge', 2, 200, 230, 1), ('" + id + "', 'drop', 600, 210, 240, 0)");
        run("INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage) VALUES ('" + id +
            "', 'drying', 2, 240, 238, 40)");
    }

    /// A batch on the service with one event and two phases, owned by `owner_id` (Ana by default).
    void add_remote(const QString &id, const QString &updated_at, QJsonValue deleted_at = QJsonValue::Null,
                    QString owner_id = {})
    {
        // An empty owner falls back to Ana, so only tests about another account pass one.
        owner_id = owner_id.isEmpty() ? ana : owner_id;
        // Values differ from add_local's ("There", prod-9, charge weight 1200, five curve points),
        // so a test can tell which side's copy a merge kept.
        service.seed(QStringLiteral("roast_sessions"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), id},
                                            {QStringLiteral("user_id"), owner_id},
                                            {QStringLiteral("bean_id"), QString()},
                                            {QStringLiteral("roaster_id"), QString()},
                                            {QStringLiteral("start_time"), QStringLiteral("2025-02-01T08:00:00Z")},
                                            {QStringLiteral("charge_temp"), 205},
                                            {QStringLiteral("charge_weight"), 1200},
                                            {QStringLiteral("name"), QStringLiteral("There")},
                                            {QStringLiteral("notes"), QJsonValue::Null},
                                            {QStringLiteral("product_id"), QStringLiteral("prod-9")},
                                            {QStringLiteral("product_name"), QStringLiteral("Espresso No. 9")},
                                            {QStringLiteral("bean_name"), QJsonValue::Null},
                                            {QStringLiteral("created_at"), QStringLiteral("2025-02-01T08:00:00+00:00")},
                                            {QStringLiteral("updated_at"), updated_at},
                                            {QStringLiteral("deleted_at"), deleted_at},
                                            {QStringLiteral("data_points_json"), curve_text(5)},
                                            {QStringLiteral("control_events_json"), QStringLiteral("[]")}}});
        // One event here against two locally, and two phases against one locally, so child counts
        // show whose children ended up stored.
        service.seed(QStringLiteral("roast_events"),
                     QJsonArray{QJsonObject{{QStringLiteral("session_id"), id},
                                            {QStringLiteral("user_id"), owner_id},
                                            {QStringLiteral("event_type"), QStringLiteral("fc_start")},
                                            {QStringLiteral("time"), 400},
                                            {QStringLiteral("bt"), 196},
                                            {QStringLiteral("et"), QJsonValue::Null},
                                            {QStringLiteral("auto"), true}}});
        QJsonArray phases;
        for (const char *phase : {"drying", "maillard"})
            phases.append(QJsonObject{{QStringLiteral("session_id"), id},
                                      {QStringLiteral("user_id"), owner_id},
                                      {QStringLiteral("phase"), QLatin1String(phase)},
                                      {QStringLiteral("start_time"), 0},
                                      {QStringLiteral("end_time"), 100},
                                      {QStringLiteral("duration"), 100},
                                      {QStringLiteral("percentage"), 20}});
        service.seed(QStringLiteral("roast_phases"), phases);
    }

    /// The batches the list would hand to a sync.
    QList<RoastSession> listed()
    {
        QList<RoastSession> sessions;
        // Only rows without deleted_at are listed, matching what the library list hands a sync;
        // soft-deleted rows stay in the table.
        for (const Json &row : select("SELECT id, updated_at FROM roast_sessions WHERE deleted_at IS NULL"))
            sessions.append(session_from_row(row));
        return sessions;
    }

    Json local(const std::string &id)
    {
        // A null Json when the id is absent, which tests use to assert that a batch was never
        // written here.
        const Json rows = select("SELECT * FROM roast_sessions WHERE id = '" + id + "'");
        return rows.empty() ? Json() : rows[0];
    }
    std::size_t local_children(const std::string &table, const std::string &id)
    {
        // Number of rows in `table` (roast_events or roast_phases) that belong to batch `id`.
        return select("SELECT * FROM " + table + " WHERE session_id = '" + id + "'").size();
    }
    QJsonObject remote_row(const QString &id)
    {
        // An empty object means the service holds no batch with this id, deleted or not.
        for (const QJsonValue &row : service.rows(QStringLiteral("roast_sessions")))
            if (row.toObject().value(QStringLiteral("id")).toString() == id)
                return row.toObject();
        return {};
    }

    FakeRemoteService service;
    LocalStorage storage;
    GeneralSettingsStore settings;
    MemorySessionVault vault;
    AuthClient auth;
    RemoteTableClient remote;
    // Used only through the claim callback given to the sync.
    SyncOwner owner;
    BatchSync sync;
    QString ana;
    QString ben;
};

TEST_F(BatchSyncTest, APushSendsTheBatchWithItsChildrenAndMarksOnlyWhatTheServiceConfirmed)
{
    sign_in();
    add_local("a", "2025-03-01T10:00:00Z");
    // Set by hand so the test can see that a confirmed push clears it back to 0.
    run("UPDATE roast_sessions SET pending_sync = 1 WHERE id = 'a'");

    // `sent` lists the batches the service confirmed.
    const BatchPushResult pushed = wait(sync.push({QStringLiteral("a")}));
    EXPECT_EQ(pushed.sent, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(pushed.ok());

    const QJsonObject row = remote_row(QStringLiteral("a"));
    EXPECT_EQ(row.value(QStringLiteral("user_id")).toString(), ana);
    EXPECT_EQ(row.value(QStringLiteral("product_name")).toString(), QStringLiteral("House Blend"));
    // add_local writes no notes, and the pushed row carries null for them.
    EXPECT_EQ(row.value(QStringLiteral("notes")), QJsonValue::Null) << "empty notes travel as null";
    // Compared as parsed instants, because the service may return the timestamp in another textual
    // form.
    EXPECT_EQ(parse_instant(row.value(QStringLiteral("updated_at")).toString()),
              parse_instant(QStringLiteral("2025-03-01T10:00:00Z")));
    EXPECT_EQ(QJsonDocument::fromJson(row.value(QStringLiteral("data_points_json")).toString().toUtf8()).array().size(), 3);
    EXPECT_EQ(rows_of(service.rows(QStringLiteral("roast_events")), QStringLiteral("a")).size(), 2);
    EXPECT_EQ(rows_of(service.rows(QStringLiteral("roast_phases")), QStringLiteral("a")).size(), 1);

    // After confirmation, pending_sync is cleared and synced_at holds a readable instant.
    const Json stored = local("a");
    EXPECT_EQ(stored["pending_sync"], 0);
    ASSERT_TRUE(stored["synced_at"].is_string());
    EXPECT_TRUE(parse_instant(QString::fromStdString(stored["synced_at"].get<std::string>())));
}

// A failed push is never marked synced (a later sync would take the missing remote row for a
// deletion); it waits with pending_sync = 1, goes again with the next save, and the next sync pushes
// what is still only here instead of deleting it.
TEST_F(BatchSyncTest, AFailedPushStaysPendingAndGoesAgainWithTheNextSave)
{
    sign_in();
    add_local("a", "2025-03-01T10:00:00Z");
    // The next single POST to push_sessions answers 503 with this message, which reaches the
    // result as the batch's error text.
    service.fail_next({"POST", QStringLiteral("push_sessions")}, 1, 503,
                      QJsonObject{{QStringLiteral("message"), QStringLiteral("service unavailable")}});

    // pushAfterSave is the push that follows a save of one batch.
    const BatchPushResult failed = wait(sync.pushAfterSave(QStringLiteral("a")));
    EXPECT_EQ(failed.failed.value(QStringLiteral("a")), QStringLiteral("service unavailable"));
    EXPECT_TRUE(local("a")["synced_at"].is_null());
    EXPECT_EQ(local("a")["pending_sync"], 1);
    EXPECT_TRUE(remote_row(QStringLiteral("a")).isEmpty());

    // Saving b also sends a, which is still pending, so both go in one request. The request count
    // of 2 includes the failed first one.
    add_local("b", "2025-03-02T10:00:00Z");
    const BatchPushResult next = wait(sync.pushAfterSave(QStringLiteral("b")));
    QStringList sent = next.sent;
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(service.requests_to(QStringLiteral("push_sessions")).size(), 2u) << "both batches in one request";
    EXPECT_EQ(local("a")["pending_sync"], 0);
    EXPECT_TRUE(local("a")["synced_at"].is_string());
}

TEST_F(BatchSyncTest, WithAutomaticSyncOffNothingIsSentAndNothingLooksSynced)
{
    sign_in();
    // With automatic sync off, pushAfterSave reports the batch as skipped rather than failed, so
    // ok() stays true.
    settings.set(Json{{"autoSyncEnabled", false}});
    add_local("a", "2025-03-01T10:00:00Z");

    const BatchPushResult skipped = wait(sync.pushAfterSave(QStringLiteral("a")));
    EXPECT_EQ(skipped.skipped, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(skipped.ok());

    // The sync still counts it as pushed, sends nothing, and leaves the batch here, unsynced.
    const BatchSyncResult result = wait(sync.fullSync(listed()));
    // The batch counts as pushed although nothing went out: no push request, no remote row, no
    // synced_at. It is also not taken for a batch deleted remotely.
    EXPECT_EQ(result.pushed, 1);
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(service.requests_to(QStringLiteral("push_sessions")).empty());
    EXPECT_TRUE(service.rows(QStringLiteral("roast_sessions")).isEmpty());
    EXPECT_TRUE(local("a")["synced_at"].is_null());
    EXPECT_TRUE(local("a")["deleted_at"].is_null());
    ASSERT_EQ(result.sessions.size(), 1);

    // Switched on again, the next sync sends it.
    settings.set(Json{{"autoSyncEnabled", true}});
    // Once sync is switched back on, the same unsynced batch goes up and is stamped.
    EXPECT_EQ(wait(sync.fullSync(listed())).pushed, 1);
    EXPECT_FALSE(remote_row(QStringLiteral("a")).isEmpty());
    EXPECT_TRUE(local("a")["synced_at"].is_string());
}

// Two pushes of one batch run one after the other: the second reads the batch after the first was
// sent, so the service ends with the newest events, once.
TEST_F(BatchSyncTest, TwoPushesOfOneBatchDoNotOverlap)
{
    sign_in();
    add_local("a", "2025-03-01T10:00:00Z");
    // Guards the hook so the event is inserted during the first push request only.
    bool added = false;
    service.on_request([&](const FakeRemoteService::LoggedRequest &request) {
        if (request.target == QStringLiteral("push_sessions") && !added) {
            added = true;  // an event recorded while the first push is on its way
            // Inserted after the first push has read the batch but before its request finishes.
            run("INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) "
                "VALUES ('a', 'fc_start', 400, 196, 235, 1)");
        }
    });
    // Both tasks start before either is awaited, so they would read the batch at the same moment
    // unless the sync runs them in turn.
    auto first = sync.push({QStringLiteral("a")});
    auto second = sync.push({QStringLiteral("a")});
    EXPECT_TRUE(wait(std::move(first)).ok());
    EXPECT_TRUE(wait(std::move(second)).ok());

    // Two requests, one for each push.
    EXPECT_EQ(service.requests_to(QStringLiteral("push_sessions")).size(), 2u);
    const QJsonArray events = rows_of(service.rows(QStringLiteral("roast_events")), QStringLiteral("a"));
    // Three is the two events from add_local plus the inserted one. A second push that read before
    // the insert would leave two, and a count of exactly three shows the second push's children
    // did not pile onto the first's.
    EXPECT_EQ(events.size(), 3) << "the second push must carry the event added during the first";
}

// The library belongs to the account it was first synced with: another account's sync and pushes
// send nothing and say why.
TEST_F(BatchSyncTest, AnotherAccountCannotSyncOrPushThisLibrary)
{
    sign_in();
    add_local("a", "2025-03-01T10:00:00Z");
    // Ana's first push ties the library to her account.
    ASSERT_TRUE(wait(sync.push({QStringLiteral("a")})).ok());
    wait(auth.sign_out());
    sign_in("ben@example.com", "secret-2");
    add_remote(QStringLiteral("bens"), QStringLiteral("2025-03-01T10:00:00Z"), QJsonValue::Null, ben);
    add_local("b", "2025-03-02T10:00:00Z");
    // Cleared so the path check below sees only requests made while Ben is signed in.
    service.clear_log();

    const BatchSyncResult result = wait(sync.fullSync(listed()));
    ASSERT_EQ(result.errors.size(), 1);
    // The error is the translated text for sync:otherAccount.
    EXPECT_EQ(result.errors.first(), translator.t(QStringLiteral("sync:otherAccount")));
    EXPECT_NE(result.errors.first(), QStringLiteral("sync:otherAccount")) << "a text, not its key";
    EXPECT_EQ(result.sessions.size(), 2) << "the list is returned as it was";
    const BatchPushResult pushed = wait(sync.pushAfterSave(QStringLiteral("b")));
    EXPECT_EQ(pushed.failed.value(QStringLiteral("b")), translator.t(QStringLiteral("sync:otherAccount")));
    // The refused batch stays pending.
    EXPECT_EQ(local("b")["pending_sync"], 1);

    // Only auth endpoints were reached: for Ben, no table was read or written on the service.
    for (const auto &request : service.requests())
        EXPECT_TRUE(request.path.startsWith(QStringLiteral("/auth/"))) << request.path.toStdString();
    EXPECT_TRUE(local("bens").is_null()) << "Ben's batches are not pulled into Ana's library";
    EXPECT_TRUE(local("a")["deleted_at"].is_null());
}

TEST_F(BatchSyncTest, SignedOutTheSyncAsksForALogin)
{
    add_local("a", "2025-03-01T10:00:00Z");
    const BatchSyncResult result = wait(sync.fullSync(listed()));
    // Signed out, the sync returns this literal error, hands back the list unchanged and sends no
    // table request.
    EXPECT_EQ(result.errors, QStringList{QStringLiteral("Login required")});
    EXPECT_EQ(result.sessions.size(), 1);
    EXPECT_TRUE(service.requests_to(QStringLiteral("roast_sessions")).empty());
}

// One sync over every kind of batch: pushed, pulled, updated, equal, deleted on either side.
TEST_F(BatchSyncTest, AFullSyncMergesBothSidesAndFetchesOnlyWhatItTakes)
{
    sign_in();
    add_local("local-only", "2025-03-01T10:00:00Z");
    // Milliseconds and a +00:00 offset; the pulled row must store this as 10:00:00.123Z.
    add_remote(QStringLiteral("remote-only"), QStringLiteral("2025-03-01T10:00:00.123+00:00"));
    add_remote(QStringLiteral("gone-remote-only"), QStringLiteral("2025-03-01T10:00:00Z"),
               QStringLiteral("2025-03-02T10:00:00+00:00"));
    // Deleted here while signed out: its deletion never reached the service.
    add_local("deleted-here", "2025-03-01T10:00:00Z");
    // The local deletion is later than the service's undeleted copy, and the plan test classes
    // this case as already stored, so it is not pulled back.
    run("UPDATE roast_sessions SET deleted_at = '2025-03-03T10:00:00.000Z' WHERE id = 'deleted-here'");
    add_remote(QStringLiteral("deleted-here"), QStringLiteral("2025-03-01T10:00:00Z"));
    // Deleted on another installation.
    add_local("deleted-there", "2025-03-01T10:00:00Z");
    add_remote(QStringLiteral("deleted-there"), QStringLiteral("2025-03-04T10:00:00Z"),
               QStringLiteral("2025-03-04T10:00:00+00:00"));
    add_local("remote-later", "2025-03-01 10:00:00");
    // One second later on the service, with the local side written in SQLite's form.
    add_remote(QStringLiteral("remote-later"), QStringLiteral("2025-03-01T10:00:01+00:00"));
    add_local("local-later", "2025-03-05T10:00:00.000Z", "Edited here");
    add_remote(QStringLiteral("local-later"), QStringLiteral("2025-03-01T10:00:00+00:00"));
    add_local("equal", "2025-03-01 10:00:00");
    // 19:00 at +09:00 is 10:00 UTC, the same instant as the local 10:00, so this batch counts as
    // synced.
    add_remote(QStringLiteral("equal"), QStringLiteral("2025-03-01T19:00:00+09:00"));
    service.clear_log();

    const BatchSyncResult result = wait(sync.fullSync(listed()));
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    // Traced: local-only and local-later are pushed, remote-only is pulled, remote-later is
    // updated and equal is synced. The merged list holds exactly those five live ids.
    EXPECT_EQ(result.pushed, 2);
    EXPECT_EQ(result.pulled, 1);
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(result.synced, 1);
    EXPECT_EQ(result.deleted, 2);
    QStringList merged;
    for (const RoastSession &s : result.sessions)
        merged.append(s.id);
    merged.sort();
    EXPECT_EQ(merged, (QStringList{QStringLiteral("equal"), QStringLiteral("local-later"), QStringLiteral("local-only"),
                                   QStringLiteral("remote-later"), QStringLiteral("remote-only")}));

    // Pushed, with children: one request for both batches.
    EXPECT_EQ(service.requests_to(QStringLiteral("push_sessions")).size(), 1u);
    // local-later is newer here, so the service takes the local name.
    EXPECT_EQ(remote_row(QStringLiteral("local-later")).value(QStringLiteral("name")).toString(),
              QStringLiteral("Edited here"));
    // The service's events for local-later are now the local charge and drop, not the seeded
    // fc_start.
    EXPECT_EQ(ids_of(rows_of(service.rows(QStringLiteral("roast_events")), QStringLiteral("local-later")),
                     "event_type"),
              (QStringList{QStringLiteral("charge"), QStringLiteral("drop")}));
    EXPECT_FALSE(remote_row(QStringLiteral("local-only")).isEmpty());

    // Pulled: product kept, children written, instants in the one stored form.
    const Json pulled = local("remote-only");
    ASSERT_TRUE(pulled.is_object());
    EXPECT_EQ(pulled["product_id"], "prod-9");
    EXPECT_EQ(pulled["product_name"], "Espresso No. 9");
    // Pulled instants are rewritten into one stored form: 10:00:00.123+00:00 becomes
    // 10:00:00.123Z, and a created_at without milliseconds gains .000.
    EXPECT_EQ(pulled["updated_at"], "2025-03-01T10:00:00.123Z");
    EXPECT_EQ(pulled["created_at"], "2025-02-01T08:00:00.000Z");
    // The service's null notes arrive here as an empty string.
    EXPECT_EQ(pulled["notes"], "");
    EXPECT_TRUE(pulled["synced_at"].is_string());
    EXPECT_EQ(Json::parse(pulled["data_points_json"].get<std::string>()).size(), 5u);
    EXPECT_EQ(local_children("roast_events", "remote-only"), 1u);
    EXPECT_EQ(local_children("roast_phases", "remote-only"), 2u);

    // Updated: the service's values and children; a name the service lacks stays.
    const Json updated = local("remote-later");
    EXPECT_EQ(updated["name"], "There");
    EXPECT_EQ(updated["charge_weight"], 1200);
    EXPECT_EQ(updated["product_name"], "Espresso No. 9");
    EXPECT_EQ(updated["updated_at"], "2025-03-01T10:00:01.000Z");
    // An update leaves created_at as the local row had it, still in SQLite's form.
    EXPECT_EQ(updated["created_at"], "2025-03-01 09:00:00") << "the creation instant is the local row's";
    EXPECT_EQ(local_children("roast_events", "remote-later"), 1u);
    EXPECT_EQ(local_children("roast_phases", "remote-later"), 2u);

    EXPECT_EQ(local("deleted-there")["deleted_at"], "2025-03-04T10:00:00.000Z");
    // deleted-here keeps its local name "Here" and its two local events.
    EXPECT_EQ(local("deleted-here")["name"], "Here") << "not re-pulled";
    EXPECT_EQ(local_children("roast_events", "deleted-here"), 2u);
    // gone-remote-only existed only on the service, already deleted, so no local row is created
    // for it.
    EXPECT_TRUE(local("gone-remote-only").is_null());
    EXPECT_TRUE(local("equal")["synced_at"].is_null()) << "equal instants: nothing sent, nothing written";

    // The list came over as ids and instants; full rows only for the pulled and the updated batch.
    std::vector<QString> full_reads;
    // The listing request selects only id, updated_at and deleted_at, in encoded or plain comma
    // form. Any other roast_sessions request counts as a full read and is kept decoded.
    for (const auto &request : service.requests_to(QStringLiteral("roast_sessions"))) {
        if (request.query.contains(QStringLiteral("select=id%2Cupdated_at%2Cdeleted_at")) ||
            request.query.contains(QStringLiteral("select=id,updated_at,deleted_at")))
            continue;
        full_reads.push_back(QUrl::fromPercentEncoding(request.query.toUtf8()));
    }
    // Exactly one full read: it names both batches that take the service's values and none of
    // those pushed, equal or deleted here.
    ASSERT_EQ(full_reads.size(), 1u);
    EXPECT_TRUE(full_reads[0].contains(QStringLiteral("remote-only")));
    EXPECT_TRUE(full_reads[0].contains(QStringLiteral("remote-later")));
    for (const char *other : {"equal", "local-later", "deleted-here"})
        EXPECT_FALSE(full_reads[0].contains(QLatin1String(other))) << other;

    // A second sync finds nothing to do.
    const BatchSyncResult again = wait(sync.fullSync(listed()));
    EXPECT_EQ(again.pushed + again.pulled + again.updated, 0);
    // All five live batches now match on both sides.
    EXPECT_EQ(again.synced, 5);
}

// A first upload sends the batches in bulk requests and tells how far it is.
TEST_F(BatchSyncTest, AFirstUploadGoesInBulkWithProgress)
{
    sign_in();
    // Ten more than one request holds, so the push needs exactly two requests: with a limit of N,
    // N + 10 batches go as N and then 10.
    const int count = BatchSync::push_batches_per_request + 10;
    for (int i = 0; i < count; ++i)
        add_local("b" + std::to_string(i), "2025-03-01T10:00:00Z");
    std::vector<std::pair<int, int>> steps;
    QObject::connect(&sync, &BatchSync::progress, &sync, [&](int done, int total) { steps.emplace_back(done, total); });

    const BatchSyncResult result = wait(sync.fullSync(listed()));
    EXPECT_EQ(result.pushed, count);
    EXPECT_EQ(service.requests_to(QStringLiteral("push_sessions")).size(), 2u);
    // Each local batch carries two events.
    EXPECT_EQ(service.rows(QStringLiteral("roast_events")).size(), 2 * count);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), std::make_pair(0, count));
    EXPECT_EQ(steps.back(), std::make_pair(count, count));
    // Pairs sort by `done` first, so sorted steps mean progress never went backwards between (0,
    // count) and (count, count).
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
}

// The row is taken, but a batch whose events or phases could not be read is not stamped as synced:
// it keeps its own instant, still reads as older than the service's copy, and is taken whole next time.
TEST_F(BatchSyncTest, ALaterRemoteBatchWhoseChildrenCannotBeReadKeepsTheLocalOnesAndIsTakenAgainNextTime)
{
    sign_in();
    add_local("a", "2025-03-01T10:00:00Z");
    add_remote(QStringLiteral("a"), QStringLiteral("2025-03-02T10:00:00Z"));
    // Each pass fails one child table's read once. The session fields are still taken ("There"),
    // but the local children stay as they were and synced_at stays null, so the batch reads as
    // older and is counted as updated again.
    for (const char *table : {"roast_events", "roast_phases"}) {
        service.fail_next({"GET", QLatin1String(table)}, 1, 500,
                          QJsonObject{{QStringLiteral("message"), QStringLiteral("boom")}});
        const BatchSyncResult result = wait(sync.fullSync(listed()));
        EXPECT_EQ(result.updated, 1) << table;
        EXPECT_EQ(local("a")["name"], "There") << table;
        EXPECT_EQ(local_children("roast_events", "a"), 2u) << table;
        EXPECT_EQ(local_children("roast_phases", "a"), 1u) << table;
        EXPECT_TRUE(local("a")["synced_at"].is_null()) << table;
    }

    // With no failure injected, the children come too, updated_at is rewritten in stored form,
    // synced_at is set, and a further sync finds the batch synced.
    const BatchSyncResult result = wait(sync.fullSync(listed()));
    EXPECT_EQ(result.updated, 1);
    EXPECT_EQ(local_children("roast_events", "a"), 1u);
    EXPECT_EQ(local_children("roast_phases", "a"), 2u);
    EXPECT_EQ(local("a")["updated_at"], "2025-03-02T10:00:00.000Z");
    EXPECT_TRUE(local("a")["synced_at"].is_string());
    EXPECT_EQ(wait(sync.fullSync(listed())).synced, 1);
}

// The sync plans from the batches as stored when it starts and writes the service's copy only over
// the row it planned from. An edit the list had not seen yet is pushed; one saved while the sync was
// fetching is kept and goes up with the next push. Either way it is neither lost nor stamped with the
// service's time.
TEST_F(BatchSyncTest, AnEditMadeHereSinceTheListWasReadIsNotOverwrittenByTheServicesOlderCopy)
{
    sign_in();
    // Each pass uses its own id, so rows from the first pass do not affect the second.
    for (const bool during_fetch : {false, true}) {
        SCOPED_TRACE(during_fetch ? "saved while the sync fetched" : "saved after the list was read");
        const std::string id = during_fetch ? "during" : "before";
        const QString qid = QString::fromStdString(id);
        add_local(id, "2025-03-01T10:00:00Z");
        add_remote(qid, QStringLiteral("2025-03-02T10:00:00Z"));
        const std::string edit = "UPDATE roast_sessions SET notes = 'typed here', updated_at = "
                                 "'2025-03-05T10:00:00.000Z' WHERE id = '" + id + "'";
        // Read before the edit in both branches, so the list holds an updated_at older than the
        // service's 03-02.
        const QList<RoastSession> list = listed();
        bool edited = false;
        if (during_fetch)
            service.on_request([&](const FakeRemoteService::LoggedRequest &request) {
                // Runs on the first GET of remote events, which comes after the plan was made from
                // the stored rows.
                if (request.target == QStringLiteral("roast_events") && request.method == "GET" && !edited) {
                    edited = true;
                    run(edit);
                }
            });
        else
            run(edit);

        const BatchSyncResult result = wait(sync.fullSync(list));
        // Clears the hook so later requests, including the pending push, run untouched.
        service.on_request({});
        EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
        // Nothing was updated: the service's older copy did not overwrite the edit.
        EXPECT_EQ(result.updated, 0);
        // Sends the edited batch, so its notes reach the service and pending_sync returns to 0.
        wait(sync.pushPending());

        const Json row = local(id);
        EXPECT_EQ(row["notes"], "typed here");
        EXPECT_EQ(row["name"], "Here");
        EXPECT_EQ(row["updated_at"], "2025-03-05T10:00:00.000Z");
        EXPECT_EQ(row["pending_sync"], 0);
        EXPECT_EQ(local_children("roast_events", id), 2u);
        EXPECT_EQ(remote_row(qid).value(QStringLiteral("notes")).toString(), QStringLiteral("typed here"));
    }
}

// A push cut off by the application closing leaves its batch pending, so the next start sends it.
TEST_F(BatchSyncTest, APushCutOffByQuittingGoesUpAfterTheNextStart)
{
    sign_in();
    add_local("a", "2025-03-01T10:00:00Z");
    // A second sync over the same parts, destroyed from inside the request hook to stand for the
    // application quitting mid-push.
    auto closing = std::make_unique<BatchSync>(
        BatchSync::Parts{.backend = client.get(),
                         .auth = auth,
                         .remote = remote,
                         .settings = settings,
                         .translator = translator,
                         .claim = [this](QString user_id) { return owner.claim(std::move(user_id)); }});
    service.on_request([&](const FakeRemoteService::LoggedRequest &request) {
        if (request.target == QStringLiteral("push_sessions"))
            closing.reset();
    });
    auto cut_off = closing->pushAfterSave(QStringLiteral("a"));
    // The task is awaited to its end after its owner is gone; the batch stays pending with no
    // synced_at.
    wait(std::move(cut_off));
    service.on_request({});
    EXPECT_EQ(local("a")["pending_sync"], 1);
    EXPECT_TRUE(local("a")["synced_at"].is_null());

    // The surviving sync stands for the next start: pushPending finds the pending batch and sends
    // it.
    const BatchPushResult next_start = wait(sync.pushPending());
    EXPECT_EQ(next_start.sent, QStringList{QStringLiteral("a")});
    EXPECT_EQ(local("a")["pending_sync"], 0);
    EXPECT_FALSE(remote_row(QStringLiteral("a")).isEmpty());
}

// A deletion the service did not take is remembered on the row and sent again (with the pending
// pushes, and before the next sync's listing) until the service confirms it.
TEST_F(BatchSyncTest, AFailedSoftDeletionIsSentAgainUntilTheServiceTakesIt)
{
    sign_in();
    add_local("a", "2025-03-01T10:00:00Z");
    add_remote(QStringLiteral("a"), QStringLiteral("2025-03-01T10:00:00Z"));
    const QString deleted_at = QStringLiteral("2025-03-06T10:00:00.000Z");
    // Soft-deleted here, with updated_at moved to the deletion instant.
    run("UPDATE roast_sessions SET deleted_at = '2025-03-06T10:00:00.000Z', updated_at = '2025-03-06T10:00:00.000Z' "
        "WHERE id = 'a'");
    // Two PATCH failures cover pushDeletion and the pushPending retry, so the third attempt, made
    // by fullSync before its listing, succeeds.
    service.fail_next({"PATCH", QStringLiteral("roast_sessions")}, 2, 503,
                      QJsonObject{{QStringLiteral("message"), QStringLiteral("service unavailable")}});

    wait(sync.pushDeletion(QStringLiteral("a"), deleted_at));
    EXPECT_TRUE(remote_row(QStringLiteral("a")).value(QStringLiteral("deleted_at")).isNull());
    // pending_sync = 1 marks the deletion as still owed to the service.
    EXPECT_EQ(local("a")["pending_sync"], 1);
    wait(sync.pushPending());  // a sign-in: the service still refuses
    EXPECT_TRUE(remote_row(QStringLiteral("a")).value(QStringLiteral("deleted_at")).isNull());
    EXPECT_EQ(local("a")["pending_sync"], 1);

    const BatchSyncResult result = wait(sync.fullSync(listed()));
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QLatin1Char('\n')).toStdString();
    // Compared as instants, because the service may store another text form.
    EXPECT_EQ(parse_instant(remote_row(QStringLiteral("a")).value(QStringLiteral("deleted_at")).toString()),
              parse_instant(deleted_at));
    EXPECT_EQ(local("a")["pending_sync"], 0);
    EXPECT_EQ(local("a")["name"], "Here") << "the deleted batch stays here, hidden";
}

// Per-batch failures are errors of that batch; the sync goes on with the others.
TEST_F(BatchSyncTest, FailuresAreReportedPerBatchAndLeaveNothingHalfDone)
{
    sign_in();
    // A pulled batch whose local write fails (a phase the local table refuses) leaves no row behind.
    add_remote(QStringLiteral("bad"), QStringLiteral("2025-03-01T10:00:00Z"));
    QJsonArray phases = service.rows(QStringLiteral("roast_phases"));
    // Removes every seeded phase; at this point only "bad" has any.
    service.tables().remove_where(QStringLiteral("roast_phases"), [](const QJsonObject &) { return true; });
    QJsonObject odd = phases.first().toObject();
    odd.insert(QStringLiteral("phase"), QStringLiteral("cooling"));
    // A single phase named "cooling", which the local table refuses, so writing the pulled batch
    // fails.
    service.seed(QStringLiteral("roast_phases"), QJsonArray{odd});
    add_remote(QStringLiteral("good"), QStringLiteral("2025-03-01T10:00:00Z"));
    // A batch changed here whose push fails counts as an error, not as pushed.
    add_local("changed", "2025-03-05T10:00:00Z");
    add_remote(QStringLiteral("changed"), QStringLiteral("2025-03-01T10:00:00Z"));
    // The one push request, carrying "changed", fails with 500.
    service.fail_next({"POST", QStringLiteral("push_sessions")}, 1, 500,
                      QJsonObject{{QStringLiteral("message"), QStringLiteral("push refused")}});

    const BatchSyncResult result = wait(sync.fullSync(listed()));
    EXPECT_EQ(result.pushed, 0);
    EXPECT_EQ(result.pulled, 1);
    ASSERT_EQ(result.errors.size(), 2) << result.errors.join(QLatin1Char('\n')).toStdString();
    // The push error comes first, then the pull error, each naming the batch id in parentheses.
    EXPECT_EQ(result.errors[0], QStringLiteral("Push failed (changed): push refused"));
    EXPECT_TRUE(result.errors[1].startsWith(QStringLiteral("Pull failed (bad): "))) << result.errors[1].toStdString();
    EXPECT_EQ(local("changed")["pending_sync"], 1);
    // The failed pull leaves neither a session row nor events, so its write is all or nothing.
    EXPECT_TRUE(local("bad").is_null());
    EXPECT_EQ(local_children("roast_events", "bad"), 0u);
    // The other pulled batch is stored despite the failure.
    EXPECT_TRUE(local("good").is_object());
}

TEST_F(BatchSyncTest, ASoftDeletionReachesTheServiceEvenWithAutomaticSyncOff)
{
    sign_in();
    // Automatic sync is off, yet the deletion below is still sent.
    settings.set(Json{{"autoSyncEnabled", false}});
    add_remote(QStringLiteral("a"), QStringLiteral("2025-03-01T10:00:00Z"));
    wait(sync.pushDeletion(QStringLiteral("a"), QStringLiteral("2025-03-06T10:00:00.000Z")));
    const QJsonObject row = remote_row(QStringLiteral("a"));
    EXPECT_EQ(parse_instant(row.value(QStringLiteral("deleted_at")).toString()),
              parse_instant(QStringLiteral("2025-03-06T10:00:00Z")));
    // The service's updated_at moves to the deletion instant too.
    EXPECT_EQ(parse_instant(row.value(QStringLiteral("updated_at")).toString()),
              parse_instant(QStringLiteral("2025-03-06T10:00:00Z")));
}

}  // namespace
}  // namespace quelvane::ui

namespace quelvane::ui {
namespace {

TEST_F(BatchSyncTest, ARoastSavedHereIntoARowDeletedElsewhereStaysAndGoesUpUndeleted)
{
    sign_in();
    // Another installation deleted the batch while it was an empty placeholder; the roast was saved
    // into it here later.
    add_remote(QStringLiteral("a"), QStringLiteral("2025-03-02T10:00:00Z"), QStringLiteral("2025-03-02T10:00:00Z"));
    // The local updated_at of 10:05 is after the remote deletion at 10:00, so the batch is
    // revived: kept here and pushed with deleted_at cleared.
    add_local("a", "2025-03-02T10:05:00Z", "Saved roast");
    const BatchSyncResult result = wait(sync.fullSync(listed()));
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(local("a")["deleted_at"].is_null()) << "the finished roast is not deleted here";
    const QJsonObject there = remote_row(QStringLiteral("a"));
    EXPECT_TRUE(there.value(QStringLiteral("deleted_at")).isNull()) << "and is visible on the service again";
    EXPECT_EQ(there.value(QStringLiteral("name")).toString(), QStringLiteral("Saved roast"));
}

}  // namespace
}  // namespace quelvane::ui
