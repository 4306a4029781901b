/*
 * Talks to the remote service's authentication endpoints and keeps one signed-in session in
 * memory, mirrored into the session vault. Requests go through send, which turns transport
 * failures and statuses of 400 or more into an AuthError. A usable answer becomes an AuthSession
 * that adopt stores, schedules for refresh and announces through authStateChanged. Refreshes start
 * from a timer, from current_session or after a rejected token, and concurrent ones wait behind
 * the one in flight.
 */
#include "services/auth_client.h"

#include "services/session_vault.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

#include <limits>
#include <memory>

namespace quelvane::ui {
namespace {

struct ReplyDeleter
{
    // Uses deleteLater rather than delete, so the reply is freed only once control returns to the
    // event loop.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Returns the value of the first key that holds a non-empty string, or an empty string when none
// does; numbers and other non-string values are skipped.
QString first_text(const QJsonObject &body, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (const QJsonValue value = body.value(QLatin1String(key)); value.isString() && !value.toString().isEmpty())
            return value.toString();
    }
    return {};
}

// The service answers errors in three shapes, depending on its version; take the first field present.
AuthError read_error(int status, const QJsonObject &body)
{
    AuthError error;
    error.status = status;
    // For example, {"error": "invalid_grant", "error_description": "Invalid token"} gives the
    // message "Invalid token" and the code "invalid_grant", because "error" is the last fallback
    // in both lists.
    error.message = first_text(body, {"msg", "message", "error_description", "error"});
    error.code = first_text(body, {"error_code", "code", "error"});
    if (error.message.isEmpty())
        error.message = QStringLiteral("Request failed with status %1").arg(status);
    return error;
}

AuthError unexpected_answer()
{
    return AuthError{0, QStringLiteral("unexpected_answer"), QStringLiteral("Unexpected answer from the service")};
}

}  // namespace

AuthResult<AuthSession> parse_recovery_link(const QUrl &link, qint64 now)
{
    // The session travels in the fragment, not the query; the fragment is parsed raw and each
    // value is decoded on lookup, so an encoded '&' inside a value does not split it.
    const QUrlQuery fragment(link.fragment(QUrl::FullyEncoded));
    const auto value = [&](const char *key) { return fragment.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    // An error in the link wins over any tokens it also carries.
    if (fragment.hasQueryItem(QStringLiteral("error")) || fragment.hasQueryItem(QStringLiteral("error_description"))) {
        const QString description = value("error_description");
        return AuthError{0, value("error_code"), description.isEmpty() ? value("error") : description};
    }
    // Only a recovery link with an access token is accepted; a missing refresh token is allowed,
    // leaves refresh_token empty, and so stops scheduled refreshes.
    if (value("type") != QStringLiteral("recovery") || value("access_token").isEmpty())
        return AuthError{0, QStringLiteral("invalid_link"), QStringLiteral("The link is not a password-reset link")};

    AuthSession session;
    session.access_token = value("access_token");
    session.refresh_token = value("refresh_token");
    bool has_expiry = false;
    // Expiry falls back from expires_at, to now plus expires_in, to now plus an hour: with now
    // 1000 and only expires_in=600, expires_at is 1600.
    session.expires_at = value("expires_at").toLongLong(&has_expiry);
    if (!has_expiry) {
        bool has_lifetime = false;
        const qint64 lifetime = value("expires_in").toLongLong(&has_lifetime);
        session.expires_at = now + (has_lifetime ? lifetime : 3600);
    }
    return session;
}

AuthClient::AuthClient(RemoteConfig config, SessionVault &vault, Clock clock, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_vault(vault), m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentSecsSinceEpoch(); };
    m_refresh_timer.setSingleShot(true);
    // The timer only starts a refresh and drops its result, because refresh itself signs the user
    // out or re-arms the timer when it fails.
    connect(&m_refresh_timer, &QTimer::timeout, this, [this] { QCoro::connect(refresh(), this, [](auto &&) {}); });
}

bool AuthClient::session_persistent() const
{
    return m_vault.persistent();
}

AuthError AuthClient::not_configured()
{
    return AuthError{0, QStringLiteral("not_configured"), QStringLiteral("The remote service is not configured")};
}

QUrl AuthClient::endpoint(const QString &path) const
{
    QUrl url = m_config.base_url;
    const qsizetype query_at = path.indexOf(QLatin1Char('?'));
    // Splits off any query so it is not encoded into the path: "/token?grant_type=password" gives
    // the path "/auth/v1/token" and the query "grant_type=password"; with no '?', left(-1) keeps
    // the whole path.
    url.setPath(url.path() + QStringLiteral("/auth/v1") + path.left(query_at));
    if (query_at >= 0)
        url.setQuery(path.mid(query_at + 1), QUrl::StrictMode);
    return url;
}

QCoro::Task<AuthClient::Reply> AuthClient::send(const char *verb, QString path, QJsonObject body,
                                                std::optional<QString> bearer)
{
    QNetworkRequest request(endpoint(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", m_config.client_key.toUtf8());
    // Without a user token, the client key doubles as the bearer, as it does for sign-in and
    // refresh calls.
    request.setRawHeader("Authorization", "Bearer " + bearer.value_or(m_config.client_key).toUtf8());
    request.setRawHeader("X-Supabase-Api-Version", "2024-01-01");
    request.setTransferTimeout(15000);

    // GET requests carry no body; every other verb sends compact JSON, even for an empty object.
    const QByteArray payload = qstrcmp(verb, "GET") == 0 ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(m_network.sendCustomRequest(request, verb, payload));
    co_await reply.get();

    Reply out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    out.body = document.object();
    if (out.status == 0) {
        // Never reached the service; the text names the transport failure only.
        out.error = AuthError{0, QStringLiteral("network"), QStringLiteral("network error: ") + reply->errorString()};
    } else if (out.status >= 400) {
        out.error = read_error(out.status, out.body);
    }
    co_return out;
}

QCoro::Task<void> AuthClient::adopt(AuthSession session, AuthChange change)
{
    // The session, loaded flag and timer change before the vault write is awaited, so callers see
    // the new session at once; the signal waits for the write to finish.
    m_session = std::move(session);
    m_loaded = true;
    schedule_refresh();
    co_await m_vault.store(QJsonDocument(m_session->to_json()).toJson(QJsonDocument::Compact));
    Q_EMIT authStateChanged(change);
}

QCoro::Task<void> AuthClient::forget()
{
    // Marks loading as done so a later current_session does not bring the cleared session back
    // from the vault; callers emit the sign-out signal themselves.
    m_session.reset();
    m_loaded = true;
    m_refresh_timer.stop();
    co_await m_vault.clear();
}

void AuthClient::schedule_refresh()
{
    if (!m_session || m_session->refresh_token.isEmpty()) {
        m_refresh_timer.stop();
        return;
    }
    // Fires refresh_margin seconds before expiry, never at a negative delay, and is capped to an
    // int: with expires_at 4600 and the clock at 1000 the delay is 3540 s, or 3,540,000 ms; a
    // session that is already late refreshes at once.
    const qint64 seconds = std::max<qint64>(0, m_session->expires_at - refresh_margin - m_clock());
    m_refresh_timer.start(static_cast<int>(std::min<qint64>(seconds * 1000, std::numeric_limits<int>::max())));
}

QCoro::Task<AuthResult<std::optional<AuthSession>>> AuthClient::current_session()
{
    if (!configured())
        co_return std::optional<AuthSession>{};
    if (!m_loaded) {
        // Set before the await, so the vault is read at most once per client, and never after
        // adopt or forget has already set the state.
        m_loaded = true;
        // (GCC miscompiles a co_await inside an if-initialiser, so the value gets its own statement.)
        const std::optional<QByteArray> stored = co_await m_vault.load();
        if (stored) {
            m_session = AuthSession::from_json(QJsonDocument::fromJson(*stored).object(), m_clock());
            schedule_refresh();
        }
    }
    if (m_session && m_session->expires_at - m_clock() <= refresh_margin) {
        // A refused refresh token signs out; an unreachable service keeps the session for a later try.
        (void)co_await refresh();
    }
    // QCoro moves from an lvalue handed to co_return, so hand it a copy.
    co_return std::optional<AuthSession>(m_session);
}

QCoro::Task<AuthResult<AuthSession>> AuthClient::sign_in(QString email, QString password)
{
    if (!configured())
        co_return not_configured();
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    const Reply reply = co_await send("POST", QStringLiteral("/token?grant_type=password"), body, std::nullopt);
    if (reply.error)
        co_return *reply.error;
    // A successful answer without an access token counts as unexpected, not as a sign-in.
    auto session = AuthSession::from_json(reply.body, m_clock());
    if (!session)
        co_return unexpected_answer();
    co_await adopt(*session, AuthChange::SignedIn);
    co_return *session;
}

QCoro::Task<AuthResult<std::optional<AuthSession>>> AuthClient::sign_up(QString email, QString password, QString name)
{
    if (!configured())
        co_return not_configured();
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    // A blank name is left out; any other name is sent trimmed as data.name.
    if (!name.trimmed().isEmpty())
        body.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("name"), name.trimmed()}});
    const Reply reply = co_await send("POST", QStringLiteral("/signup"), body, std::nullopt);
    if (reply.error)
        co_return *reply.error;

    if (auto session = AuthSession::from_json(reply.body, m_clock())) {
        co_await adopt(*session, AuthChange::SignedIn);
        co_return session;
    }
    // With e-mail confirmation on, an address that is taken comes back as a user without identities.
    const QJsonObject user = reply.body.contains(QStringLiteral("user"))
                                 ? reply.body.value(QStringLiteral("user")).toObject()
                                 : reply.body;
    // Only an identities array that is present and empty counts as taken; with no identities field
    // identity_count is empty, so the call ends with no session and no error.
    if (AuthUser::from_json(user).identity_count == 0)
        co_return AuthError{reply.status, QStringLiteral("user_already_exists"), QStringLiteral("User already registered")};
    co_return std::optional<AuthSession>{};
}

QCoro::Task<AuthResult<void>> AuthClient::request_password_reset(QString email)
{
    if (!configured())
        co_return not_configured();
    const QString path = QStringLiteral("/recover?redirect_to=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(m_config.recovery_redirect));
    const QJsonObject body{{QStringLiteral("email"), email}};
    const Reply reply = co_await send("POST", path, body, std::nullopt);
    if (reply.error)
        co_return *reply.error;
    co_return AuthResult<void>{};
}

QCoro::Task<AuthResult<void>> AuthClient::verify_recovery_code(QString email, QString code)
{
    if (!configured())
        co_return not_configured();
    const QJsonObject body{{QStringLiteral("type"), QStringLiteral("recovery")},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("token"), code.trimmed()}};
    const Reply reply = co_await send("POST", QStringLiteral("/verify"), body, std::nullopt);
    if (reply.error)
        co_return *reply.error;
    auto session = AuthSession::from_json(reply.body, m_clock());
    if (!session)
        co_return unexpected_answer();
    co_await adopt(*session, AuthChange::PasswordRecovery);
    co_return AuthResult<void>{};
}

QCoro::Task<AuthResult<void>> AuthClient::open_recovery_link(QUrl link)
{
    if (!configured())
        co_return not_configured();
    auto parsed = parse_recovery_link(link, m_clock());
    if (!parsed.ok())
        co_return parsed.error();
    AuthSession session = std::move(parsed).value();
    // The link carries no user, so the user is fetched with the link's own access token as bearer
    // before the session is adopted.
    const Reply reply = co_await send("GET", QStringLiteral("/user"), QJsonObject(), session.access_token);
    if (reply.error)
        co_return *reply.error;
    session.user = AuthUser::from_json(reply.body);
    co_await adopt(std::move(session), AuthChange::PasswordRecovery);
    co_return AuthResult<void>{};
}

QCoro::Task<AuthResult<AuthUser>> AuthClient::update_password(QString password)
{
    if (!configured())
        co_return not_configured();
    if (!m_session)
        co_return AuthError{401, QStringLiteral("not_signed_in"), QStringLiteral("Not signed in")};
    const QJsonObject body{{QStringLiteral("password"), password}};
    Reply reply = co_await send("PUT", QStringLiteral("/user"), body, m_session->access_token);
    // Only the bad_jwt code triggers a retry; if the refresh fails, the first error is returned.
    if (reply.error && reply.error->code == QStringLiteral("bad_jwt")) {
        // An expired access token: refresh once and try again.
        const auto refreshed = co_await refresh();
        if (refreshed.ok())
            reply = co_await send("PUT", QStringLiteral("/user"), body, refreshed.value().access_token);
    }
    if (reply.error)
        co_return *reply.error;
    // Checked again because the refresh awaited above may have signed the user out.
    if (!m_session)
        co_return AuthError{401, QStringLiteral("not_signed_in"), QStringLiteral("Not signed in")};
    AuthSession updated = *m_session;
    updated.user = AuthUser::from_json(reply.body);
    co_await adopt(updated, AuthChange::UserUpdated);
    co_return updated.user;
}

QCoro::Task<void> AuthClient::sign_out()
{
    if (configured() && m_session) {
        // Whatever the service answers, the local session goes.
        (void)co_await send("POST", QStringLiteral("/logout?scope=local"), QJsonObject(), m_session->access_token);
    }
    co_await forget();
    Q_EMIT authStateChanged(AuthChange::SignedOut);
}

QCoro::Task<AuthResult<AuthSession>> AuthClient::refresh()
{
    if (!configured())
        co_return not_configured();
    // The refresh token is single-use: a second refresh started meanwhile waits for the first.
    if (m_refreshing) {
        // Waits for the refresh in flight and answers whatever session it left, or an error if
        // that refresh signed the user out.
        co_await qCoro(this, &AuthClient::refreshSettled);
        if (m_session)
            co_return AuthSession(*m_session);
        co_return AuthError{401, QStringLiteral("refresh_token_not_found"), QStringLiteral("No session to refresh")};
    }
    if (!m_session || m_session->refresh_token.isEmpty())
        co_return AuthError{401, QStringLiteral("refresh_token_not_found"), QStringLiteral("No session to refresh")};

    // Set before the first await, so any refresh that starts while this one waits on the network
    // takes the waiting branch above.
    m_refreshing = true;
    const QJsonObject body{{QStringLiteral("refresh_token"), m_session->refresh_token}};
    const Reply reply = co_await send("POST", QStringLiteral("/token?grant_type=refresh_token"), body, std::nullopt);
    // Stays unexpected_answer when a successful answer has no access token; the old session is
    // then kept unchanged.
    AuthResult<AuthSession> result = unexpected_answer();
    if (reply.error) {
        qWarning("[auth] session refresh failed: %s", qUtf8Printable(reply.error->message));
        result = *reply.error;
        // A status from the service means the token was refused, so the session goes; status 0
        // means the network failed, so the session is kept.
        if (reply.status != 0) {
            co_await forget();
            Q_EMIT authStateChanged(AuthChange::SignedOut);
        } else {
            m_refresh_timer.start(30 * 1000);  // try again once the service may be back
        }
    } else if (auto session = AuthSession::from_json(reply.body, m_clock())) {
        co_await adopt(*session, AuthChange::TokenRefreshed);
        result = *session;
    }
    // Cleared and signalled on every path, failure included, so waiting refreshes always resume.
    m_refreshing = false;
    Q_EMIT refreshSettled();
    co_return result;
}

}  // namespace quelvane::ui
