/*
 * Runs RemoteLiveSessionTable against a fake remote service with two signed-in users. The service
 * declares session_id unique, so announcing a roast again updates its one row. The tests check
 * claiming of a pending session, status reads across users, the search for a user's newest open
 * session, and completing all of a user's open sessions.
 */
#include "handoff/remote_live_session_table.h"

#include "services/auth_client.h"
#include "services/remote_table_client.h"
#include "services/session_vault.h"
#include "support/await.h"
#include "support/fake_remote_service.h"

#include <QJsonArray>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::FakeRemoteService;
using test::wait;

/// One signed-in user's view of the live sessions.
struct Account
{
    // The user is created with a password and signed in before the table is used. The test waits
    // on sign-in here, and a failure is recorded without stopping the constructor.
    Account(FakeRemoteService &service, const QString &email) : auth(service.config(), vault), client(auth), table(client)
    {
        id = service.add_user(email, QStringLiteral("secret-1"));
        EXPECT_TRUE(wait(auth.sign_in(email, QStringLiteral("secret-1"))).ok());
    }

    MemorySessionVault vault;
    AuthClient auth;
    RemoteTableClient client;
    RemoteLiveSessionTable table;
    QString id;
};

// updated_at is written with remote_instant so seeded rows read the same as rows the table writes.
QJsonObject row(const QString &session_id, const QString &user_id, const QString &status, const QDateTime &updated)
{
    return {{QStringLiteral("session_id"), session_id},
            {QStringLiteral("user_id"), user_id},
            {QStringLiteral("source_device"), QStringLiteral("desktop")},
            {QStringLiteral("status"), status},
            {QStringLiteral("updated_at"), remote_instant(updated)}};
}

// Scans the service's raw rows, and gives an empty string when no row has that session id.
QString status_in_table(FakeRemoteService &service, const QString &session_id)
{
    for (const auto &value : service.rows(RemoteLiveSessionTable::table))
        if (value.toObject().value(QStringLiteral("session_id")).toString() == session_id)
            return value.toObject().value(QStringLiteral("status")).toString();
    return {};
}

class RemoteLiveSessionTableTest : public ::testing::Test
{
protected:
    // Declaring session_id unique is what makes a second announce update the existing row, not add
    // one.
    RemoteLiveSessionTableTest()
    {
        // The shipped schema makes a live session's `session_id` unique: one row per roast.
        service.tables().declare(RemoteLiveSessionTable::table, test::FakeRestTables::Rules{QStringLiteral("session_id")});
    }

    // ana and bob are built after service, since members are built in declaration order and both
    // sign in through it.
    FakeRemoteService service;
    Account ana{service, QStringLiteral("ana@example.com")};
    Account bob{service, QStringLiteral("bob@example.com")};
};

TEST_F(RemoteLiveSessionTableTest, OneRowPerSessionAndOnlyTheFirstClaimOfAPendingSessionWins)
{
    ASSERT_TRUE(wait(ana.table.announce(QStringLiteral("s1"), ana.id, QStringLiteral("desktop"))));
    ASSERT_TRUE(wait(ana.table.set_status(QStringLiteral("s1"), live_status::completed)));
    // Announcing again after completion keeps one row and sets its status back to active. The
    // first request's query asks for on_conflict=session_id.
    ASSERT_TRUE(wait(ana.table.announce(QStringLiteral("s1"), ana.id, QStringLiteral("desktop"))));
    EXPECT_EQ(service.rows(RemoteLiveSessionTable::table).size(), 1);
    EXPECT_EQ(wait(ana.table.status_of(QStringLiteral("s1"))), live_status::active);
    const auto upserts = service.requests_to(RemoteLiveSessionTable::table);
    EXPECT_TRUE(upserts.front().query.contains(QStringLiteral("on_conflict=session_id")));

    // A claim succeeds only on a pending session: it fails while active and marks the row
    // handed_off when it wins. Any later claim then fails.
    EXPECT_FALSE(wait(ana.table.claim(QStringLiteral("s1")))) << "nobody listens yet";
    ASSERT_TRUE(wait(ana.table.set_status(QStringLiteral("s1"), live_status::pending)));
    EXPECT_TRUE(wait(ana.table.claim(QStringLiteral("s1"))));
    EXPECT_FALSE(wait(ana.table.claim(QStringLiteral("s1")))) << "a second receiver loses";
    EXPECT_EQ(status_in_table(service, QStringLiteral("s1")), live_status::handed_off);
    // Bob cannot read the status of Ana's session, so status_of gives nothing.
    EXPECT_FALSE(wait(bob.table.status_of(QStringLiteral("s1")))) << "another user's session is not theirs to read";
}

TEST_F(RemoteLiveSessionTableTest, TheSearchSeesTheUsersOwnFreshOpenSessionsOnly)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With a two-minute cutoff, bob-live belongs to another user, ana-left-behind is 600 s old and
    // ana-done is completed. That leaves ana-older (30 s) and ana-live (5 s), and the newer one
    // wins.
    service.seed(RemoteLiveSessionTable::table,
                 QJsonArray{row(QStringLiteral("bob-live"), bob.id, live_status::active, now),
                            row(QStringLiteral("ana-left-behind"), ana.id, live_status::active, now.addSecs(-600)),
                            row(QStringLiteral("ana-done"), ana.id, live_status::completed, now),
                            row(QStringLiteral("ana-older"), ana.id, live_status::active, now.addSecs(-30)),
                            row(QStringLiteral("ana-live"), ana.id, live_status::pending, now.addSecs(-5))});

    const auto found = wait(ana.table.newest_open(ana.id, now.addSecs(-120)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->session_id, QStringLiteral("ana-live"));
    EXPECT_EQ(found->status, live_status::pending);
    // The user is named in the search itself, not left to the service's row rules.
    const auto search = service.requests_to(RemoteLiveSessionTable::table).back();
    EXPECT_TRUE(search.query.contains(QStringLiteral("user_id=eq.") + ana.id)) << search.query.toStdString();

    // complete_open completes every open row of Ana's, including the one past the cutoff, so even
    // a one-hour cutoff then finds nothing. Bob's row stays active and still shows in his own
    // search.
    ASSERT_TRUE(wait(ana.table.complete_open(ana.id)));
    EXPECT_FALSE(wait(ana.table.newest_open(ana.id, now.addSecs(-3600))));
    EXPECT_EQ(status_in_table(service, QStringLiteral("ana-left-behind")), live_status::completed);
    EXPECT_EQ(status_in_table(service, QStringLiteral("bob-live")), live_status::active);
    const auto bobs = wait(bob.table.newest_open(bob.id, now.addSecs(-120)));
    ASSERT_TRUE(bobs);
    EXPECT_EQ(bobs->session_id, QStringLiteral("bob-live"));
}

}  // namespace
}  // namespace quelvane::ui
