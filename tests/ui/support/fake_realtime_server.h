#pragma once

#include "services/realtime_frames.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QWebSocketServer>

#include <functional>
#include <vector>

class QWebSocket;

namespace quelvane::ui::test {

/// A loopback stand-in for the remote service's realtime broadcast channels (Phoenix frames): it
/// answers joins as its policy says, answers heartbeats (unless told not to), fans broadcasts out to
/// the other sockets on the topic, and keeps every frame it received for inspection.
class FakeRealtimeServer : public QObject
{
    Q_OBJECT

public:
    /// Whether the holder of `access_token` may join `topic` (the private-channel policy).
    using Policy = std::function<bool(const QString &topic, const QString &access_token)>;

    explicit FakeRealtimeServer(Policy policy = {});
    ~FakeRealtimeServer() override;

    /// The base address of the service (http on loopback); the socket lives under it.
    QUrl base_url() const;
    void set_policy(Policy policy) { m_policy = std::move(policy); }
    void set_heartbeat_replies(bool on) { m_heartbeat_replies = on; }
    /// Closes every connection at once, as a failing network would.
    void drop_all();

    struct Received
    {
        int connection = 0;  // counts from 1 in order of connection
        RealtimeFrame frame;
    };
    const std::vector<Received> &received() const { return m_received; }
    /// The received frames with `event` (for broadcasts: the broadcast's own event name).
    std::vector<RealtimeFrame> received(const QString &event) const;
    /// Sockets connected now and ever.
    int open_connections() const { return static_cast<int>(m_sockets.size()); }
    int total_connections() const { return m_connections; }
    /// The query the last socket connected with.
    QUrl last_request_url() const { return m_last_url; }
    /// Members joined to `topic` now.
    int members(const QString &topic) const;

Q_SIGNALS:
    void frameReceived();

private:
    struct Peer
    {
        int connection = 0;
        QHash<QString, QString> joined;  // topic → join_ref
    };

    void on_frame(QWebSocket *socket, const QString &text);
    void reply(QWebSocket *socket, const RealtimeFrame &to, const QString &status, const QJsonObject &response = {});

    QWebSocketServer m_server;
    Policy m_policy;
    bool m_heartbeat_replies = true;
    QHash<QWebSocket *, Peer> m_sockets;
    std::vector<Received> m_received;
    int m_connections = 0;
    QUrl m_last_url;
};

}  // namespace quelvane::ui::test
