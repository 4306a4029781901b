/*
 * Keeps one web socket open while at least one channel is wanted and drives each channel through
 * join, broadcast and leave. join, leave and send edit m_channels and write only while connected;
 * socket state changes call on_connected, which sends a join per channel, or on_disconnected,
 * which clears join refs and schedules a reconnect. Replies and broadcasts arrive in on_text and
 * are matched to channels by topic and to joins by ref. m_state is the client's own view, set
 * before socket calls so the socket's later reports can be told apart.
 */
#include "services/realtime_client.h"

#include "services/auth_client.h"

#include <QDebug>

#include <algorithm>

namespace quelvane::ui {

RealtimeClient::RealtimeClient(RemoteConfig config, AuthClient &auth, Timing timing, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_auth(auth), m_timing(std::move(timing))
{
    // schedule_reconnect indexes the list's last entry, so it needs at least one; one second
    // stands in when none is given.
    if (m_timing.backoff.empty())
        m_timing.backoff.push_back(std::chrono::seconds(1));
    m_heartbeat.setInterval(m_timing.heartbeat);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeClient::on_heartbeat_tick);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, [this] {
        // Checked again when the timer fires, since every channel may have been left meanwhile.
        if (!m_channels.empty())
            open_socket();
    });
    connect(&m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::ConnectedState)
            on_connected();
        else if (state == QAbstractSocket::UnconnectedState && m_reopen_when_closed) {
            m_reopen_when_closed = false;
            set_state(State::disconnected);
            if (!m_channels.empty())
                open_socket();
        } else if (state == QAbstractSocket::UnconnectedState) {
            on_disconnected();
        }
    });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::on_text);
    connect(&m_auth, &AuthClient::authStateChanged, this, [this](AuthChange change) {
        if (change == AuthChange::TokenRefreshed)
            push_token_to_channels();
    });
}

RealtimeClient::~RealtimeClient()
{
    // Disconnecting first keeps the state change caused by abort away from the handlers of an
    // object being destroyed.
    m_socket.disconnect(this);
    m_socket.abort();
}

void RealtimeClient::join(const QString &name)
{
    const QString topic = realtime_topic(name);
    if (m_channels.contains(topic))
        return;
    // Stored before any socket work so on_connected joins it too; while connecting nothing more is
    // needed, and a running reconnect timer opens the socket itself.
    m_channels.emplace(topic, Channel{name, {}, false, {}});
    if (m_state == State::connected)
        QCoro::connect(send_join(topic), this, [] {});
    else if (m_state == State::disconnected && !m_reconnect.isActive())
        open_socket();
}

void RealtimeClient::leave(const QString &name)
{
    const auto it = m_channels.find(realtime_topic(name));
    if (it == m_channels.end())
        return;
    // A leave is written only for a join actually sent; broadcasts still waiting are dropped with
    // the entry.
    if (m_state == State::connected && !it->second.join_ref.isEmpty())
        write(realtime_leave(it->first, next_ref(), it->second.join_ref));
    m_channels.erase(it);
    if (m_channels.empty())
        close_socket();
}

bool RealtimeClient::isJoined(const QString &name) const
{
    const auto it = m_channels.find(realtime_topic(name));
    return it != m_channels.end() && it->second.joined;
}

void RealtimeClient::send(const QString &name, const QString &event, const QJsonObject &payload)
{
    const auto it = m_channels.find(realtime_topic(name));
    if (it == m_channels.end()) {
        qWarning().noquote() << "[realtime] send on a channel not joined:" << event;
        return;
    }
    // Always queued first and then flushed, so a broadcast never overtakes older ones waiting for
    // the join.
    it->second.waiting.push_back(Outgoing{event, payload});
    if (it->second.joined && m_state == State::connected)
        flush(it->second);
}

void RealtimeClient::open_socket()
{
    if (!configured()) {
        qWarning("[realtime] no remote service configured");
        return;
    }
    set_state(State::connecting);
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        // The socket is still closing (its last frames go out first): open once it has closed.
        m_reopen_when_closed = true;
        return;
    }
    m_socket.open(realtime_socket_url(m_config.base_url, m_config.client_key));
}

void RealtimeClient::close_socket()
{
    m_reconnect.stop();
    m_heartbeat.stop();
    m_unanswered_heartbeat.reset();
    m_attempts = 0;
    m_reopen_when_closed = false;
    // The state goes first, so the socket's own report of the close is not taken for a lost link.
    set_state(State::disconnected);
    // A graceful close: what was just sent (a leave, an acknowledgement) still reaches the service.
    m_socket.close();
}

void RealtimeClient::on_connected()
{
    m_attempts = 0;
    m_unanswered_heartbeat.reset();
    m_heartbeat.start();
    set_state(State::connected);
    std::vector<QString> topics;
    for (const auto &[topic, channel] : m_channels)
        topics.push_back(topic);
    // QCoro::connect runs each join without blocking; send_join checks the state and the channel
    // again when it resumes.
    for (const auto &topic : topics)
        QCoro::connect(send_join(topic), this, [] {});
}

void RealtimeClient::on_disconnected()
{
    // Already disconnected means close_socket ended the link on purpose, so no reconnect is
    // scheduled.
    if (m_state == State::disconnected)
        return;
    m_heartbeat.stop();
    m_unanswered_heartbeat.reset();
    // Refs belong to the old connection; clearing them lets on_connected send fresh joins and
    // keeps late replies from matching.
    for (auto &[topic, channel] : m_channels) {
        channel.joined = false;
        channel.join_ref.clear();
    }
    set_state(State::disconnected);
    if (!m_channels.empty())
        schedule_reconnect();
}

void RealtimeClient::schedule_reconnect()
{
    // With the default list {1 s, 2 s, 5 s, 10 s}, attempts 0 to 3 wait 1, 2, 5 and 10 s and every
    // later one 10 s; on_connected resets the count.
    const auto wait = m_timing.backoff[std::min(m_attempts, m_timing.backoff.size() - 1)];
    ++m_attempts;
    qInfo().noquote() << "[realtime] disconnected; reconnecting in" << wait.count() << "ms";
    m_reconnect.start(wait);
}

void RealtimeClient::on_heartbeat_tick()
{
    if (m_unanswered_heartbeat) {
        // The link is dead without the socket noticing: drop it and start over.
        qWarning("[realtime] heartbeat unanswered; reconnecting");
        // The abort ends in UnconnectedState, which on_disconnected turns into a backed-off
        // reconnect.
        m_socket.abort();
        return;
    }
    // If the reply has not cleared this ref by the next tick, the link counts as dead.
    m_unanswered_heartbeat = next_ref();
    write(realtime_heartbeat(*m_unanswered_heartbeat));
}

QCoro::Task<void> RealtimeClient::send_join(QString topic)
{
    // The coroutine may resume after the client is destroyed or the connection changed, hence the
    // guard.
    QPointer<RealtimeClient> self = this;
    const auto session = co_await m_auth.current_session();
    if (!self || m_state != State::connected)
        co_return;
    const auto it = m_channels.find(topic);
    // Gone, or already joined by an earlier call of this connection.
    if (it == m_channels.end() || !it->second.join_ref.isEmpty())
        co_return;
    // Without a signed-in user the private channel refuses the join, which is the answer we want.
    const QString token = session.ok() && session.value() ? session.value()->access_token : m_config.client_key;
    // Setting the ref before writing marks the join as under way, so a second send_join for this
    // topic stops at the check above.
    it->second.join_ref = next_ref();
    write(realtime_join(topic, token, it->second.join_ref));
}

void RealtimeClient::on_text(const QString &text)
{
    const auto frame = RealtimeFrame::decode(text.toUtf8());
    if (!frame)
        return;
    if (const auto status = realtime_reply_status(*frame)) {
        if (frame->topic == QStringLiteral("phoenix")) {
            // Only the reply to the latest heartbeat clears it; replies to older refs are ignored.
            if (frame->ref && frame->ref == m_unanswered_heartbeat)
                m_unanswered_heartbeat.reset();
            return;
        }
        const auto it = m_channels.find(frame->topic);
        // Only the reply to the channel's current join counts; replies to broadcasts, leaves or an
        // earlier connection's join carry other refs.
        if (it == m_channels.end() || it->second.joined || !frame->ref || *frame->ref != it->second.join_ref)
            return;
        if (*status == QStringLiteral("ok")) {
            it->second.joined = true;
            // Copied because a slot of channelJoined may leave the channel and free the entry.
            const QString name = it->second.name;
            flush(it->second);
            Q_EMIT channelJoined(name);
        } else {
            // Copied before the erase below frees the entry.
            const QString name = it->second.name;
            const auto response = frame->payload.value(QStringLiteral("response")).toObject();
            const QString reason = response.value(QStringLiteral("reason")).toString();
            qWarning().noquote() << "[realtime] join refused:" << name << reason;
            m_channels.erase(it);
            if (m_channels.empty())
                close_socket();
            Q_EMIT channelRefused(name, reason);
        }
        return;
    }
    const auto it = m_channels.find(frame->topic);
    if (it == m_channels.end())
        return;
    if (frame->event == QStringLiteral("phx_error")) {
        // The channel died on the service's side: join it again on this connection.
        it->second.joined = false;
        it->second.join_ref.clear();
        QCoro::connect(send_join(frame->topic), this, [] {});
        return;
    }
    // Broadcasts reaching a channel whose join is not yet confirmed are dropped.
    if (frame->event == QStringLiteral("broadcast") && it->second.joined) {
        const QString name = it->second.name;
        Q_EMIT broadcastReceived(name, frame->payload.value(QStringLiteral("event")).toString(),
                                 frame->payload.value(QStringLiteral("payload")).toObject());
    }
}

void RealtimeClient::flush(Channel &channel)
{
    const QString topic = realtime_topic(channel.name);
    while (!channel.waiting.empty()) {
        const auto outgoing = std::move(channel.waiting.front());
        channel.waiting.pop_front();
        write(realtime_broadcast(topic, outgoing.event, outgoing.payload, next_ref(), channel.join_ref));
    }
}

void RealtimeClient::push_token_to_channels()
{
    const auto &session = m_auth.session();
    // Uses the session already held, unlike send_join, which awaits one.
    if (!session || m_state != State::connected)
        return;
    for (const auto &[topic, channel] : m_channels)
        if (channel.joined)
            write(realtime_access_token(topic, session->access_token, next_ref(), channel.join_ref));
}

void RealtimeClient::write(const RealtimeFrame &frame)
{
    m_socket.sendTextMessage(QString::fromUtf8(frame.encode()));
}

void RealtimeClient::set_state(State state)
{
    // Only real changes are emitted, so repeated calls such as on_disconnected after close_socket
    // stay silent.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

QString RealtimeClient::next_ref()
{
    // Never reset, so refs keep growing across reconnects ("1", "2", …) and an old connection's
    // replies cannot match new frames.
    return QString::number(++m_ref);
}

}  // namespace quelvane::ui
