/*
 * Tests RemoteTableClient, the client for a REST table service with row filters, paging, writes
 * and remote procedure calls. It runs against FakeRemoteService, which keeps tables in memory,
 * shows each caller only their own rows, logs every request with its query, headers and body size,
 * and can be told to fail, drop or expire calls. The fixture builds the service, a memory vault,
 * an AuthClient on the service's config and the table client on that auth, in that member order,
 * then adds one user, whom most tests sign in first. Each call is awaited with test::wait, and its
 * ok(), value() and error() are checked alongside the service's request log. The closing tests
 * cover parse_instant, remote_instant and the log lines of signed_in_user_id.
 */
#include "services/remote_table_client.h"

#include "services/auth_client.h"
#include "services/session_vault.h"
#include "support/await.h"
#include "support/fake_remote_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::FakeRemoteService;
using test::wait;

// Keeps the order of the rows, so callers can compare against an expected order.
QStringList ids_of(const QJsonArray &rows)
{
    QStringList ids;
    for (const QJsonValue &row : rows)
        ids.append(row.toObject().value(QStringLiteral("id")).toString());
    return ids;
}

class RemoteTableClientTest : public ::testing::Test
{
protected:
    // Members start in declaration order: the service must exist before auth reads its config, and
    // auth before the client built on it.
    RemoteTableClientTest() : auth(service.config(), vault), client(auth)
    {
        // The returned id becomes the default owner of seeded rows.
        user = service.add_user(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"));
    }

    void sign_in()
    {
        ASSERT_TRUE(wait(auth.sign_in(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"))).ok());
    }

    // An empty owner means the fixture user; any other owner makes a row the caller cannot see.
    QJsonObject roaster(const QString &id, const QString &name, const QString &owner = {}) const
    {
        return QJsonObject{{QStringLiteral("id"), id},
                           {QStringLiteral("user_id"), owner.isEmpty() ? user : owner},
                           {QStringLiteral("name"), name}};
    }

    FakeRemoteService service;
    MemorySessionVault vault;
    AuthClient auth;
    RemoteTableClient client;
    QString user;
};

// Each value must reach the service exactly as written: a "+" left raw or a comma left unquoted
// would select other rows (or none) without any error.
TEST_F(RemoteTableClientTest, FilterValuesArriveAsWritten)
{
    sign_in();
    // Values come in near-twins: each "+" has a twin with a space, since an unencoded "+" decodes
    // to a space, and "a,b" sits beside "a"; quotes, backslash, brackets, "%", "&" and "=" also
    // have meaning in a query.
    const QStringList names{QStringLiteral("2026-01-02T03:04:05+00:00"), QStringLiteral("2026-01-02T03:04:05 00:00"),
                            QStringLiteral("ana+1@example.com"),        QStringLiteral("ana 1@example.com"),
                            QStringLiteral("a,b"),                      QStringLiteral("a"),
                            QStringLiteral("say \"hi\""),               QStringLiteral("back\\slash (x.y: z)"),
                            QStringLiteral("100% & more=")};
    QJsonArray rows;
    // Ids r0 to r8 match each name's index, so the expected lists read straight off the names.
    for (qsizetype i = 0; i < names.size(); ++i)
        rows.append(roaster(QStringLiteral("r%1").arg(i), names[i]));
    service.seed(QStringLiteral("roasters"), rows);

    struct Case
    {
        RemoteFilter filter;
        QStringList expected;
    };
    // eq must not match a twin; neq returns every other row; in with several values returns them
    // in id order; a value that matches nothing just adds no row.
    const std::vector<Case> cases{
        {RemoteFilter::eq(QStringLiteral("name"), names[0]), {QStringLiteral("r0")}},
        {RemoteFilter::eq(QStringLiteral("name"), names[2]), {QStringLiteral("r2")}},
        {RemoteFilter::eq(QStringLiteral("name"), names[8]), {QStringLiteral("r8")}},
        {RemoteFilter::neq(QStringLiteral("name"), names[2]),
         {QStringLiteral("r0"), QStringLiteral("r1"), QStringLiteral("r3"), QStringLiteral("r4"), QStringLiteral("r5"),
          QStringLiteral("r6"), QStringLiteral("r7"), QStringLiteral("r8")}},
        {RemoteFilter::in(QStringLiteral("name"), {names[4]}), {QStringLiteral("r4")}},
        {RemoteFilter::in(QStringLiteral("name"), {names[6], names[7], names[2]}),
         {QStringLiteral("r2"), QStringLiteral("r6"), QStringLiteral("r7")}},
        {RemoteFilter::in(QStringLiteral("name"), {names[0], QStringLiteral("missing")}), {QStringLiteral("r0")}},
    };
    for (const Case &c : cases) {
        // Labels each case as op.value, so a failure names the filter that went wrong.
        SCOPED_TRACE(qPrintable(c.filter.op + QLatin1Char('.') + c.filter.value));
        // The order "id.asc" makes the expected lists sorted; single-digit ids sort the same as
        // text and as numbers.
        const auto result = wait(client.select(QStringLiteral("roasters"), RemoteQuery{QStringLiteral("id,name"), {c.filter},
                                                                                       QStringLiteral("id.asc")}));
        ASSERT_TRUE(result.ok()) << qPrintable(result.error().message);
        EXPECT_EQ(ids_of(result.value()), c.expected);
    }
    // No raw "+" on the wire at all.
    for (const auto &request : service.requests_to(QStringLiteral("roasters")))
        EXPECT_FALSE(request.query.contains(QLatin1Char('+'))) << qPrintable(request.query);
}

TEST_F(RemoteTableClientTest, InstantFiltersCompareInstants)
{
    sign_in();
    // One stored time has a zone marker and milliseconds, the other neither; both must compare as
    // instants.
    service.seed(QStringLiteral("roast_sessions"),
                 QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("early")}, {QStringLiteral("user_id"), user},
                                        {QStringLiteral("updated_at"), QStringLiteral("2026-01-02T03:04:05.000Z")}},
                            QJsonObject{{QStringLiteral("id"), QStringLiteral("late")}, {QStringLiteral("user_id"), user},
                                        {QStringLiteral("updated_at"), QStringLiteral("2026-01-02 05:00:00")}}});
    // 04:30 at +01:00 is 03:30 UTC: only "late" is after it.
    const auto result = wait(client.select(
        QStringLiteral("roast_sessions"),
        RemoteQuery{QStringLiteral("id,updated_at"), {RemoteFilter::gt(QStringLiteral("updated_at"), QStringLiteral("2026-01-02T04:30:00+01:00"))}}));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().message);
    // "early" is 03:04:05 UTC and falls before 03:30 UTC, while "late" at 05:00 falls after it.
    EXPECT_EQ(ids_of(result.value()), QStringList{QStringLiteral("late")});
    // The service answers in its own form; both sides read it as the same instant.
    EXPECT_EQ(result.value().at(0)[QStringLiteral("updated_at")].toString(), QStringLiteral("2026-01-02T05:00:00+00:00"));
}

TEST_F(RemoteTableClientTest, SelectAllReadsEveryPageInKeyOrder)
{
    sign_in();
    QJsonArray rows;
    // Rows are seeded in reverse, so the order seen can only come from the query; two-digit ids
    // make text order match number order.
    for (int i = 24; i >= 0; --i)
        rows.append(roaster(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("n")));
    // Another user's rows are not the caller's and are never counted.
    rows.append(roaster(QStringLiteral("other"), QStringLiteral("n"), QStringLiteral("someone-else")));
    service.seed(QStringLiteral("roasters"), rows);

    // A page size of 10 over 25 rows gives pages at offsets 0, 10 and 20.
    const auto result = wait(client.select_all(QStringLiteral("roasters"), RemoteQuery{QStringLiteral("id")}, 10));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().message);
    QStringList expected;
    for (int i = 0; i < 25; ++i)
        expected.append(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(ids_of(result.value()), expected);

    const auto requests = service.requests_to(QStringLiteral("roasters"));
    // Three requests: the third page holds only 5 rows, and no fourth request follows.
    ASSERT_EQ(requests.size(), 3U);
    for (size_t i = 0; i < requests.size(); ++i) {
        // Every page asks for the exact total and the id order, and each offset steps by the page
        // size.
        EXPECT_EQ(requests[i].headers.value("prefer"), "count=exact");
        EXPECT_TRUE(requests[i].query.contains(QStringLiteral("order=id.asc")));
        EXPECT_TRUE(requests[i].query.contains(QStringLiteral("offset=%1").arg(i * 10))) << qPrintable(requests[i].query);
    }

    // An exact multiple of the page size needs no empty page to know it is done.
    service.clear_log();
    // The filter leaves r00 to r19, two full pages; with the total known exactly, no third request
    // for an empty page is made.
    const auto twenty = wait(client.select_all(
        QStringLiteral("roasters"), RemoteQuery{QStringLiteral("id"), {RemoteFilter::lt(QStringLiteral("id"), QStringLiteral("r20"))}}, 10));
    ASSERT_TRUE(twenty.ok());
    EXPECT_EQ(twenty.value().size(), 20);
    EXPECT_EQ(service.requests_to(QStringLiteral("roasters")).size(), 2U);

    // No matching rows is a success with an empty result, not an error.
    const auto empty = wait(client.select_all(
        QStringLiteral("roasters"), RemoteQuery{QStringLiteral("id"), {RemoteFilter::eq(QStringLiteral("id"), QStringLiteral("none"))}}, 10));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().isEmpty());
}

// A listing that changed between pages has skipped or repeated rows; acting on its absences would
// delete rows that still exist.
TEST_F(RemoteTableClientTest, SelectAllRefusesAListingThatDoesNotAddUp)
{
    sign_in();
    const auto is_first = [](const QJsonObject &row) { return row[QStringLiteral("id")].toString() == QStringLiteral("r00"); };
    struct Case
    {
        const char *name;
        std::function<void()> between_pages;
    };
    const std::vector<Case> cases{
        // Every later row moves up by one: "r10" would never be read.
        {"a row deleted", [&] { service.tables().remove_where(QStringLiteral("roasters"), is_first); }},
        {"a row added", [&] { service.seed(QStringLiteral("roasters"), {roaster(QStringLiteral("r00a"), QStringLiteral("n"))}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the table before each case, so each starts with rows r00 to r14.
        service.tables().remove_where(QStringLiteral("roasters"), [](const QJsonObject &) { return true; });
        QJsonArray rows;
        for (int i = 0; i < 15; ++i)
            rows.append(roaster(QStringLiteral("r%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("n")));
        service.seed(QStringLiteral("roasters"), rows);
        int pages = 0;
        // The hook counts requests to the table and changes it at the second, the request for the
        // second page.
        service.on_request([&](const FakeRemoteService::LoggedRequest &request) {
            if (request.target == QStringLiteral("roasters") && ++pages == 2)
                c.between_pages();
        });

        // Deleting r00 shifts the rows so the offset-10 page starts at r11 and r10 is never read;
        // adding r00a pushes r09 into the second page, so it is read twice.
        const auto result = wait(client.select_all(QStringLiteral("roasters"), RemoteQuery{QStringLiteral("id")}, 10));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().code, QStringLiteral("incomplete_listing"));
    }
    // Removes the hook, whose captures refer to this test's locals.
    service.on_request({});
}

TEST_F(RemoteTableClientTest, AnExpiredTokenIsRefreshedOnceAndTheCallResent)
{
    sign_in();
    service.seed(QStringLiteral("roasters"), {roaster(QStringLiteral("r1"), QStringLiteral("Probat"))});
    // Every token now in use is refused, so the first select must refresh before it succeeds.
    service.expire_access_tokens();

    const auto result = wait(client.select(QStringLiteral("roasters"), RemoteQuery{}));
    ASSERT_TRUE(result.ok()) << qPrintable(result.error().message);
    EXPECT_EQ(ids_of(result.value()), QStringList{QStringLiteral("r1")});
    // One refresh and two calls, the second with a different authorization header.
    EXPECT_EQ(service.refresh_count(), 1);
    const auto calls = service.requests_to(QStringLiteral("roasters"));
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_NE(calls[0].headers.value("authorization"), calls[1].headers.value("authorization"));

    // Refused again after the refresh: the answer stands, nothing loops.
    service.clear_log();
    // The call fails ten times, far more than the client tries: a refused resend ends it after two
    // requests.
    service.fail_next({"GET", QStringLiteral("roasters")}, 10, 401,
                      QJsonObject{{QStringLiteral("code"), QStringLiteral("PGRST303")}, {QStringLiteral("message"), QStringLiteral("JWT expired")}});
    const auto refused = wait(client.select(QStringLiteral("roasters"), RemoteQuery{}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().status, 401);
    EXPECT_EQ(refused.error().code, QStringLiteral("PGRST303"));
    EXPECT_EQ(service.requests_to(QStringLiteral("roasters")).size(), 2U);
    // Two refreshes counted in all: the one from the first part plus the single one tried here.
    EXPECT_EQ(service.refresh_count(), 2);
}

TEST_F(RemoteTableClientTest, ErrorsCarryTheServiceBody)
{
    sign_in();
    service.seed(QStringLiteral("roasters"), {roaster(QStringLiteral("r1"), QStringLiteral("Mine")),
                                              roaster(QStringLiteral("theirs"), QStringLiteral("B's"), QStringLiteral("user-b"))});

    // Inserting an id that already exists fails with the status, code and details the service
    // sent; a hint the service omits stays empty.
    const auto duplicate = wait(client.insert(QStringLiteral("roasters"), {roaster(QStringLiteral("r1"), QStringLiteral("Again"))}));
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().status, 409);
    EXPECT_EQ(duplicate.error().code, QStringLiteral("23505"));
    EXPECT_EQ(duplicate.error().details, QStringLiteral("Key (id)=(r1) already exists."));
    EXPECT_TRUE(duplicate.error().hint.isEmpty());

    // Someone else's row under the same key is theirs: a merge must not take it over.
    const auto takeover = wait(client.upsert(QStringLiteral("roasters"), {roaster(QStringLiteral("theirs"), QStringLiteral("Mine now"))},
                                             QStringLiteral("id")));
    ASSERT_FALSE(takeover.ok());
    EXPECT_EQ(takeover.error().status, 403);
    EXPECT_EQ(takeover.error().code, QStringLiteral("42501"));
    // Row 1 is the other user's row, still under its old name.
    EXPECT_EQ(service.rows(QStringLiteral("roasters")).at(1)[QStringLiteral("name")].toString(), QStringLiteral("B's"));

    // A single 500 whose body fills every field, to show each one reaches the error.
    service.fail_next({"POST", QStringLiteral("push_sessions")}, 1, 500,
                      QJsonObject{{QStringLiteral("code"), QStringLiteral("XX000")}, {QStringLiteral("message"), QStringLiteral("boom")},
                                  {QStringLiteral("details"), QStringLiteral("d")}, {QStringLiteral("hint"), QStringLiteral("h")}});
    const auto failed = wait(client.rpc(QStringLiteral("push_sessions"), {}));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().status, 500);
    EXPECT_EQ(failed.error().code, QStringLiteral("XX000"));
    EXPECT_EQ(failed.error().message, QStringLiteral("boom"));
    EXPECT_EQ(failed.error().details, QStringLiteral("d"));
    EXPECT_EQ(failed.error().hint, QStringLiteral("h"));

    // Dropped calls end with status 0, the mark of a call that got no HTTP answer.
    service.drop_next({"GET", QStringLiteral("roasters")}, 5);
    const auto dropped = wait(client.select(QStringLiteral("roasters"), RemoteQuery{}));
    ASSERT_FALSE(dropped.ok());
    EXPECT_EQ(dropped.error().status, 0);
}

TEST_F(RemoteTableClientTest, SingleRowAnswersTheObjectOrPgrst116)
{
    sign_in();
    service.seed(QStringLiteral("general_settings"),
                 {QJsonObject{{QStringLiteral("user_id"), user}, {QStringLiteral("temperature_unit"), QStringLiteral("C")}}});

    const auto found = wait(client.select_single(QStringLiteral("general_settings"),
                                                 RemoteQuery{QStringLiteral("*"), {RemoteFilter::eq(QStringLiteral("user_id"), user)}}));
    ASSERT_TRUE(found.ok()) << qPrintable(found.error().message);
    EXPECT_EQ(found.value()[QStringLiteral("temperature_unit")].toString(), QStringLiteral("C"));
    // A single-row read asks for one object instead of an array.
    EXPECT_EQ(service.requests().back().headers.value("accept"), "application/vnd.pgrst.object+json");

    const auto missing = wait(client.select_single(
        QStringLiteral("general_settings"), RemoteQuery{QStringLiteral("*"), {RemoteFilter::eq(QStringLiteral("user_id"), QStringLiteral("nobody"))}}));
    ASSERT_FALSE(missing.ok());
    // When no row matches, the service's own 406 answer and code are passed through.
    EXPECT_EQ(missing.error().status, 406);
    EXPECT_EQ(missing.error().code, QStringLiteral("PGRST116"));
}

TEST_F(RemoteTableClientTest, WritesAskForTheStoredRowsAndCountTheBytes)
{
    sign_in();
    const auto inserted = wait(client.insert(QStringLiteral("roasters"), {roaster(QStringLiteral("r1"), QStringLiteral("One"))}));
    ASSERT_TRUE(inserted.ok()) << qPrintable(inserted.error().message);
    EXPECT_EQ(ids_of(inserted.value()), QStringList{QStringLiteral("r1")});
    // Writes ask for the stored rows to come back, so the caller sees what the service kept.
    EXPECT_EQ(service.requests().back().headers.value("prefer"), "return=representation");
    EXPECT_EQ(service.requests().back().headers.value("content-type"), "application/json");
    EXPECT_EQ(service.requests().back().headers.value("apikey"), FakeRemoteService::client_key().toUtf8());

    // r1 gets a model and a new name, while r2 is new; the upsert must return both rows.
    QJsonObject change = roaster(QStringLiteral("r1"), QStringLiteral("Renamed"));
    change.remove(QStringLiteral("name"));
    change.insert(QStringLiteral("model"), QStringLiteral("L12"));
    change.insert(QStringLiteral("name"), QStringLiteral("Renamed"));
    const auto merged = wait(client.upsert(QStringLiteral("roasters"), {change, roaster(QStringLiteral("r2"), QStringLiteral("Two"))},
                                           QStringLiteral("id")));
    ASSERT_TRUE(merged.ok()) << qPrintable(merged.error().message);
    EXPECT_EQ(merged.value().size(), 2);
    // The conflict column is the only query item of the upsert.
    EXPECT_EQ(service.requests().back().query, QStringLiteral("on_conflict=id"));
    // Duplicates are merged, not replaced, which is why the model survives the later rename.
    EXPECT_EQ(service.requests().back().headers.value("prefer"), "resolution=merge-duplicates,return=representation");

    // A conditional update: only the caller that still matches changes the row.
    const auto claimed = wait(client.update(QStringLiteral("roasters"),
                                            {RemoteFilter::eq(QStringLiteral("id"), QStringLiteral("r1")),
                                             RemoteFilter::eq(QStringLiteral("name"), QStringLiteral("Renamed"))},
                                            QJsonObject{{QStringLiteral("name"), QStringLiteral("Claimed")}}));
    // The first update matches both filters and changes one row.
    ASSERT_TRUE(claimed.ok());
    EXPECT_EQ(claimed.value().size(), 1);
    const auto late = wait(client.update(QStringLiteral("roasters"),
                                         {RemoteFilter::eq(QStringLiteral("id"), QStringLiteral("r1")),
                                          RemoteFilter::eq(QStringLiteral("name"), QStringLiteral("Renamed"))},
                                         QJsonObject{{QStringLiteral("name"), QStringLiteral("Too late")}}));
    // The name no longer matches, so the update succeeds with no rows rather than failing.
    ASSERT_TRUE(late.ok());
    EXPECT_TRUE(late.value().isEmpty());

    ASSERT_TRUE(wait(client.remove(QStringLiteral("roasters"), {RemoteFilter::in(QStringLiteral("id"), {QStringLiteral("r2")})})).ok());
    const QJsonArray left = service.rows(QStringLiteral("roasters"));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.at(0)[QStringLiteral("name")].toString(), QStringLiteral("Claimed"));
    EXPECT_EQ(left.at(0)[QStringLiteral("model")].toString(), QStringLiteral("L12"));

    // Without a filter nothing is sent: it would change every row of the account.
    EXPECT_FALSE(wait(client.remove(QStringLiteral("roasters"), {})).ok());
    // The last DELETE logged is the removal of r2; the filterless remove added no request.
    EXPECT_EQ(service.requests_to(QStringLiteral("roasters")).back().method, "DELETE");
    // Five calls reached the table: insert, upsert, two updates and one delete.
    EXPECT_EQ(service.requests_to(QStringLiteral("roasters")).size(), 5U);

    qint64 bodies_sent = 0;
    for (const auto &request : service.requests())
        bodies_sent += request.body_size;
    // The byte count exceeds the body sizes alone, so it counts more than bodies; received bytes
    // never exceed what the service wrote.
    EXPECT_GT(client.bytes_sent(), bodies_sent);
    EXPECT_GT(client.bytes_received(), 0);
    EXPECT_LE(client.bytes_received(), service.bytes_out());
}

TEST_F(RemoteTableClientTest, PushSessionsReplacesChildrenAtomically)
{
    sign_in();
    service.seed(QStringLiteral("roast_sessions"), {QJsonObject{{QStringLiteral("id"), QStringLiteral("b-other")},
                                                                {QStringLiteral("user_id"), QStringLiteral("user-b")}}});
    // Builds one push item: a session with a fixed update time and the given number of events.
    const auto item = [](const QString &id, int events) {
        QJsonArray rows;
        for (int i = 0; i < events; ++i)
            rows.append(QJsonObject{{QStringLiteral("event_type"), QStringLiteral("FC")}, {QStringLiteral("time"), i}});
        return QJsonObject{{QStringLiteral("session"), QJsonObject{{QStringLiteral("id"), id},
                                                                   {QStringLiteral("updated_at"), QStringLiteral("2026-01-02T03:04:05.120Z")}}},
                           {QStringLiteral("events"), rows},
                           {QStringLiteral("phases"), QJsonArray{}}};
    };

    const auto first = wait(client.rpc(QStringLiteral("push_sessions"), {{QStringLiteral("p_items"), QJsonArray{item(QStringLiteral("b1"), 3)}}}));
    ASSERT_TRUE(first.ok()) << qPrintable(first.error().message);
    EXPECT_EQ(first.value().toArray().at(0)[QStringLiteral("id")].toString(), QStringLiteral("b1"));
    // Compared as instants, because the service may write the time in another form.
    EXPECT_EQ(parse_instant(first.value().toArray().at(0)[QStringLiteral("updated_at")].toString()),
              parse_instant(QStringLiteral("2026-01-02T03:04:05.120Z")));
    const auto second = wait(client.rpc(QStringLiteral("push_sessions"), {{QStringLiteral("p_items"), QJsonArray{item(QStringLiteral("b1"), 2)}}}));
    ASSERT_TRUE(second.ok());
    // The second push replaced three events with two, and each stored event belongs to the caller
    // although the items name no owner.
    EXPECT_EQ(service.rows(QStringLiteral("roast_events")).size(), 2);
    EXPECT_EQ(service.rows(QStringLiteral("roast_events")).at(0)[QStringLiteral("user_id")].toString(), user);

    // Another user's id anywhere in the call fails all of it.
    const auto refused = wait(client.rpc(QStringLiteral("push_sessions"),
                                         {{QStringLiteral("p_items"), QJsonArray{item(QStringLiteral("b1"), 5), item(QStringLiteral("b-other"), 1)}}}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, QStringLiteral("42501"));
    // Still two events: the b1 part of the refused call was not applied either.
    EXPECT_EQ(service.rows(QStringLiteral("roast_events")).size(), 2);
}

TEST_F(RemoteTableClientTest, NothingIsSentWithoutAConfiguredService)
{
    MemorySessionVault empty_vault;
    // A default RemoteConfig has no address, so the client must not send anything.
    AuthClient unconfigured(RemoteConfig{}, empty_vault);
    RemoteTableClient offline(unconfigured);
    EXPECT_FALSE(offline.configured());
    const auto selected = wait(offline.select(QStringLiteral("roasters"), RemoteQuery{}));
    ASSERT_FALSE(selected.ok());
    // The refusal is local: status 0 with its own code, and no bytes sent.
    EXPECT_EQ(selected.error().status, 0);
    EXPECT_EQ(selected.error().code, QStringLiteral("not_configured"));
    EXPECT_FALSE(wait(offline.select_all(QStringLiteral("roasters"), RemoteQuery{})).ok());
    EXPECT_FALSE(wait(offline.rpc(QStringLiteral("push_sessions"), {})).ok());
    EXPECT_EQ(offline.bytes_sent(), 0);
}

TEST_F(RemoteTableClientTest, SignedOutCallsCarryTheClientKeyAndSeeNothing)
{
    service.seed(QStringLiteral("roasters"), {roaster(QStringLiteral("r1"), QStringLiteral("Mine"))});
    const auto result = wait(client.select(QStringLiteral("roasters"), RemoteQuery{}));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value().isEmpty());
    // Without a session the client key is the bearer, and the user's rows stay hidden.
    EXPECT_EQ(service.requests().back().headers.value("authorization"), "Bearer " + FakeRemoteService::client_key().toUtf8());
}

// --- instants and the signed-in user ------------------------------------------------------------

TEST(RemoteInstant, ReadsEveryFormAsTheSameInstant)
{
    // Every form below names 03:04:05.120 UTC.
    const QDateTime expected(QDate(2026, 1, 2), QTime(3, 4, 5, 120), QTimeZone::utc());
    // Forms covered: "Z", a two-digit fraction, microseconds cut to milliseconds, +02:00, -0500
    // without a colon, and a space with no zone read as UTC.
    for (const char *text : {"2026-01-02T03:04:05.120Z", "2026-01-02T03:04:05.12+00:00", "2026-01-02T03:04:05.120456+00:00",
                             "2026-01-02T05:04:05.120+02:00", "2026-01-01T22:04:05.120-0500", "2026-01-02 03:04:05.120"}) {
        SCOPED_TRACE(text);
        const auto parsed = parse_instant(QString::fromLatin1(text));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, expected);
    }
    EXPECT_EQ(parse_instant(QStringLiteral("2026-01-02 03:04:05")), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
    // Refused: empty text, a word, month 13, a +25:00 offset and bare epoch seconds.
    for (const char *bad : {"", "yesterday", "2026-13-02T03:04:05Z", "2026-01-02T03:04:05+25:00", "1767323045"})
        EXPECT_FALSE(parse_instant(QString::fromLatin1(bad)).has_value()) << bad;

    // remote_instant always writes UTC with milliseconds and "Z", whatever zone the input carries.
    EXPECT_EQ(remote_instant(expected), QStringLiteral("2026-01-02T03:04:05.120Z"));
    EXPECT_EQ(remote_instant(expected.toTimeZone(QTimeZone(3600))), QStringLiteral("2026-01-02T03:04:05.120Z"));
    EXPECT_EQ(parse_instant(remote_instant_now()).has_value(), true);
}

// Routes every Qt message into a static list while an instance lives and restores the previous
// handler when it ends; the list is static because the handler is a plain function, so one capture
// should run at a time.
class LogCapture
{
public:
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines.append(message); }
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

TEST_F(RemoteTableClientTest, SignedInUserIdLogsTheRefreshItTries)
{
    {
        LogCapture capture;
        // No session is stored, so the call logs the missing session, tries a refresh, logs its
        // failure and returns nothing.
        EXPECT_FALSE(wait(signed_in_user_id(auth, QStringLiteral("[settings-sync]"))).has_value());
        ASSERT_EQ(capture.lines().size(), 2);
        EXPECT_EQ(capture.lines().at(0), QStringLiteral("[settings-sync] cached session missing, attempting refresh"));
        EXPECT_TRUE(capture.lines().at(1).startsWith(QStringLiteral("[settings-sync] session refresh failed: ")));
    }
    sign_in();
    LogCapture capture;
    // Once signed in, the id comes back and nothing is logged.
    EXPECT_EQ(wait(signed_in_user_id(auth, QStringLiteral("[settings-sync]"))), std::optional<QString>(user));
    EXPECT_TRUE(capture.lines().isEmpty());
}

}  // namespace
}  // namespace quelvane::ui
