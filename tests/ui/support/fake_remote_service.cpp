/*
 * Serves HTTP/1.1 on loopback, keeps accounts and tokens in memory and passes table requests to
 * FakeRestTables. read_from splits each socket's bytes into whole requests, logs each one, runs
 * the on_request hook, and then either applies the first matching queued fault or calls handle.
 * handle checks the client key and routes to handle_auth, or to the tables after caller_of has
 * turned the bearer token into a user id. answer writes the status line, headers and body and
 * counts the bytes sent. Tokens made by issue_session are the state shared by the auth endpoints
 * and caller_of.
 */
#include "support/fake_remote_service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>

namespace quelvane::ui::test {
namespace {

using Reply = FakeRestTables::Reply;

Reply json_reply(int status, const QJsonObject &body)
{
    return Reply{status, QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

Reply auth_error(int status, const QString &code, const QString &message)
{
    return json_reply(status, QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}});
}

// Only the reason phrase depends on this table; any other status goes out with its own number and
// the word "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    default: return "Status";
    }
}

QJsonObject user_json(const QString &id, const QString &email)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("user_metadata"), QJsonObject()},
                       {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")}}},
                       {QStringLiteral("identities"), QJsonArray{QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")}}}}};
}

// Only the exact prefix "Bearer " counts (seven characters skipped); any other header, or none,
// gives an empty token.
QString bearer(const QHash<QByteArray, QByteArray> &headers)
{
    const QByteArray value = headers.value("authorization");
    if (!value.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(value.mid(7).trimmed());
}

}  // namespace

FakeRemoteService::FakeRemoteService()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read_from(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FakeRemoteService::~FakeRemoteService() = default;

QUrl FakeRemoteService::base_url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

QString FakeRemoteService::add_user(const QString &email, const QString &password)
{
    // Ids are random UUIDs, so they differ from run to run and a test must keep the returned one.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_accounts.push_back(Account{id, email, password});
    return id;
}

void FakeRemoteService::expire_access_tokens()
{
    // Only tokens already issued are marked; sessions issued later get fresh, valid tokens.
    for (Token &token : m_access_tokens)
        token.expired = true;
}

void FakeRemoteService::fail_next(Match match, int count, int status, QJsonObject body)
{
    // Faults are kept in order and the oldest with a count left wins; spent faults stay in the
    // list with count 0.
    m_faults.push_back(Fault{std::move(match), count, false, status, std::move(body)});
}

void FakeRemoteService::drop_next(Match match, int count)
{
    m_faults.push_back(Fault{std::move(match), count, true, 0, {}});
}

std::vector<FakeRemoteService::LoggedRequest> FakeRemoteService::requests_to(const QString &target) const
{
    std::vector<LoggedRequest> out;
    for (const LoggedRequest &request : m_requests) {
        if (request.target == target)
            out.push_back(request);
    }
    return out;
}

void FakeRemoteService::clear_log()
{
    m_requests.clear();
    // The byte counters restart with the log, so they cover only traffic after this call.
    m_bytes_in = 0;
    m_bytes_out = 0;
}

const FakeRemoteService::Account *FakeRemoteService::account_by_id(const QString &id) const
{
    for (const Account &account : m_accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

QJsonObject FakeRemoteService::issue_session(const Account &account)
{
    // One counter numbers both tokens of a session: the first session gets "access-1" and
    // "refresh-1", the next "access-2" and "refresh-2".
    const int serial = ++m_token_counter;
    const QString access = QStringLiteral("access-%1").arg(serial);
    const QString refresh = QStringLiteral("refresh-%1").arg(serial);
    m_access_tokens.insert(access, Token{account.id, false});
    m_refresh_tokens.insert(refresh, account.id);
    return QJsonObject{{QStringLiteral("access_token"), access},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), 3600},
                       {QStringLiteral("expires_at"), QDateTime::currentSecsSinceEpoch() + 3600},
                       {QStringLiteral("refresh_token"), refresh},
                       {QStringLiteral("user"), user_json(account.id, account.email)}};
}

void FakeRemoteService::read_from(QTcpSocket *socket)
{
    // Bytes of an unfinished request are parked in the socket's "buffer" property between
    // readyRead calls and put in front of the new data.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // Kept-alive connections carry one request after another; answer each as soon as it is whole.
    for (;;) {
        const qsizetype head_end = buffer.indexOf("\r\n\r\n");
        if (head_end < 0)
            break;
        const QList<QByteArray> lines = buffer.left(head_end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = first.value(0);
        const QString target = QString::fromUtf8(first.value(1));
        const qsizetype question = target.indexOf(QLatin1Char('?'));
        request.path = target.left(question);
        request.query = question < 0 ? QString() : target.mid(question + 1);
        // Without a Content-Length header the body is taken as empty.
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            request.headers.insert(name, lines[i].mid(colon + 1).trimmed());
            if (name == "content-length")
                length = lines[i].mid(colon + 1).trimmed().toLongLong();
        }
        // Example: headers ending at index 120 with Content-Length 30 need 154 bytes; with fewer
        // buffered the loop stops and waits for more.
        if (buffer.size() < head_end + 4 + length)
            break;
        request.body = buffer.mid(head_end + 4, length);
        m_bytes_in += head_end + 4 + length;
        buffer.remove(0, head_end + 4 + length);

        QString endpoint = request.path;
        // The longest prefix is tried first, so "/rest/v1/rpc/push_sessions" gives "push_sessions"
        // rather than "rpc/push_sessions".
        for (const char *prefix : {"/rest/v1/rpc/", "/rest/v1/", "/auth/v1/"}) {
            if (endpoint.startsWith(QLatin1String(prefix))) {
                endpoint = endpoint.mid(qstrlen(prefix));
                break;
            }
        }
        m_requests.push_back(LoggedRequest{request.method, request.path, endpoint, request.query, request.headers,
                                           request.body.size()});
        if (m_on_request)
            m_on_request(m_requests.back());

        Fault *fault = nullptr;
        // A fault matches by method and endpoint only and is checked before the client key, so it
        // answers even requests the gateway would refuse.
        for (Fault &candidate : m_faults) {
            if (candidate.count > 0 && (candidate.match.method.isEmpty() || candidate.match.method == request.method) &&
                (candidate.match.target.isEmpty() || candidate.match.target == endpoint)) {
                fault = &candidate;
                break;
            }
        }
        if (fault) {
            --fault->count;
            // Dropping also discards any further pipelined bytes already buffered on this socket.
            if (fault->drop) {
                socket->setProperty("buffer", QByteArray());
                socket->abort();
                return;
            }
            // A fault answer always keeps the connection open and never reaches the tables.
            answer(socket, json_reply(fault->status, fault->body), true);
            continue;
        }
        // Only an explicit "Connection: close" ends the connection; any bytes still buffered after
        // that request are dropped.
        const bool keep_alive = request.headers.value("connection").toLower() != "close";
        answer(socket, handle(request, endpoint), keep_alive);
        if (!keep_alive)
            return;
    }
    socket->setProperty("buffer", buffer);
}

void FakeRemoteService::answer(QTcpSocket *socket, const Reply &reply, bool keep_alive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    // Content-Length is always written, even 0, so the client can find where each answer ends on a
    // kept-alive connection.
    if (!reply.body.isEmpty())
        head += "Content-Type: application/json; charset=utf-8\r\n";
    for (const auto &[name, value] : reply.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    socket->write(head + reply.body);
    m_bytes_out += head.size() + reply.body.size();
    if (!keep_alive)
        socket->disconnectFromHost();
}

FakeRestTables::Reply FakeRemoteService::handle(const Request &request, const QString &endpoint)
{
    // The gateway turns away anything without the client key.
    if (request.headers.value("apikey") != client_key().toUtf8())
        return json_reply(401, QJsonObject{{QStringLiteral("message"), QStringLiteral("Invalid API key")}});
    if (request.path.startsWith(QStringLiteral("/auth/v1/")))
        return handle_auth(request, endpoint);
    if (!request.path.startsWith(QStringLiteral("/rest/v1/")))
        return json_reply(404, QJsonObject{{QStringLiteral("message"), QStringLiteral("no Route matched")}});

    Reply refusal;
    // caller_of fills refusal only when it returns nothing; an empty user id reaches the tables as
    // signed out, where row security hides every row.
    const std::optional<QString> user = caller_of(request, refusal);
    if (!user)
        return refusal;
    // For rpc calls the endpoint is already the bare function name, because read_from stripped the
    // rpc prefix.
    FakeRestTables::Request rest{request.method, endpoint, request.path.startsWith(QStringLiteral("/rest/v1/rpc/")),
                                 request.query, request.headers, request.body, *user};
    return m_tables.serve(rest);
}

std::optional<QString> FakeRemoteService::caller_of(const Request &request, Reply &refusal) const
{
    const QString token = bearer(request.headers);
    // No token, or the client key sent as bearer, means signed out rather than refused.
    if (token.isEmpty() || token == client_key())
        return QString();
    const auto found = m_access_tokens.constFind(token);
    if (found == m_access_tokens.constEnd()) {
        refusal = json_reply(401, QJsonObject{{QStringLiteral("code"), QStringLiteral("PGRST301")},
                                              {QStringLiteral("message"), QStringLiteral("No suitable key or wrong key type")},
                                              {QStringLiteral("details"), QJsonValue()},
                                              {QStringLiteral("hint"), QJsonValue()}});
        return std::nullopt;
    }
    // Expired tokens stay in the map, so they are told apart from unknown ones: PGRST303 instead
    // of PGRST301.
    if (found->expired) {
        refusal = json_reply(401, QJsonObject{{QStringLiteral("code"), QStringLiteral("PGRST303")},
                                              {QStringLiteral("message"), QStringLiteral("JWT expired")},
                                              {QStringLiteral("details"), QJsonValue()},
                                              {QStringLiteral("hint"), QJsonValue()}});
        return std::nullopt;
    }
    return found->user_id;
}

FakeRestTables::Reply FakeRemoteService::handle_auth(const Request &request, const QString &endpoint)
{
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The grant type comes from the query string, while credentials and refresh tokens come from
    // the JSON body.
    const QString grant = QUrlQuery(request.query).queryItemValue(QStringLiteral("grant_type"));

    if (endpoint == QStringLiteral("token") && request.method == "POST" && grant == QStringLiteral("password")) {
        // The first account with matching e-mail and password wins; add_user does not check for
        // duplicate e-mails.
        for (const Account &account : m_accounts) {
            if (account.email == body.value(QStringLiteral("email")).toString() &&
                account.password == body.value(QStringLiteral("password")).toString())
                return json_reply(200, issue_session(account));
        }
        return auth_error(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
    }
    if (endpoint == QStringLiteral("token") && request.method == "POST" && grant == QStringLiteral("refresh_token")) {
        // Single-use: the presented token is spent whether or not the caller gets the answer.
        const QString user_id = m_refresh_tokens.take(body.value(QStringLiteral("refresh_token")).toString());
        const Account *account = account_by_id(user_id);
        if (!account)
            return auth_error(400, QStringLiteral("refresh_token_not_found"),
                              QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        ++m_refresh_count;
        return json_reply(200, issue_session(*account));
    }
    if (endpoint == QStringLiteral("user") && request.method == "GET") {
        const auto token = m_access_tokens.constFind(bearer(request.headers));
        // An unknown token and an expired one get the same 403 answer.
        const Account *account = token == m_access_tokens.constEnd() || token->expired ? nullptr : account_by_id(token->user_id);
        if (!account)
            return auth_error(403, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: token is expired"));
        return json_reply(200, user_json(account->id, account->email));
    }
    if (endpoint == QStringLiteral("logout") && request.method == "POST") {
        const auto token = m_access_tokens.constFind(bearer(request.headers));
        if (token != m_access_tokens.constEnd()) {
            const QString user_id = token->user_id;
            // Logout revokes every refresh token of the token's user, not only this session's;
            // access tokens stay as they are, and an unknown token still gets 204.
            for (auto it = m_refresh_tokens.begin(); it != m_refresh_tokens.end();)
                it = it.value() == user_id ? m_refresh_tokens.erase(it) : std::next(it);
        }
        return Reply{204, {}};
    }
    return auth_error(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
}

}  // namespace quelvane::ui::test
