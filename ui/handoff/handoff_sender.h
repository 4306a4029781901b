#pragma once

#include "handoff/handoff_messages.h"
#include "roasting/roasting_store.h"
#include "services/realtime_client.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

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
    std::chrono::milliseconds poll{2000};       ///< how often the session's status is read while waiting
    std::chrono::milliseconds give_up{30000};   ///< no acknowledgement by then: the handoff ends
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
/// session, waits for a receiver to listen, sends it the roast so far and then every new point,
/// and switches this device to monitoring once the receiver accepts.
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

private:
    QCoro::Task<void> start();
    QCoro::Task<void> poll();
    QCoro::Task<void> give_up();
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
    QString m_session_id;  // the live session being handed over; empty when none
    QString m_channel;     // its channel once opened
    bool m_polling = false;
    std::uint64_t m_attempt = 0;  // a later handoff makes the replies of an earlier one moot
};

}  // namespace quelvane::ui
