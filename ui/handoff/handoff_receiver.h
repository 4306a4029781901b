#pragma once

#include "handoff/handoff_messages.h"
#include "handoff/live_session_table.h"
#include "services/realtime_client.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace quelvane::ui {

class GeneralSettingsStore;
class RoastingStore;

/// The receiver's timers (tests shorten them).
struct HandoffReceiverTiming
{
    std::chrono::milliseconds search{5000};
    /// A live session not touched for this long was left behind by a device that went away.
    std::chrono::seconds stale{120};
    /// While receiving: how often this device says it is still here, and reads the session's status.
    std::chrono::milliseconds heartbeat{3000};
    /// No point from the sender for this long: the curve is not live any more, and the operator is told.
    std::chrono::milliseconds sender_silence{10000};
};

/// How the receiver is put together.
struct HandoffReceiverOptions
{
    std::function<std::optional<QString>()> user_id;      ///< the signed-in user; empty when nobody is
    std::function<void(const Json &profile)> select_profile;   ///< null: not selected
    std::function<void(const Json &curve)> load_reference;     ///< null: not loaded
    std::function<QDateTime()> now;                       ///< null: the system clock
    HandoffReceiverTiming timing{};
};

/// Looks for a roast another device of the signed-in user wants to hand over, shows it as a
/// request, and on Accept continues that roast here, following the other device's samples, marks and
/// control changes. While receiving it sends a heartbeat, says when the sender falls silent, and asks
/// for the stop when the sender took the roast back (the save flow then finds it stored there).
class HandoffReceiver : public QObject
{
    Q_OBJECT

public:
    using Timing = HandoffReceiverTiming;
    using Options = HandoffReceiverOptions;

    HandoffReceiver(RoastingStore &roasting, GeneralSettingsStore &settings, LiveSessionTable &table,
                    RealtimeClient &realtime, Options options, QObject *parent = nullptr);

    /// Searching is on: the setting, a signed-in user, and no roast recording or received here.
    bool isSearching() const;
    /// The request waiting for Accept or Reject.
    const std::optional<HandoffContext> &pendingContext() const { return m_context; }
    /// The whole recording has arrived and no roast of this device records or is being saved.
    bool canAccept() const;

    /// One round of the search (the timer runs it; tests call it).
    QCoro::Task<void> searchRound();
    void accept();
    void reject();
    /// The roast continued here was saved: the live session ends.
    void close();

Q_SIGNALS:
    /// The pending request appeared, changed (more of the recording arrived) or went.
    void pendingChanged();
    /// The request went away without this device answering it; `reason` is a translation key.
    void withdrawn(const QString &reason);
    /// The sender has sent no point for a while (true), or sends again (false).
    void senderSilenceChanged(bool silent);

private:
    QCoro::Task<void> accept_flow();
    void on_broadcast(const QString &channel, const QString &event, const QJsonObject &payload);
    void watch(const LiveSession &session);
    void send_ack(bool accepted);
    /// One beat while receiving: the heartbeat out, the sender's silence and the session's status checked.
    QCoro::Task<void> follow();
    void set_silent(bool silent);
    void withdraw(const QString &reason);
    /// Closes the channel and drops the session, its request and what was buffered for it.
    void forget();

    RoastingStore &m_roasting;
    GeneralSettingsStore &m_settings;
    LiveSessionTable &m_table;
    RealtimeClient &m_realtime;
    Options m_options;
    QTimer m_search;
    QTimer m_follow;
    bool m_following = false;
    QDateTime m_last_point;
    bool m_silent = false;
    bool m_round_busy = false;
    bool m_accepting = false;

    std::optional<LiveSession> m_session;
    QString m_channel;
    QSet<QString> m_answered;  // sessions this device rejected or lost: never offered again
    std::optional<HandoffContext> m_context;
    HandoffChunks m_chunks;
    // What the other device recorded after its transfer, kept until Accept.
    std::vector<DataPoint> m_later_points;
    std::vector<RoastEvent> m_later_events;
    std::vector<ControlEvent> m_later_controls;
};

}  // namespace quelvane::ui
