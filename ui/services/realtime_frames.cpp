/*
 * Builds and parses the realtime protocol's JSON text frames. Each factory fills a RealtimeFrame
 * for one kind of message, encode writes it as one compact JSON object, decode reads incoming text
 * back into a frame, and realtime_reply_status picks out replies. The realtime client uses these
 * for all its frames and builds no JSON itself.
 */
#include "services/realtime_frames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

namespace quelvane::ui {

namespace {

QJsonValue optional_text(const std::optional<QString> &text)
{
    // A missing ref is written as JSON null rather than left out, so every encoded frame carries
    // all five keys.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> read_ref(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // Some servers answer refs as numbers.
    if (value.isDouble())
        return QString::number(value.toInteger());
    return std::nullopt;
}

}  // namespace

QByteArray RealtimeFrame::encode() const
{
    const QJsonObject object{{QStringLiteral("topic"), topic},
                             {QStringLiteral("event"), event},
                             {QStringLiteral("payload"), payload},
                             {QStringLiteral("ref"), optional_text(ref)},
                             {QStringLiteral("join_ref"), optional_text(join_ref)}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RealtimeFrame> RealtimeFrame::decode(const QByteArray &text)
{
    const auto document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        return std::nullopt;
    const auto object = document.object();
    const auto topic = object.value(QStringLiteral("topic"));
    const auto event = object.value(QStringLiteral("event"));
    if (!topic.isString() || !event.isString())
        return std::nullopt;
    // A missing or non-object payload becomes an empty object, and missing or null refs become
    // empty optionals.
    return RealtimeFrame{topic.toString(), event.toString(), object.value(QStringLiteral("payload")).toObject(),
                         read_ref(object.value(QStringLiteral("ref"))),
                         read_ref(object.value(QStringLiteral("join_ref")))};
}

QString realtime_topic(const QString &channel)
{
    return QStringLiteral("realtime:") + channel;
}

QUrl realtime_socket_url(const QUrl &base, const QString &client_key)
{
    QUrl url = base;
    // Every scheme other than https, http included, gets the unencrypted ws.
    url.setScheme(base.scheme() == QStringLiteral("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("apikey"), client_key);
    query.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
    // setQuery replaces any query of the base, and the fragment is dropped below.
    url.setQuery(query);
    url.setFragment({});
    return url;
}

RealtimeFrame realtime_join(const QString &topic, const QString &access_token, const QString &ref)
{
    // Asks for broadcast only: no acknowledgements, no echo of this client's own broadcasts,
    // presence off and no database changes.
    const QJsonObject config{
        {QStringLiteral("broadcast"), QJsonObject{{QStringLiteral("ack"), false}, {QStringLiteral("self"), false}}},
        {QStringLiteral("presence"), QJsonObject{{QStringLiteral("key"), QString()}, {QStringLiteral("enabled"), false}}},
        {QStringLiteral("postgres_changes"), QJsonArray()},
        {QStringLiteral("private"), true}};
    return RealtimeFrame{topic,
                         QStringLiteral("phx_join"),
                         {{QStringLiteral("config"), config}, {QStringLiteral("access_token"), access_token}},
                         ref,
                         ref};
}

RealtimeFrame realtime_leave(const QString &topic, const QString &ref, const QString &join_ref)
{
    return RealtimeFrame{topic, QStringLiteral("phx_leave"), {}, ref, join_ref};
}

RealtimeFrame realtime_heartbeat(const QString &ref)
{
    // Heartbeats use the "phoenix" topic with no join_ref; on_text matches heartbeat replies by
    // that topic.
    return RealtimeFrame{QStringLiteral("phoenix"), QStringLiteral("heartbeat"), {}, ref, std::nullopt};
}

RealtimeFrame realtime_access_token(const QString &topic, const QString &access_token, const QString &ref,
                                    const QString &join_ref)
{
    return RealtimeFrame{topic, QStringLiteral("access_token"), {{QStringLiteral("access_token"), access_token}}, ref,
                         join_ref};
}

RealtimeFrame realtime_broadcast(const QString &topic, const QString &event, const QJsonObject &payload,
                                 const QString &ref, const QString &join_ref)
{
    return RealtimeFrame{topic,
                         QStringLiteral("broadcast"),
                         {{QStringLiteral("type"), QStringLiteral("broadcast")},
                          {QStringLiteral("event"), event},
                          {QStringLiteral("payload"), payload}},
                         ref,
                         join_ref};
}

std::optional<QString> realtime_reply_status(const RealtimeFrame &frame)
{
    if (frame.event != QStringLiteral("phx_reply"))
        return std::nullopt;
    // A reply without a string status yields an empty string, not nullopt, so it is still treated
    // as a reply.
    return frame.payload.value(QStringLiteral("status")).toString();
}

}  // namespace quelvane::ui
