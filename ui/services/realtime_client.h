#pragma once

#include "services/auth_types.h"
#include "services/realtime_frames.h"
#include "services/remote_config.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebSocket>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace quelvane::ui {

class AuthClient;

/// The realtime client's timers (tests shorten them).
struct RealtimeTiming
{
    std::chrono::milliseconds heartbeat{25000};
    /// Waits before the 1st, 2nd, … reconnection; the last one repeats.
    std::vector<std::chrono::milliseconds> backoff{std::chrono::seconds(1), std::chrono::seconds(2),
                                                   std::chrono::seconds(5), std::chrono::seconds(10)};
};

/// The client of the remote service's realtime broadcast channels. The socket opens with the first
/// joined channel and closes after the last one is left. It keeps itself alive with heartbeats,
/// reconnects with a growing back-off and joins its channels again; broadcasts sent while a channel
/// is not joined wait, in order, until it is. Channels are private: each join carries the signed-in
/// user's token, and a refreshed token is handed to every joined channel.
class RealtimeClient : public QObject
{
    Q_OBJECT

public:
    enum class State { disconnected, connecting, connected };
    Q_ENUM(State)

    using Timing = RealtimeTiming;

    RealtimeClient(RemoteConfig config, AuthClient &auth, Timing timing = {}, QObject *parent = nullptr);
    ~RealtimeClient() override;

    bool configured() const { return m_config.configured(); }
    State state() const { return m_state; }

    /// Joins channel `name` (opening the socket when needed); `channelJoined` or `channelRefused` tells
    /// how it went. Joining a channel already asked for does nothing.
    void join(const QString &name);
    /// Leaves the channel and drops what still waited to be sent on it.
    void leave(const QString &name);
    bool isJoined(const QString &name) const;
    /// Broadcasts `event` on a channel asked for with `join`; sent at once when the channel is joined,
    /// else kept in order until it is.
    void send(const QString &name, const QString &event, const QJsonObject &payload);

Q_SIGNALS:
    void stateChanged(quelvane::ui::RealtimeClient::State state);
    void channelJoined(const QString &name);
    /// The service refused the join (for a private channel: the user may not see it).
    void channelRefused(const QString &name, const QString &reason);
    void broadcastReceived(const QString &name, const QString &event, const QJsonObject &payload);

private:
    struct Outgoing
    {
        QString event;
        QJsonObject payload;
    };
    struct Channel
    {
        QString name;
        QString join_ref;  // of the join under way or done; empty before it is sent
        bool joined = false;
        std::deque<Outgoing> waiting;
    };

    void open_socket();
    void close_socket();
    void on_connected();
    void on_disconnected();
    void on_text(const QString &text);
    void on_heartbeat_tick();
    void schedule_reconnect();
    QCoro::Task<void> send_join(QString topic);
    void flush(Channel &channel);
    void push_token_to_channels();
    void write(const RealtimeFrame &frame);
    void set_state(State state);
    QString next_ref();

    RemoteConfig m_config;
    AuthClient &m_auth;
    Timing m_timing;
    QWebSocket m_socket;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    State m_state = State::disconnected;
    std::map<QString, Channel> m_channels;  // by topic
    std::uint64_t m_ref = 0;
    std::optional<QString> m_unanswered_heartbeat;
    std::size_t m_attempts = 0;  // reconnections tried since the socket was last up
    bool m_reopen_when_closed = false;  // a join came while the last close was still under way
};

}  // namespace quelvane::ui
