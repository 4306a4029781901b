/*
 * Talks to the remote service's table interface over HTTP. Each public call builds a Call (verb,
 * path, encoded query items, JSON body, Prefer header) and hands it to Exchange::run, which
 * attaches the client key and the session token, sends the request through the shared network
 * manager and turns the reply into an Answer or a RemoteError. The callers then read the answer
 * body as rows, as one object or as any JSON value. select_all loops over pages and checks each
 * one against its Content-Range header and a running set of row ids. Each send adds to two byte
 * counters, and the helpers at the end write and read the service's instants and fetch the
 * signed-in user id.
 */
#include "services/remote_table_client.h"

#include "services/auth_client.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace quelvane::ui {
namespace {

// Lets a unique_ptr own a reply while deleteLater defers its destruction to the event loop, the
// usual way to release a finished QNetworkReply.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

// Passed to setTransferTimeout, so a transfer that moves no data for 30 seconds is aborted; the
// reply then has no HTTP status and surfaces as status 0.
constexpr int transfer_timeout_ms = 30000;

// Percent-encodes everything outside the unreserved set, so "a b/c" becomes "a%20b%2Fc" and cannot
// split the path or the query.
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

RemoteError not_configured()
{
    // Status 0 with this code separates a missing configuration from a transport failure, which
    // also has status 0 but the code "network".
    return RemoteError{0, QStringLiteral("not_configured"), QStringLiteral("The remote service is not configured")};
}

RemoteError unexpected_answer(int status, const QString &what)
{
    // Keeps the status of a reply that succeeded but whose body had the wrong shape; `what` names
    // the shape that was expected.
    return RemoteError{status, QStringLiteral("unexpected_answer"), QStringLiteral("Unexpected answer from the service: ") + what};
}

QString text_or_empty(const QJsonValue &value)
{
    // Numbers, nulls and missing keys all read as empty, so the emptiness checks below can fall
    // back.
    return value.isString() ? value.toString() : QString();
}

// The table interface answers {code, message, details, hint}; the gateway in front of it may answer
// {message} alone or nothing at all.
RemoteError read_error(int status, const QByteArray &body)
{
    // A body that is not a JSON object (empty, HTML, an array) yields an empty object, so every
    // field reads empty.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    RemoteError error;
    error.status = status;
    error.code = text_or_empty(object.value(QStringLiteral("code")));
    error.message = text_or_empty(object.value(QStringLiteral("message")));
    error.details = text_or_empty(object.value(QStringLiteral("details")));
    error.hint = text_or_empty(object.value(QStringLiteral("hint")));
    // Falls back to the gateway's "msg" key and then to a generic text, so the message is never
    // empty: status 502 with an empty body gives "Request failed with status 502".
    if (error.message.isEmpty())
        error.message = text_or_empty(object.value(QStringLiteral("msg")));
    if (error.message.isEmpty())
        error.message = QStringLiteral("Request failed with status %1").arg(status);
    return error;
}

// QJsonDocument reads only objects and arrays; a function may answer a bare scalar.
std::optional<QJsonValue> parse_value(const QByteArray &body)
{
    // A blank body, as from a function that returns nothing, reads as a null value instead of a
    // parse failure.
    if (body.trimmed().isEmpty())
        return QJsonValue();
    QJsonParseError parse_error{};
    // Brackets turn any scalar into a one-element array: the body 42 parses as [42] and yields 42,
    // while "1 2" fails to parse and answers nullopt.
    const QJsonDocument document = QJsonDocument::fromJson("[" + body + "]", &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array().at(0);
}

struct ContentRange
{
    qint64 first = 0;
    qint64 count = 0;  // rows the range covers
    // Empty when the service answered "*" for the total, that is, did not count.
    std::optional<qint64> total;
};

// "0-999/5234", "*/0" (no rows) or "0-9/*" (total not counted).
std::optional<ContentRange> parse_content_range(const QByteArray &header)
{
    // Groups 1 and 2 hold the first and last row index and are absent for the "*" form; group 3
    // holds the total or "*".
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(?:(\d+)-(\d+)|\*)/(\d+|\*)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return std::nullopt;
    ContentRange range;
    if (match.hasCaptured(1)) {
        range.first = match.captured(1).toLongLong();
        // The range is inclusive: "0-999/5234" gives first 0, count 1000 and total 5234. A last
        // index more than one below the first gives a negative count and is rejected.
        range.count = match.captured(2).toLongLong() - range.first + 1;
        if (range.count < 0)
            return std::nullopt;
    }
    if (match.captured(3) != QStringLiteral("*"))
        range.total = match.captured(3).toLongLong();
    return range;
}

// An approximate wire size of a header block, used only for the traffic counters.
qint64 header_bytes(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    qint64 total = 0;
    for (const auto &[name, value] : headers)
        total += name.size() + value.size() + 4;  // ": " and CRLF
    return total;
}

}  // namespace

RemoteFilter RemoteFilter::eq(QString column, QString value)
{
    return RemoteFilter{std::move(column), QStringLiteral("eq"), std::move(value)};
}

RemoteFilter RemoteFilter::neq(QString column, QString value)
{
    return RemoteFilter{std::move(column), QStringLiteral("neq"), std::move(value)};
}

RemoteFilter RemoteFilter::gt(QString column, QString value)
{
    return RemoteFilter{std::move(column), QStringLiteral("gt"), std::move(value)};
}

RemoteFilter RemoteFilter::lt(QString column, QString value)
{
    return RemoteFilter{std::move(column), QStringLiteral("lt"), std::move(value)};
}

RemoteFilter RemoteFilter::is_null(QString column)
{
    // "is" compares with the literal null, so the value is the word null, not an empty string.
    return RemoteFilter{std::move(column), QStringLiteral("is"), QStringLiteral("null")};
}

RemoteFilter RemoteFilter::not_null(QString column)
{
    return RemoteFilter{std::move(column), QStringLiteral("not.is"), QStringLiteral("null")};
}

RemoteFilter RemoteFilter::in(QString column, const QStringList &values)
{
    // The list syntax reserves these characters; an element holding one travels in double quotes.
    static const QRegularExpression reserved(QStringLiteral(R"re([,.:()"\\\s])re"));
    QStringList elements;
    elements.reserve(values.size());
    for (QString element : values) {
        // Empty elements are quoted too, so they still appear as an element. For {"a", "b,c", ""}
        // the value is (a,"b,c","").
        if (element.contains(reserved) || element.isEmpty()) {
            // Backslashes are doubled before quotes are escaped; the other order would also double
            // the backslash put in front of each quote. For example, a"b becomes "a\"b".
            element.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            element.replace(QLatin1Char('"'), QStringLiteral("\\\""));
            element = QLatin1Char('"') + element + QLatin1Char('"');
        }
        elements.append(element);
    }
    return RemoteFilter{std::move(column), QStringLiteral("in"), QLatin1Char('(') + elements.join(QLatin1Char(',')) + QLatin1Char(')')};
}

// ---------------------------------------------------------------------------------------------

namespace {

// Chooses the Accept header. SingleObject asks for one bare object, which makes a 406 reply mean
// that not exactly one row matched.
enum class Accept
{
    Array,
    SingleObject,
};

struct Call
{
    // The defaults describe a plain GET of rows; each public call overrides only what it needs.
    const char *verb = "GET";
    QString path;   // below /rest/v1
    QStringList query;  // "name=value" items, values already encoded
    QByteArray body;
    // Sent as the Prefer header only when it is non-empty; it asks for returned rows, an exact
    // count or merge behaviour.
    QByteArray prefer;
    Accept accept = Accept::Array;
};

struct Answer
{
    // 0 marks a request that never got an HTTP answer, and the body then holds the transport error
    // text.
    int status = 0;
    QByteArray body;
    // The raw header, empty when absent; only select_all reads it.
    QByteArray content_range;
};

QStringList filter_items(const std::vector<RemoteFilter> &filters)
{
    QStringList items;
    for (const RemoteFilter &filter : filters)
        items.append(encoded(filter.column) + QLatin1Char('=') + encoded(filter.op + QLatin1Char('.') + filter.value));
    return items;
}

QStringList query_items(const RemoteQuery &query)
{
    // select is always sent and defaults to * when left empty. limit and offset are sent only when
    // set, so an unset limit sends no limit at all.
    QStringList items{QStringLiteral("select=") + encoded(query.select.isEmpty() ? QStringLiteral("*") : query.select)};
    items += filter_items(query.filters);
    if (!query.order.isEmpty())
        items.append(QStringLiteral("order=") + encoded(query.order));
    if (query.limit)
        items.append(QStringLiteral("limit=%1").arg(*query.limit));
    if (query.offset)
        items.append(QStringLiteral("offset=%1").arg(*query.offset));
    return items;
}

QByteArray compact(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

RemoteResult<QJsonArray> rows_of(const Answer &answer)
{
    // An empty body counts as no rows. Anything other than a JSON array is an unexpected answer
    // that carries the reply's status.
    if (answer.body.trimmed().isEmpty())
        return QJsonArray();
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isArray())
        return unexpected_answer(answer.status, QStringLiteral("not a list of rows"));
    return document.array();
}

}  // namespace

// Holds a reference to the auth client, which must outlive this object; the network manager is a
// member and shares this object's lifetime.
RemoteTableClient::RemoteTableClient(AuthClient &auth, QObject *parent) : QObject(parent), m_auth(auth) {}

bool RemoteTableClient::configured() const
{
    return m_auth.configured();
}

// One request with the current credentials; a 401 on a user's token refreshes the session once and
// sends the request again. A second 401 is the answer: looping would hammer the service.
struct RemoteTableClient::Exchange
{
    // The call is taken by value so it stays alive across the suspensions while send reads it by
    // reference.
    static QCoro::Task<RemoteResult<Answer>> run(RemoteTableClient &self, Call call)
    {
        // A failed or empty session lookup is not an error here: the request then goes out with
        // the client key alone.
        const auto session = co_await self.m_auth.current_session();
        std::optional<QString> token;
        if (session.ok() && session.value())
            token = session.value()->access_token;

        Answer answer = co_await send(self, call, token);
        // Only a 401 sent with a user token triggers a refresh, and a 401 on the bare client key
        // is returned as it is. When the refresh fails, the first 401 stands.
        if (answer.status == 401 && token) {
            const auto refreshed = co_await self.m_auth.refresh();
            if (refreshed.ok())
                answer = co_await send(self, call, refreshed.value().access_token);
        }
        // send stored the transport text in the body, and it becomes the message of a "network"
        // error.
        if (answer.status == 0)
            co_return RemoteError{0, QStringLiteral("network"), QString::fromUtf8(answer.body)};
        // Every status of 400 or above becomes a RemoteError; lower statuses pass through as
        // answers.
        if (answer.status >= 400) {
            RemoteError error = read_error(answer.status, answer.body);
            // A single row asked for and not found: the gateway may strip the body, keep the meaning.
            if (answer.status == 406 && call.accept == Accept::SingleObject && error.code.isEmpty())
                error.code = QStringLiteral("PGRST116");
            co_return error;
        }
        co_return answer;
    }

    static QCoro::Task<Answer> send(RemoteTableClient &self, const Call &call, const std::optional<QString> &token)
    {
        const RemoteConfig &config = self.m_auth.config();
        QUrl url = config.base_url;
        // Appending keeps any path the base URL already has: a base path /api gives
        // /api/rest/v1/items.
        url.setPath(url.path() + QStringLiteral("/rest/v1/") + call.path);
        if (!call.query.isEmpty())
            url.setQuery(call.query.join(QLatin1Char('&')), QUrl::StrictMode);

        QNetworkRequest request(url);
        request.setRawHeader("apikey", config.client_key.toUtf8());
        // Without a user token the client key also serves as the bearer, so calls without a
        // signed-in user still carry a credential.
        request.setRawHeader("Authorization", "Bearer " + token.value_or(config.client_key).toUtf8());
        request.setRawHeader("Accept", call.accept == Accept::SingleObject ? "application/vnd.pgrst.object+json"
                                                                             : "application/json");
        // Content-Type is set for any body and for every verb other than GET, so an empty DELETE
        // still declares JSON.
        if (!call.body.isEmpty() || qstrcmp(call.verb, "GET") != 0)
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        if (!call.prefer.isEmpty())
            request.setRawHeader("Prefer", call.prefer);
        request.setTransferTimeout(transfer_timeout_ms);

        // An estimate of the request line, the raw headers set above and the body, counted before
        // the request is sent.
        self.m_bytes_sent += qstrlen(call.verb) + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).size() + 11 +
                             header_bytes([&] {
                                 QList<QPair<QByteArray, QByteArray>> headers;
                                 for (const QByteArray &name : request.rawHeaderList())
                                     headers.append({name, request.rawHeader(name)});
                                 return headers;
                             }()) +
                             call.body.size();

        // The unique_ptr releases the reply through deleteLater on every exit from this coroutine,
        // after errors and timeouts as well.
        std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
            self.m_network.sendCustomRequest(request, call.verb, call.body));
        co_await reply.get();

        Answer answer;
        // A reply without an HTTP status (refused connection, name lookup failure, timeout) reads
        // as 0 here.
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.content_range = reply->rawHeader("Content-Range");
        // Received bytes are counted before the body is replaced below, so the error text never
        // enters the counter.
        self.m_bytes_received += header_bytes(reply->rawHeaderPairs()) + answer.body.size();
        if (answer.status == 0) {
            // Never reached the service: the text names the transport failure only.
            answer.body = QStringLiteral("network error: %1").arg(reply->errorString()).toUtf8();
        }
        co_return answer;
    }
};

QCoro::Task<RemoteResult<QJsonArray>> RemoteTableClient::select(QString table, RemoteQuery query)
{
    // Returns one page exactly as the query's limit and offset describe; nothing checks whether
    // more rows exist.
    if (!configured())
        co_return not_configured();
    Call call;
    call.path = encoded(table);
    call.query = query_items(query);
    const auto answer = co_await Exchange::run(*this, std::move(call));
    if (!answer.ok())
        co_return answer.error();
    co_return rows_of(answer.value());
}

QCoro::Task<RemoteResult<QJsonArray>> RemoteTableClient::select_all(QString table, RemoteQuery query, int page_size)
{
    if (!configured())
        co_return not_configured();
    // With a non-positive page size no round would ask for any row, so the call is refused before
    // any request.
    if (page_size <= 0)
        co_return RemoteError{0, QStringLiteral("invalid_request"), QStringLiteral("The page size must be positive")};
    // Pages are only consistent in an order that does not change between requests.
    if (query.order.isEmpty())
        query.order = QStringLiteral("id.asc");

    // start and cap are the caller's offset and limit; each page's offset and limit are worked out
    // from them and the rows read so far.
    const qint64 start = query.offset.value_or(0);
    const std::optional<qint64> cap = query.limit;
    std::optional<qint64> total;
    QJsonArray rows;
    QSet<QString> ids;
    // Every consistency failure logs and returns this one error kind, so callers can treat any of
    // them as a listing that cannot be relied on.
    const auto incomplete = [&](const QString &why) {
        qWarning("[remote] listing of %s incomplete: %s", qUtf8Printable(table), qUtf8Printable(why));
        return RemoteError{0, QStringLiteral("incomplete_listing"),
                           QStringLiteral("The list of %1 came back incomplete (%2)").arg(table, why)};
    };

    for (;;) {
        // Offset 0, no limit, page size 1000 and total 2500: the rounds ask for 1000 at 0, 1000 at
        // 1000 and 500 at 2000 (capped by the total), and then wanted is 0 and the loop ends.
        const qint64 offset = start + rows.size();
        qint64 wanted = page_size;
        if (cap)
            wanted = std::min<qint64>(wanted, *cap - rows.size());
        if (total)
            wanted = std::min<qint64>(wanted, *total - offset);
        if (wanted <= 0)
            break;

        Call call;
        call.path = encoded(table);
        RemoteQuery page = query;
        page.limit = static_cast<int>(wanted);
        page.offset = static_cast<int>(offset);
        call.query = query_items(page);
        // The exact count makes the service report the total in Content-Range, which the checks
        // below need.
        call.prefer = "count=exact";
        const auto answer = co_await Exchange::run(*this, std::move(call));
        if (!answer.ok())
            co_return answer.error();
        auto page_rows = rows_of(answer.value());
        if (!page_rows.ok())
            co_return page_rows.error();

        const auto range = parse_content_range(answer.value().content_range);
        // Every page must carry a counted total; without it the list cannot be shown to be
        // complete.
        if (!range || !range->total)
            co_return incomplete(QStringLiteral("no row count"));
        // A total that differs from an earlier page's means rows were added or removed between
        // requests.
        if (total && *range->total != *total)
            co_return incomplete(QStringLiteral("the table changed while it was read"));
        total = range->total;
        // Empty pages are exempt because their range may be "*", which has no first row.
        if (!page_rows.value().isEmpty() && (range->first != offset || range->count != page_rows.value().size()))
            co_return incomplete(QStringLiteral("a page does not match its range"));
        if (page_rows.value().size() > wanted)
            co_return incomplete(QStringLiteral("a page holds more rows than asked for"));

        for (const QJsonValue &row : page_rows.value()) {
            // A row seen twice means the listing shifted under us, and so another was skipped.
            const QJsonValue id = row.toObject().value(QStringLiteral("id"));
            if (!id.isUndefined() && !id.isNull()) {
                // Ids are keyed as text, and numbers use 17 significant digits so distinct
                // integers keep distinct keys: 12345 becomes "12345". Rows without an id skip this
                // check but are still kept.
                const QString key = id.isString() ? id.toString() : QString::number(id.toDouble(), 'g', 17);
                if (ids.contains(key))
                    co_return incomplete(QStringLiteral("a row came twice"));
                ids.insert(key);
            }
            rows.append(row);
        }
        // A short page ends the loop even when the total promised more rows; the final count check
        // then reports the shortfall.
        if (page_rows.value().size() < wanted)
            break;
    }

    // The total stays empty only when no request was made, which happens when the limit is zero or
    // negative; the empty list is then the complete answer.
    if (!total) {
        if (cap && *cap <= 0)
            co_return rows;
        co_return incomplete(QStringLiteral("no row count"));
    }
    // The expected count is the rows left after the start, capped by the limit and never below 0:
    // total 2500, offset 2000 and limit 800 expect 500.
    const qint64 expected = std::max<qint64>(0, std::min<qint64>(cap.value_or(*total), *total - start));
    if (rows.size() != expected)
        co_return incomplete(QStringLiteral("%1 of %2 rows read").arg(rows.size()).arg(expected));
    co_return rows;
}

QCoro::Task<RemoteResult<QJsonObject>> RemoteTableClient::select_single(QString table, RemoteQuery query)
{
    if (!configured())
        co_return not_configured();
    Call call;
    call.path = encoded(table);
    call.query = query_items(query);
    // The service answers 406 when zero or several rows match, and Exchange maps that to PGRST116
    // even when the body was stripped.
    call.accept = Accept::SingleObject;
    const auto answer = co_await Exchange::run(*this, std::move(call));
    if (!answer.ok())
        co_return answer.error();
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(answer.value().body, &parse_error);
    // Anything but one JSON object, an array included, is an unexpected answer.
    if (parse_error.error != QJsonParseError::NoError || !document.isObject())
        co_return unexpected_answer(answer.value().status, QStringLiteral("not a single row"));
    co_return document.object();
}

QCoro::Task<RemoteResult<QJsonArray>> RemoteTableClient::insert(QString table, QJsonArray rows)
{
    if (!configured())
        co_return not_configured();
    Call call;
    call.verb = "POST";
    call.path = encoded(table);
    call.body = compact(rows);
    // return=representation makes the service send back the rows as stored, including columns it
    // filled itself.
    call.prefer = "return=representation";
    const auto answer = co_await Exchange::run(*this, std::move(call));
    if (!answer.ok())
        co_return answer.error();
    co_return rows_of(answer.value());
}

QCoro::Task<RemoteResult<QJsonArray>> RemoteTableClient::upsert(QString table, QJsonArray rows, QString on_conflict)
{
    if (!configured())
        co_return not_configured();
    Call call;
    call.verb = "POST";
    call.path = encoded(table);
    // on_conflict names the unique column to match on, and merge-duplicates turns a conflict into
    // an update of the existing row instead of an error.
    call.query = {QStringLiteral("on_conflict=") + encoded(on_conflict)};
    call.body = compact(rows);
    call.prefer = "resolution=merge-duplicates,return=representation";
    const auto answer = co_await Exchange::run(*this, std::move(call));
    if (!answer.ok())
        co_return answer.error();
    co_return rows_of(answer.value());
}

QCoro::Task<RemoteResult<QJsonArray>> RemoteTableClient::update(QString table, std::vector<RemoteFilter> filters,
                                                                QJsonObject changes)
{
    if (!configured())
        co_return not_configured();
    // An update without a filter would change every row the account owns; the service refuses it
    // too, but a caller's slip should not depend on that.
    if (filters.empty())
        co_return RemoteError{0, QStringLiteral("invalid_request"), QStringLiteral("An update needs a filter")};
    Call call;
    call.verb = "PATCH";
    call.path = encoded(table);
    call.query = filter_items(filters);
    call.body = QJsonDocument(changes).toJson(QJsonDocument::Compact);
    // Asking for the changed rows back is what lets an empty result mean that no row matched the
    // filters.
    call.prefer = "return=representation";
    const auto answer = co_await Exchange::run(*this, std::move(call));
    if (!answer.ok())
        co_return answer.error();
    co_return rows_of(answer.value());
}

QCoro::Task<RemoteResult<void>> RemoteTableClient::remove(QString table, std::vector<RemoteFilter> filters)
{
    if (!configured())
        co_return not_configured();
    if (filters.empty())
        co_return RemoteError{0, QStringLiteral("invalid_request"), QStringLiteral("A deletion needs a filter")};
    // No Prefer header is sent, so the deleted rows are not asked back and any body is ignored.
    Call call;
    call.verb = "DELETE";
    call.path = encoded(table);
    call.query = filter_items(filters);
    const auto answer = co_await Exchange::run(*this, std::move(call));
    if (!answer.ok())
        co_return answer.error();
    co_return RemoteResult<void>{};
}

QCoro::Task<RemoteResult<QJsonValue>> RemoteTableClient::rpc(QString function, QJsonObject arguments)
{
    if (!configured())
        co_return not_configured();
    Call call;
    call.verb = "POST";
    // Functions live under rpc/ on the same interface, and the arguments go as one JSON object
    // keyed by parameter name.
    call.path = QStringLiteral("rpc/") + encoded(function);
    call.body = QJsonDocument(arguments).toJson(QJsonDocument::Compact);
    const auto answer = co_await Exchange::run(*this, std::move(call));
    if (!answer.ok())
        co_return answer.error();
    // The body may be any JSON value, including a bare scalar or nothing, which parse_value
    // accepts.
    const std::optional<QJsonValue> value = parse_value(answer.value().body);
    if (!value)
        co_return unexpected_answer(answer.value().status, QStringLiteral("not JSON"));
    co_return *value;
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> signed_in_user_id(AuthClient &auth, QString log_prefix)
{
    // A cached session with a user id is used without any network call. Only a failed lookup, a
    // missing session or an empty id leads to the single refresh.
    const auto current = co_await auth.current_session();
    if (current.ok() && current.value() && !current.value()->user.id.isEmpty())
        co_return current.value()->user.id;

    qInfo("%s cached session missing, attempting refresh", qUtf8Printable(log_prefix));
    const auto refreshed = co_await auth.refresh();
    if (!refreshed.ok()) {
        qWarning("%s session refresh failed: %s", qUtf8Printable(log_prefix), qUtf8Printable(refreshed.error().message));
        co_return std::nullopt;
    }
    if (refreshed.value().user.id.isEmpty())
        co_return std::nullopt;
    co_return refreshed.value().user.id;
}

QString remote_instant_now()
{
    return remote_instant(QDateTime::currentDateTimeUtc());
}

QString remote_instant(const QDateTime &instant)
{
    // toUTC comes first, so a local time is converted rather than relabelled, and the fraction
    // always has three digits.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

std::optional<QDateTime> parse_instant(const QString &text)
{
    // Date, "T" or a blank, time with optional seconds and fraction, then "Z", an offset or nothing (UTC).
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?\s*(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    // Milliseconds are what both sides keep; finer digits are dropped, not rounded into the next second.
    const int millis = match.hasCaptured(7) ? match.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt() : 0;
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.hasCaptured(6) ? match.captured(6).toInt() : 0, millis);
    // Out-of-range fields such as month 13 or hour 25 fail here instead of producing a shifted
    // instant.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // The fields are read as UTC first; text with no zone, as in SQLite's form, keeps that
    // reading.
    QDateTime instant(date, time, QTimeZone::utc());
    if (match.hasCaptured(9)) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.hasCaptured(11) ? match.captured(11).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        // Subtracting the offset converts to UTC: 10:00 at +02:00 becomes 08:00, and an offset of
        // -05:30 adds 5 h 30 min.
        const int offset = (hours * 60 + minutes) * 60 * (match.captured(9) == QStringLiteral("-") ? -1 : 1);
        instant = instant.addSecs(-offset);
    }
    return instant;
}

}  // namespace quelvane::ui
