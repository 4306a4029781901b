#pragma once

#include "lib/result.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace quelvane::ui {

class AuthClient;

/// A refused or failed table call: the HTTP status (0 when the service was not reached or nobody is
/// configured), the service's error code (for example "PGRST116" when a single row was asked for and
/// none came back, "42501" for a row-level-security refusal) and its message, details and hint.
struct RemoteError
{
    int status = 0;
    QString code;
    QString message;
    QString details{};
    QString hint{};
};

template <class T>
using RemoteResult = Result<T, RemoteError>;

/// One filter of a select, update or delete, written as the table interface reads it
/// (`column=op.value`). Values are percent-encoded by the client, never by the caller.
struct RemoteFilter
{
    QString column;
    QString op;     // "eq", "neq", "gt", "gte", "lt", "lte", "is", "not.is", "in"
    QString value;  // for "in": the already quoted list "(a,\"b,c\")"; use `in` below

    static RemoteFilter eq(QString column, QString value);
    static RemoteFilter neq(QString column, QString value);
    static RemoteFilter gt(QString column, QString value);
    static RemoteFilter lt(QString column, QString value);
    static RemoteFilter is_null(QString column);
    static RemoteFilter not_null(QString column);
    /// Quotes every element that holds `, . : ( )`, a blank or a quote, escaping `"` and `\`.
    static RemoteFilter in(QString column, const QStringList &values);
};

/// What a select asks for. `order` is "column.asc" or "column.desc" (several joined by commas).
struct RemoteQuery
{
    QString select = QStringLiteral("*");
    std::vector<RemoteFilter> filters{};
    QString order{};
    std::optional<int> limit{};
    std::optional<int> offset{};
};

/// The client of the remote service's table interface. Every call carries the client key and the
/// signed-in user's token (the client key alone when nobody is signed in); a call answered 401 refreshes
/// the session once and is sent again. Without a configured service every call fails at once with
/// status 0. Calls run on the interface thread's event loop and never block it.
class RemoteTableClient : public QObject
{
    Q_OBJECT

public:
    explicit RemoteTableClient(AuthClient &auth, QObject *parent = nullptr);

    bool configured() const;

    /// One page of rows, as the service answers it.
    QCoro::Task<RemoteResult<QJsonArray>> select(QString table, RemoteQuery query);
    /// Every matching row, read in pages of `page_size` in the query's order (the primary key `id`
    /// when the query names none). The list is complete: the service's exact row count is asked for
    /// and checked, and a list that came back short fails, so a caller may act on a row's absence.
    QCoro::Task<RemoteResult<QJsonArray>> select_all(QString table, RemoteQuery query, int page_size = 1000);
    /// Exactly one row; none (or several) fails with code "PGRST116".
    QCoro::Task<RemoteResult<QJsonObject>> select_single(QString table, RemoteQuery query);
    /// Inserts the rows and answers them as stored.
    QCoro::Task<RemoteResult<QJsonArray>> insert(QString table, QJsonArray rows);
    /// Inserts or, where `on_conflict` (a unique column) matches, merges the rows; answers them as stored.
    QCoro::Task<RemoteResult<QJsonArray>> upsert(QString table, QJsonArray rows, QString on_conflict);
    /// Changes the matching rows and answers them as changed: an empty list means nothing matched,
    /// which makes a filtered update a conditional one (only the caller that still matches wins).
    QCoro::Task<RemoteResult<QJsonArray>> update(QString table, std::vector<RemoteFilter> filters, QJsonObject changes);
    QCoro::Task<RemoteResult<void>> remove(QString table, std::vector<RemoteFilter> filters);
    /// Calls a database function with named arguments and answers its result.
    QCoro::Task<RemoteResult<QJsonValue>> rpc(QString function, QJsonObject arguments);

    /// Bytes sent and received since construction (request and answer bodies with their headers).
    qint64 bytes_sent() const { return m_bytes_sent; }
    qint64 bytes_received() const { return m_bytes_received; }

private:
    struct Exchange;  // one request with its credentials, resent once after a refreshed session

    AuthClient &m_auth;
    QNetworkAccessManager m_network;
    qint64 m_bytes_sent = 0;
    qint64 m_bytes_received = 0;
};

/// The signed-in user's id for one sync area: when the cached session has none it logs
/// "<prefix> cached session missing, attempting refresh" and refreshes once; a failed refresh logs
/// "<prefix> session refresh failed: <message>" and answers nothing.
QCoro::Task<std::optional<QString>> signed_in_user_id(AuthClient &auth, QString log_prefix);

/// An instant as stored locally and sent: ISO-8601 UTC with milliseconds and "Z".
QString remote_instant_now();
QString remote_instant(const QDateTime &instant);
/// Reads an instant in any form the service or an older local row holds: ISO-8601 with "Z" or an
/// offset, with or without fractions, or SQLite's "YYYY-MM-DD HH:MM:SS" (taken as UTC). Instants are
/// compared as instants, never as text.
std::optional<QDateTime> parse_instant(const QString &text);

}  // namespace quelvane::ui
