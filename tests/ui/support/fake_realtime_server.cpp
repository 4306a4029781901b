/*
 * Runs a loopback WebSocket server that speaks enough of the Phoenix channel frame protocol for
 * tests. Each accepted socket gets a Peer entry with its connection number and joined topics.
 * on_frame decodes each text frame, logs it with that number, answers heartbeats, joins and leaves
 * through reply, relays broadcasts to the other joined peers and then emits frameReceived. Entries
 * enter the socket map on connection and leave it on disconnection, and members and
 * open_connections read it.
 */
#include "support/fake_realtime_server.h"

#include <QWebSocket>

namespace quelvane::ui::test {

FakeRealtimeServer::FakeRealtimeServer(Policy policy)
    : m_server(QStringLiteral("fake-realtime"), QWebSocketServer::NonSecureMode), m_policy(std::move(policy))
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_server.nextPendingConnection()) {
            m_last_url = socket->requestUrl();
            // Connection numbers start at 1 because the counter is pre-incremented; a reconnecting
            // client gets a new number and no joined topics.
            m_sockets.insert(socket, Peer{++m_connections, {}});
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket](const QString &text) { on_frame(socket, text); });
            // Removing the entry here is what makes open_connections and members forget a closed
            // socket.
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                m_sockets.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

FakeRealtimeServer::~FakeRealtimeServer()
{
    // Detaching this object's connections first keeps the disconnected handler from touching
    // m_sockets or scheduling deleteLater for a socket deleted right here.
    for (QWebSocket *socket : m_sockets.keys()) {
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
}

QUrl FakeRealtimeServer::base_url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void FakeRealtimeServer::drop_all()
{
    // Iterates a copy of the keys, so the disconnected handler may remove entries while the loop
    // runs.
    for (QWebSocket *socket : m_sockets.keys())
        socket->abort();
}

std::vector<RealtimeFrame> FakeRealtimeServer::received(const QString &event) const
{
    std::vector<RealtimeFrame> out;
    for (const auto &entry : m_received) {
        const auto &frame = entry.frame;
        const bool broadcast = frame.event == QStringLiteral("broadcast");
        const QString name = broadcast ? frame.payload.value(QStringLiteral("event")).toString() : frame.event;
        if (name == event)
            out.push_back(frame);
    }
    return out;
}

int FakeRealtimeServer::members(const QString &topic) const
{
    int count = 0;
    for (const Peer &peer : m_sockets)
        count += peer.joined.contains(topic) ? 1 : 0;
    return count;
}

void FakeRealtimeServer::on_frame(QWebSocket *socket, const QString &text)
{
    const auto frame = RealtimeFrame::decode(text.toUtf8());
    // Frames that do not decode, or come from a socket already removed, are neither logged,
    // answered nor signalled.
    if (!frame || !m_sockets.contains(socket))
        return;
    Peer &peer = m_sockets[socket];
    m_received.push_back(Received{peer.connection, *frame});

    if (frame->topic == QStringLiteral("phoenix") && frame->event == QStringLiteral("heartbeat")) {
        if (m_heartbeat_replies)
            reply(socket, *frame, QStringLiteral("ok"));
    } else if (frame->event == QStringLiteral("phx_join")) {
        const QString token = frame->payload.value(QStringLiteral("access_token")).toString();
        // With no policy every join succeeds; the policy sees an empty token when the payload has
        // no access_token.
        if (m_policy && !m_policy(frame->topic, token)) {
            reply(socket, *frame, QStringLiteral("error"),
                  {{QStringLiteral("reason"), QStringLiteral("Unauthorized: You do not have permissions to read from this Channel topic")}});
        } else {
            peer.joined.insert(frame->topic, frame->ref.value_or(QString()));
            reply(socket, *frame, QStringLiteral("ok"));
        }
    } else if (frame->event == QStringLiteral("phx_leave")) {
        peer.joined.remove(frame->topic);
        reply(socket, *frame, QStringLiteral("ok"));
    } else if (frame->event == QStringLiteral("broadcast") && peer.joined.contains(frame->topic)) {
        // Broadcast with "self": false, as the client asks: everyone else on the topic.
        for (auto it = m_sockets.begin(); it != m_sockets.end(); ++it) {
            // A broadcast from a socket that never joined the topic is logged but relayed to
            // nobody; the sender never gets its own broadcast back.
            if (it.key() == socket || !it->joined.contains(frame->topic))
                continue;
            // Relayed frames carry no ref and the receiving peer's own join_ref, the ref of its
            // join.
            const RealtimeFrame out{frame->topic, QStringLiteral("broadcast"), frame->payload, std::nullopt,
                                    it->joined.value(frame->topic)};
            it.key()->sendTextMessage(QString::fromUtf8(out.encode()));
        }
    }
    Q_EMIT frameReceived();
}

void FakeRealtimeServer::reply(QWebSocket *socket, const RealtimeFrame &to, const QString &status,
                               const QJsonObject &response)
{
    // The reply echoes topic, ref and join_ref so the client can pair it with its request.
    const RealtimeFrame out{to.topic,
                            QStringLiteral("phx_reply"),
                            {{QStringLiteral("status"), status}, {QStringLiteral("response"), response}},
                            to.ref,
                            to.join_ref};
    socket->sendTextMessage(QString::fromUtf8(out.encode()));
}

}  // namespace quelvane::ui::test
