#pragma once

#include "handoff/handoff_messages.h"
#include "services/realtime_client.h"
#include "stores/roasting_store.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace quelvane::ui {

class GeneralSettingsStore;
class LiveSessionTable;

/// What of the workspace goes with a handed-over roast besides the roast state itself.
struct HandoffSources
{
    Json session = Json::object();  ///< the session record's fields known here (bean, profile, roaster…)
    Json profile = nullptr;
    Json reference_curve = nullptr;
    Json roaster = nullptr;
};

/// The context of the roast recorded in `state`: `sources` with the session id, the event settings,
/// the data offset, the roast clock and the first-crack time of the state.
HandoffContext build_handoff_context(const RoastState &state, const HandoffSources &sources,
                                     const QString &source_device);

/// The sender's timers (tests shorten them).
struct HandoffSenderTiming
{
    std::chrono::milliseconds poll{2000};       ///< how often the session's status is read (waiting, monitoring)
    std::chrono::milliseconds give_up{30000};   ///< no acknowledgement by then: the handoff ends
    /// A receiver that sent heartbeats and then none for this long is gone: the roast comes back here.
    std::chrono::milliseconds receiver_silence{10000};
};

/// How the sender is put together.
struct HandoffSenderOptions
{
    std::function<std::optional<QString>()> user_id;  ///< the signed-in user; empty when nobody is
    std::function<HandoffSources()> sources;          ///< null: nothing beyond the roast state
    QString source_device = QStringLiteral("desktop");
    HandoffSenderTiming timing{};
};

/// Hands the roast being recorded here to another device of the same user: announces the live
/// session, waits for a receiver to listen, sends it the roast so far and then every new point, roast
/// event and control change, and switches this device to monitoring once the receiver accepts.
/// While monitoring, the roast belongs to the receiver: this device keeps its recording only as a
/// backup. When the receiver ends the roast there, this device's stop is asked for (its save flow
/// then finds the roast stored elsewhere); when the receiver falls silent, the roast comes back here.
class HandoffSender : public QObject
{
    Q_OBJECT

public:
    using Timing = HandoffSenderTiming;
    using Options = HandoffSenderOptions;

    HandoffSender(RoastingStore &roasting, GeneralSettingsStore &settings, LiveSessionTable &table,
                  RealtimeClient &realtime, Options options, QObject *parent = nullptr);
    ~HandoffSender() override;

    /// The setting is on, a roast records and a user is signed in.
    bool isAvailable() const;
    /// Starts the handoff of the roast being recorded (after the operator confirmed it).
    void initiate();
    /// Gives up waiting for a receiver.
    void cancel();
    /// The roast was saved: the live session ends and the channel closes.
    void close();

Q_SIGNALS:
    /// The availability may have changed.
    void availabilityChanged();
    /// The receiver stopped answering and the roast continues here.
    void receiverGone();

private:
    QCoro::Task<void> start();
    QCoro::Task<void> poll();
    QCoro::Task<void> watch();
    QCoro::Task<void> take_back();
    QCoro::Task<void> give_up();
    /// Sends the roast events and control changes recorded since the last call.
    void forward_changes();
    void send_roast();
    void on_broadcast(const QString &channel, const QString &event, const QJsonObject &payload);
    void forward(const DataPoint &point);
    /// Stops the timers, closes the channel and returns to "normal"; `status` is written first.
    void finish(std::optional<QString> status);
    void set_mode(HandoffMode mode, int progress = -1);

    RoastingStore &m_roasting;
    GeneralSettingsStore &m_settings;
    LiveSessionTable &m_table;
    RealtimeClient &m_realtime;
    Options m_options;
    QTimer m_poll;
    QTimer m_give_up;
    QTimer m_watch;  // monitoring: the session's status and the receiver's heartbeats
    bool m_watching = false;
    std::optional<QDateTime> m_last_heartbeat;
    std::set<std::string> m_events_sent;
    std::size_t m_controls_sent = 0;
    bool m_roast_sent = false;  // the roast so far went out: later changes follow one by one
    QString m_session_id;  // the live session being handed over; empty when none
    QString m_channel;     // its channel once opened
    bool m_polling = false;
    std::uint64_t m_attempt = 0;  // a later handoff makes the replies of an earlier one moot
};

}  // namespace quelvane::ui
