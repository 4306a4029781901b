/*
 * Exercises AuthClient against a FakeAuthServer whose handler each test replaces and which records
 * every request for later inspection. Sessions live in a MemorySessionVault as JSON, so a test can
 * seed one before the client reads it, or read back what the client wrote. The client reads time
 * through a lambda over the fixture's `clock`, fixed at `now`, so every expiry and refresh delay
 * is an exact number. A last test covers KeychainSessionVault falling back to memory when no
 * session bus exists.
 */
#include "support/await.h"
#include "services/auth_client.h"
#include "services/session_vault.h"
#include "support/fake_auth_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUrlQuery>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::FakeAuthServer;
using Response = FakeAuthServer::Response;

// Fixed epoch seconds that serves as the client's clock, so an expires_in of 3600 must come back
// as exactly now + 3600.
constexpr qint64 now = 1'800'000'000;

class AuthClientTest : public ::testing::Test
{
protected:
    // The default handler answers 404, so a call a test did not plan for fails. The client
    // captures `this` to read `clock`. The members are declared clock, server, vault, client, so
    // the server's URL and the vault already exist when the client is built.
    explicit AuthClientTest()
        : server([](const FakeAuthServer::Request &) { return Response{404, {}}; }),
          client(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, vault, [this] { return clock; })
    {
    }

    // Seeds the vault as if an earlier run had signed in: access token a1, the given refresh
    // token, and an expiry relative to `now`.
    void store_session(qint64 expires_at, const QString &refresh = QStringLiteral("r1"))
    {
        AuthSession session;
        session.access_token = QStringLiteral("a1");
        session.refresh_token = refresh;
        session.expires_at = expires_at;
        session.user.email = QStringLiteral("ana@example.com");
        test::wait(vault.store(QJsonDocument(session.to_json()).toJson()));
    }

    // Reads the vault back through AuthSession::from_json with the same clock, returning nullopt
    // once the vault has been cleared.
    std::optional<AuthSession> stored()
    {
        const auto bytes = test::wait(vault.load());
        if (!bytes)
            return std::nullopt;
        return AuthSession::from_json(QJsonDocument::fromJson(*bytes).object(), clock);
    }

    qint64 clock = now;
    FakeAuthServer server;
    MemorySessionVault vault;
    AuthClient client;
};

TEST_F(AuthClientTest, SignInSendsTheKeyAndKeepsTheSession)
{
    server.set_handler([](const FakeAuthServer::Request &) {
        return Response{200, FakeAuthServer::session(QStringLiteral("a1"), QStringLiteral("r1"),
                                                     QStringLiteral("ana@example.com"), QStringLiteral("Ana"), 3600)};
    });
    QSignalSpy changes(&client, &AuthClient::authStateChanged);

    const auto result = test::wait(client.sign_in(QStringLiteral("ana@example.com"), QStringLiteral("secret1")));

    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().user.name, QStringLiteral("Ana"));
    // The fake session's expires_in of 3600 is added to the injected clock.
    EXPECT_EQ(result.value().expires_at, now + 3600);
    const auto &request = server.requests().at(0);
    EXPECT_EQ(request.method, "POST");
    // A password sign-in goes to the token endpoint with the password grant in the query.
    EXPECT_EQ(request.url.toString(), QStringLiteral("/auth/v1/token?grant_type=password"));
    EXPECT_EQ(request.headers.value("apikey"), "client-key");
    // Before anyone is signed in, both headers carry the client key.
    EXPECT_EQ(request.headers.value("authorization"), "Bearer client-key");
    EXPECT_EQ(request.body.value(QStringLiteral("password")).toString(), QStringLiteral("secret1"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<AuthChange>(), AuthChange::SignedIn);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->refresh_token, QStringLiteral("r1"));
    // Refreshed a minute before it expires, by the client's clock.
    EXPECT_EQ(client.scheduled_refresh_ms(), (3600 - AuthClient::refresh_margin) * 1000);

    // Signing out must also cancel the refresh timer that sign-in scheduled.
    QCoro::waitFor(client.sign_out());
    EXPECT_FALSE(client.scheduled_refresh_ms());
}

TEST_F(AuthClientTest, ReadsEveryErrorShapeOfTheService)
{
    struct Case
    {
        const char *name;
        int status;
        QJsonObject body;
        QString code;
        QString message;
    };
    // One case per error body shape the service may send. Where both a numeric `code` and
    // `error_code` appear, the string `error_code` wins, and `msg` stands in for `message`. OAuth
    // bodies use `error` and `error_description`. An empty body leaves the code empty and builds
    // the message from the status alone.
    const std::vector<Case> cases{
        {"current", 400,
         {{QStringLiteral("code"), QStringLiteral("invalid_credentials")},
          {QStringLiteral("message"), QStringLiteral("Invalid login credentials")}},
         QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")},
        {"older", 422,
         {{QStringLiteral("code"), 422},
          {QStringLiteral("error_code"), QStringLiteral("weak_password")},
          {QStringLiteral("msg"), QStringLiteral("Password should be at least 6 characters.")}},
         QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters.")},
        {"oauth", 400,
         {{QStringLiteral("error"), QStringLiteral("invalid_grant")},
          {QStringLiteral("error_description"), QStringLiteral("Invalid login credentials")}},
         QStringLiteral("invalid_grant"), QStringLiteral("Invalid login credentials")},
        {"no body", 500, {}, QString(), QStringLiteral("Request failed with status 500")},
    };
    for (const Case &c : cases) {
        // The handler captures `c` by reference and is replaced on each pass, so each sign-in sees
        // only its own case.
        server.set_handler([&](const FakeAuthServer::Request &) { return Response{c.status, c.body}; });
        const auto result = test::wait(client.sign_in(QStringLiteral("a@b.co"), QStringLiteral("x")));
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().status, c.status) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name;
        EXPECT_EQ(result.error().message, c.message) << c.name;
    }
    // None of the failed sign-ins may leave a session behind.
    EXPECT_FALSE(client.session());
}

TEST_F(AuthClientTest, AnUnreachableServiceIsANetworkError)
{
    // Listening on port 0 gets a free port, and closing the server at once leaves an address that
    // refuses connections.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QUrl address(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    // Built without a clock argument, so it uses its default clock. Only the error fields are
    // checked.
    AuthClient offline(RemoteConfig{address, QStringLiteral("k")}, vault);

    const auto result = test::wait(offline.sign_in(QStringLiteral("a@b.co"), QStringLiteral("secret1")));

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().status, 0);
    EXPECT_EQ(result.error().code, QStringLiteral("network"));
    EXPECT_TRUE(result.error().message.startsWith(QStringLiteral("network error: ")));
}

TEST_F(AuthClientTest, SignUpSendsTheNameAndTreatsAnEmptyIdentityListAsRegistered)
{
    // A user object with an empty identities array is the service's sign for an address that is
    // already registered.
    QJsonObject user{{QStringLiteral("id"), QStringLiteral("u")},
                     {QStringLiteral("email"), QStringLiteral("ana@example.com")},
                     {QStringLiteral("identities"), QJsonArray{}}};
    server.set_handler([&](const FakeAuthServer::Request &) { return Response{200, user}; });

    const auto taken = test::wait(
        client.sign_up(QStringLiteral("ana@example.com"), QStringLiteral("secret1"), QStringLiteral("Ana")));

    ASSERT_FALSE(taken.ok());
    EXPECT_TRUE(taken.error().message.contains(QStringLiteral("already registered")));
    // The display name travels inside the `data` object of the sign-up body.
    EXPECT_EQ(server.requests().at(0).body.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")),
              QStringLiteral("Ana"));

    // A fresh address whose confirmation is pending: no session yet, nobody signed in.
    user.insert(QStringLiteral("identities"), QJsonArray{QJsonObject{}});
    const auto pending = test::wait(
        client.sign_up(QStringLiteral("bo@example.com"), QStringLiteral("secret1"), QString()));
    ASSERT_TRUE(pending.ok());
    EXPECT_FALSE(pending.value());
    EXPECT_FALSE(server.requests().at(1).body.contains(QStringLiteral("data")));
    EXPECT_FALSE(client.session());
}

TEST_F(AuthClientTest, AnExpiringStoredSessionIsRefreshedWithItsSingleUseToken)
{
    // Thirty seconds left falls inside the refresh margin, so current_session must refresh before
    // it returns.
    store_session(now + 30, QStringLiteral("r-old"));
    server.set_handler([](const FakeAuthServer::Request &) {
        return Response{200, FakeAuthServer::session(QStringLiteral("a2"), QStringLiteral("r-new"),
                                                     QStringLiteral("ana@example.com"))};
    });
    QSignalSpy changes(&client, &AuthClient::authStateChanged);

    const auto current = test::wait(client.current_session());

    ASSERT_TRUE(current.ok());
    ASSERT_TRUE(current.value());
    EXPECT_EQ(current.value()->access_token, QStringLiteral("a2"));
    // requests_to filters the recorded requests by path. Exactly one refresh is expected.
    const auto refreshes = server.requests_to(QStringLiteral("/token"));
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].url.query(), QStringLiteral("grant_type=refresh_token"));
    EXPECT_EQ(refreshes[0].body.value(QStringLiteral("refresh_token")).toString(), QStringLiteral("r-old"));
    // The refresh token is single use, so its replacement must overwrite the stored one.
    EXPECT_EQ(stored()->refresh_token, QStringLiteral("r-new"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<AuthChange>(), AuthChange::TokenRefreshed);
}

TEST_F(AuthClientTest, AFreshStoredSessionNeedsNoCallAndARefusedRefreshSignsOut)
{
    // With an hour left, current_session answers from the vault and sends nothing.
    store_session(now + 3600);
    const auto fresh = test::wait(client.current_session());
    ASSERT_TRUE(fresh.ok() && fresh.value());
    EXPECT_TRUE(server.requests().empty());

    server.set_handler([](const FakeAuthServer::Request &) {
        return Response{400, {{QStringLiteral("code"), QStringLiteral("refresh_token_not_found")},
                              {QStringLiteral("message"), QStringLiteral("Invalid Refresh Token")}}};
    });
    QSignalSpy changes(&client, &AuthClient::authStateChanged);
    // A refused refresh must clear both the client and the vault, and emit SignedOut exactly once.
    const auto refreshed = test::wait(client.refresh());

    EXPECT_FALSE(refreshed.ok());
    EXPECT_FALSE(client.session());
    EXPECT_FALSE(stored());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<AuthChange>(), AuthChange::SignedOut);
}

TEST_F(AuthClientTest, SignOutClearsTheSessionEvenWhenTheServiceRefuses)
{
    // Loading the stored session first gives sign_out an access token to send.
    store_session(now + 3600);
    (void)test::wait(client.current_session());
    server.set_handler([](const FakeAuthServer::Request &) { return Response{401, {}}; });

    test::wait(client.sign_out());

    ASSERT_EQ(server.requests_to(QStringLiteral("/logout")).size(), 1u);
    // The logout call authorises with the user's access token, not with the client key.
    EXPECT_EQ(server.requests_to(QStringLiteral("/logout"))[0].headers.value("authorization"), "Bearer a1");
    EXPECT_FALSE(client.session());
    EXPECT_FALSE(stored());
}

TEST_F(AuthClientTest, ARecoveryLinkSignsInForThePasswordResetOnly)
{
    // Only a /user request carrying the token from the link succeeds. Any other request gets 401.
    server.set_handler([](const FakeAuthServer::Request &request) {
        if (request.path.endsWith(QStringLiteral("/user")) && request.headers.value("authorization") == "Bearer ra")
            return Response{200, {{QStringLiteral("id"), QStringLiteral("u1")}, {QStringLiteral("email"), QStringLiteral("ana@example.com")}}};
        return Response{401, {{QStringLiteral("code"), QStringLiteral("bad_jwt")}}};
    });
    QSignalSpy changes(&client, &AuthClient::authStateChanged);

    const auto opened = test::wait(client.open_recovery_link(QUrl(QStringLiteral(
        "quelvane-scope://auth/recovery#access_token=ra&expires_in=600&refresh_token=rr&token_type=bearer&type=recovery"))));

    ASSERT_TRUE(opened.ok()) << opened.error().message.toStdString();
    ASSERT_TRUE(client.session());
    EXPECT_EQ(client.session()->user.email, QStringLiteral("ana@example.com"));
    EXPECT_EQ(client.session()->expires_at, now + 600);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<AuthChange>(), AuthChange::PasswordRecovery);
}

TEST(RecoveryLink, RejectsLinksThatCarryAnErrorOrNoRecovery)
{
    // A fragment that carries an error is rejected, and its error_code becomes the result's code.
    const auto expired = parse_recovery_link(
        QUrl(QStringLiteral("quelvane-scope://auth/recovery#error=access_denied&error_code=otp_expired&"
                            "error_description=Email+link+is+invalid+or+has+expired")),
        now);
    ASSERT_FALSE(expired.ok());
    EXPECT_EQ(expired.error().code, QStringLiteral("otp_expired"));

    const auto sign_in_link =
        parse_recovery_link(QUrl(QStringLiteral("quelvane-scope://auth/recovery#access_token=x&type=signup")), now);
    EXPECT_FALSE(sign_in_link.ok());
}

TEST_F(AuthClientTest, TheResetCodeAndTheResetEmailUseTheirOwnCalls)
{
    // /verify returns a session, and every other path returns an empty 200.
    server.set_handler([](const FakeAuthServer::Request &request) {
        if (request.path.endsWith(QStringLiteral("/verify")))
            return Response{200, FakeAuthServer::session(QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("ana@example.com"))};
        return Response{200, {}};
    });
    QSignalSpy changes(&client, &AuthClient::authStateChanged);

    ASSERT_TRUE(test::wait(client.request_password_reset(QStringLiteral("ana@example.com"))).ok());
    // The code is sent with surrounding spaces, which must be trimmed before it goes out.
    ASSERT_TRUE(test::wait(client.verify_recovery_code(QStringLiteral("ana@example.com"), QStringLiteral(" 123456 "))).ok());

    const auto recover = server.requests_to(QStringLiteral("/recover")).at(0);
    // The reset email's redirect_to is compared fully decoded, so percent-encoding does not
    // matter.
    EXPECT_EQ(QUrlQuery(recover.url).queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded),
              QStringLiteral("quelvane-scope://auth/recovery"));
    const auto verify = server.requests_to(QStringLiteral("/verify")).at(0);
    EXPECT_EQ(verify.body.value(QStringLiteral("type")).toString(), QStringLiteral("recovery"));
    EXPECT_EQ(verify.body.value(QStringLiteral("token")).toString(), QStringLiteral("123456"));
    // Only the verified code signs in, so sending the reset email adds no change of its own.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<AuthChange>(), AuthChange::PasswordRecovery);
}

TEST_F(AuthClientTest, AnExpiredTokenOnPasswordUpdateIsRefreshedOnceAndRetried)
{
    store_session(now + 3600);
    (void)test::wait(client.current_session());
    // Token refreshes hand out a2, and only requests with Bearer a2 succeed. The first PUT made
    // with a1 therefore gets 403 "token is expired", which forces a refresh and a retry.
    server.set_handler([](const FakeAuthServer::Request &request) {
        if (request.path.endsWith(QStringLiteral("/token")))
            return Response{200, FakeAuthServer::session(QStringLiteral("a2"), QStringLiteral("r2"), QStringLiteral("ana@example.com"))};
        if (request.headers.value("authorization") == "Bearer a2")
            return Response{200, {{QStringLiteral("id"), QStringLiteral("u")}, {QStringLiteral("email"), QStringLiteral("ana@example.com")}}};
        return Response{403, {{QStringLiteral("code"), QStringLiteral("bad_jwt")}, {QStringLiteral("message"), QStringLiteral("token is expired")}}};
    });

    const auto updated = test::wait(client.update_password(QStringLiteral("new-secret")));

    ASSERT_TRUE(updated.ok()) << updated.error().message.toStdString();
    const auto puts = server.requests_to(QStringLiteral("/user"));
    // Two /user requests: the rejected first attempt and the retry after the refresh.
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[1].method, "PUT");
    EXPECT_EQ(puts[1].body.value(QStringLiteral("password")).toString(), QStringLiteral("new-secret"));
}

TEST(AuthClientUnconfigured, SignsNobodyInAndCallsNothing)
{
    MemorySessionVault vault;
    // An empty RemoteConfig leaves the client unconfigured. current_session succeeds without a
    // session, and sign_in fails with not_configured.
    AuthClient client(RemoteConfig{}, vault);
    EXPECT_FALSE(client.configured());
    const auto current = test::wait(client.current_session());
    ASSERT_TRUE(current.ok());
    EXPECT_FALSE(current.value());
    EXPECT_EQ(test::wait(client.sign_in(QStringLiteral("a@b.co"), QStringLiteral("x"))).error().code,
              QStringLiteral("not_configured"));
}

}  // namespace
}  // namespace quelvane::ui

namespace quelvane::ui {
namespace {

// Skipped when a session bus exists, so the real keychain is never touched. Without one, store
// falls back to memory, which persistent() reports as false. The stored bytes still load back, and
// clear() empties them.
TEST(KeychainSessionVault, WithoutAKeychainKeepsTheSessionInMemoryAndSaysSo)
{
    // On a desktop session this would touch the developer's real keychain.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "a session bus is present";
    KeychainSessionVault vault;
    EXPECT_FALSE(test::wait(vault.load()));
    test::wait(vault.store(QByteArrayLiteral("{\"access_token\":\"a\"}")));
    EXPECT_FALSE(vault.persistent());
    EXPECT_EQ(test::wait(vault.load()), QByteArrayLiteral("{\"access_token\":\"a\"}"));
    test::wait(vault.clear());
    EXPECT_FALSE(test::wait(vault.load()));
}

}  // namespace
}  // namespace quelvane::ui
