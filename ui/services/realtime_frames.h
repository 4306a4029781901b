#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace quelvane::ui {

// The realtime service speaks Phoenix channel frames: one JSON object per text frame with
// `topic`, `event`, `payload`, `ref` and `join_ref` (the ref of the channel's join, on every later
// message of that channel; null outside a channel).

/// One frame, either way.
struct RealtimeFrame
{
    QString topic;
    QString event;
    QJsonObject payload;
    std::optional<QString> ref;
    std::optional<QString> join_ref;

    QByteArray encode() const;
    /// Empty for anything that is not a frame object with a topic and an event.
    static std::optional<RealtimeFrame> decode(const QByteArray &text);
};

/// "realtime:" followed by the channel name.
QString realtime_topic(const QString &channel);

/// The socket address for the service at `base` (https → wss, http → ws) with the client key.
QUrl realtime_socket_url(const QUrl &base, const QString &client_key);

/// The join of a private broadcast channel with the user's token (the service checks its policies
/// against that token, so a user joins only the channels they are allowed to).
RealtimeFrame realtime_join(const QString &topic, const QString &access_token, const QString &ref);
RealtimeFrame realtime_leave(const QString &topic, const QString &ref, const QString &join_ref);
RealtimeFrame realtime_heartbeat(const QString &ref);
RealtimeFrame realtime_access_token(const QString &topic, const QString &access_token, const QString &ref,
                                    const QString &join_ref);
/// A broadcast of `event` with `payload` on the channel.
RealtimeFrame realtime_broadcast(const QString &topic, const QString &event, const QJsonObject &payload,
                                 const QString &ref, const QString &join_ref);

/// The reply status ("ok", "error") of a `phx_reply` frame; empty for any other frame.
std::optional<QString> realtime_reply_status(const RealtimeFrame &frame);

}  // namespace quelvane::ui
