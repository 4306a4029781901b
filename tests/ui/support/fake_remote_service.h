#pragma once

#include "services/remote_config.h"
#include "support/fake_rest_tables.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <vector>

class QTcpSocket;

namespace quelvane::ui::test {

/// A loopback stand-in for the remote service: its authentication interface (/auth/v1) and its table
/// interface (/rest/v1) over in-memory tables, on 127.0.0.1 with a port of its own, speaking
/// HTTP/1.1 with keep-alive as the real gateway does.
///
/// Accounts. `add_user` registers an e-mail and password and answers the user's id. Password sign-in
/// and the refresh-token grant hand out sessions; a refresh token is single-use (the old one is
/// refused afterwards, as the service does). `expire_access_tokens` makes every access token issued so
/// far answer 401 (tables: PGRST303) or 403 bad_jwt (GET /user), so a test can force the client's
/// refresh-and-resend path. Requests must carry the client key as `apikey`.
///
/// Tables. The shipped tables are declared at construction (see FakeRestTables::declare_shipped);
/// `tables().declare(...)` adds others. Row ownership follows the shipped row-level security: a
/// signed-in user reads and changes only rows whose `user_id` is theirs, a written row must carry
/// their `user_id`, and nobody signed out sees or changes anything. Shared tables (manufacturers,
/// the product catalogue) and shared rows (presets whose `source` is "built-in") are readable by
/// every signed-in user and writable by nobody. Values of columns named `*_at` are stored and
/// answered in PostgreSQL's text form ("2026-01-02T03:04:05.123+00:00").
/// Supported: select columns, filters eq/neq/gt/gte/lt/lte/is/not.is/in (decoded as PostgREST does:
/// percent-decoding, "+" stays "+"), order by several keys, limit/offset, `Prefer: count=exact` with
/// Content-Range, the single-object Accept header (406 PGRST116), insert (409 23505 on a duplicate
/// key), upsert with on_conflict and merge-duplicates, PATCH and DELETE with filters and
/// return=representation, and the functions push_sessions and push_profiles (atomic: a failing item
/// leaves every table as it was).
///
/// Faults. `fail_next` answers the next N matching requests with a status and error body without
/// touching the tables; `drop_next` closes the connection of the next N matching requests without an
/// answer (note: the network stack may resend a request once on a fresh connection when a kept-alive
/// one closes silently, which counts as another matching request).
///
/// Log. Every request is logged with method, path, raw query, headers and body size; `bytes_in` and
/// `bytes_out` count everything read and written on the sockets.
class FakeRemoteService : public QObject
{
    Q_OBJECT

public:
    struct LoggedRequest
    {
        QByteArray method;
        QString path;    // "/rest/v1/roasters", "/rest/v1/rpc/push_sessions", "/auth/v1/token"
        QString target;  // the table, function or auth endpoint: "roasters", "push_sessions", "token"
        QString query;   // raw, as sent (still percent-encoded)
        QHash<QByteArray, QByteArray> headers;  // names lower-cased
        qsizetype body_size = 0;
    };

    /// Which requests a fault applies to; empty fields match anything.
    struct Match
    {
        QByteArray method{};
        QString target{};
    };

    FakeRemoteService();
    ~FakeRemoteService() override;

    QUrl base_url() const;
    static QString client_key() { return QStringLiteral("fake-client-key"); }
    /// A configuration pointing at this service.
    RemoteConfig config() const { return RemoteConfig{base_url(), client_key()}; }

    /// Registers an account and answers its id (a UUID).
    QString add_user(const QString &email, const QString &password);
    /// Every access token issued so far is refused from now on.
    void expire_access_tokens();
    /// How many refresh-token grants were answered with a session.
    int refresh_count() const { return m_refresh_count; }

    FakeRestTables &tables() { return m_tables; }
    /// Puts rows into a table as they are, whoever owns them.
    void seed(const QString &table, const QJsonArray &rows) { m_tables.seed(table, rows); }
    /// Every row of a table, whoever owns it.
    QJsonArray rows(const QString &table) const { return m_tables.rows(table); }

    void fail_next(Match match, int count, int status, QJsonObject body);
    void drop_next(Match match, int count);
    /// Runs before each request is answered (after it is logged), for a test that changes the
    /// tables while a client is in the middle of a listing or a sync.
    void on_request(std::function<void(const LoggedRequest &)> hook) { m_on_request = std::move(hook); }

    const std::vector<LoggedRequest> &requests() const { return m_requests; }
    /// The logged requests to one table, function or auth endpoint.
    std::vector<LoggedRequest> requests_to(const QString &target) const;
    void clear_log();
    qint64 bytes_in() const { return m_bytes_in; }
    qint64 bytes_out() const { return m_bytes_out; }

private:
    struct Account
    {
        QString id;
        QString email;
        QString password;
    };
    struct Token
    {
        QString user_id;
        bool expired = false;
    };
    struct Fault
    {
        Match match;
        int count = 0;
        bool drop = false;
        int status = 0;
        QJsonObject body;
    };
    struct Request
    {
        QByteArray method;
        QString path;
        QString query;
        QHash<QByteArray, QByteArray> headers;
        QByteArray body;
    };

    void read_from(QTcpSocket *socket);
    FakeRestTables::Reply handle(const Request &request, const QString &target);
    FakeRestTables::Reply handle_auth(const Request &request, const QString &endpoint);
    QJsonObject issue_session(const Account &account);
    const Account *account_by_id(const QString &id) const;
    /// The caller of a table request: the user id, empty for the client key; nothing for a bad token.
    std::optional<QString> caller_of(const Request &request, FakeRestTables::Reply &refusal) const;
    void answer(QTcpSocket *socket, const FakeRestTables::Reply &reply, bool keep_alive);

    QTcpServer m_server;
    FakeRestTables m_tables;
    std::vector<Account> m_accounts;
    QHash<QString, Token> m_access_tokens;
    QHash<QString, QString> m_refresh_tokens;  // live refresh token -> user id
    int m_token_counter = 0;
    int m_refresh_count = 0;
    std::vector<Fault> m_faults;
    std::function<void(const LoggedRequest &)> m_on_request;
    std::vector<LoggedRequest> m_requests;
    qint64 m_bytes_in = 0;
    qint64 m_bytes_out = 0;
};

}  // namespace quelvane::ui::test
