#pragma once

#include "lib/json.h"
#include "roasting/roast_state.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <array>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "services/backend_client.h"

namespace quelvane::ui {

class RoastingStore;

/// The marks and control changes of a replayed log, queued for when the replay reaches them.
struct ReplayPending
{
    std::vector<PendingEvent> events;
    std::vector<ControlEvent> control_events;
};

/// What `replay_start` answers, turned into the queue of the roast: charge at 0 (when the log has a
/// charge BT), the turning point, dry end (with a BT above 0), first crack and drop; each control
/// change with its type code ("damper" 0, "drum" 1, "air_set" 2, "power" 3, others -1).
ReplayPending replay_pending_from_response(const Json &response);

/// A path from the file dialog as a plain path: "file://" taken off and percent escapes decoded.
QString plain_path(const QString &path);
/// The log's name as the replay shows it: the file name without a trailing ".alog" (any case).
QString replay_display_name(const QString &path);

/// A log replay of the workspace, owned by the shell so it keeps playing on every screen. It drives
/// the back end's replay commands and records the replayed samples as a roast of the roasting store
/// under a "replay-" session; the replay bar and panel only read it and call it.
class ReplayStore : public QObject
{
    Q_OBJECT

public:
    enum class Phase { idle, loading, playing, paused, complete };
    static constexpr std::array<int, 8> speeds{1, 2, 4, 8, 16, 32, 64, 128};
    /// A dragged slider seeks once, this long after it stops.
    static constexpr int seek_settle_ms = 50;

    ReplayStore(BackendClient *backend, RoastingStore &roasting, QObject *parent = nullptr);
    ~ReplayStore() override;

    Phase phase() const { return m_phase; }
    /// Playing or paused, and the roast being recorded is still this replay's.
    bool active() const;
    const QString &displayName() const { return m_name; }
    double totalTime() const { return m_total; }
    int pointCount() const { return m_points; }
    double elapsed() const { return m_elapsed; }
    int speed() const { return m_speed; }
    /// The last failure to start, shown beside the file button: the back end's text, or empty when
    /// the start was refused (then `refusalKey()` names the reason).
    const QString &error() const { return m_error; }
    /// The translation key of the reason a start was refused (another roast records or is saved).
    const QString &refusalKey() const { return m_refusal_key; }

    /// Starts a replay of the log at `path` (a plain path or a file URL).
    QCoro::Task<void> start(QString path);
    void setPaused(bool paused);
    /// The chosen factor; sent to the back end while a replay plays or is paused.
    void setSpeed(int speed);
    /// Shows `seconds` at once; the roast is cut back and the back end asked to jump once the
    /// slider has settled.
    void seek(double seconds);
    void stop();

Q_SIGNALS:
    void changed();

private:
    void setPhase(Phase phase);
    /// The roast this replay fed stopped by another way (the record button, its save): the replay ends.
    void followSession();
    void applySeek();
    void complete();
    /// Sends a command after those sent before it have been answered; a failure is logged.
    void send(QString command, Json arguments);
    QCoro::Task<void> drainOutbox();

    BackendClient *m_backend = nullptr;
    RoastingStore &m_roasting;
    Phase m_phase = Phase::idle;
    QString m_name;
    double m_total = 0;
    int m_points = 0;
    double m_elapsed = 0;
    int m_speed = 1;
    QString m_error;
    QString m_refusal_key;
    std::optional<double> m_seek_to;
    QTimer m_seek_timer;
    // Counts the starts, so the answer of a start that was stopped meanwhile is dropped.
    quint64 m_generation = 0;
    BackendClient::Subscription m_status;
    struct Command
    {
        QString name;
        Json arguments;
    };
    // Pause, resume, speed, seek and stop reach the back end one at a time and in the order given.
    std::deque<Command> m_outbox;
    bool m_sending = false;
};

}  // namespace quelvane::ui
