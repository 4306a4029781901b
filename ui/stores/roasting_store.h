#pragma once

#include "roasting/monotonic_clock.h"
#include "roasting/reading_freshness.h"
#include "roasting/record_button.h"
#include "roasting/roast_state.h"
#include "roasting/roasting_settings.h"
#include "roasting/sample_intake.h"
#include "roasting/session_requests.h"
#include "services/backend_client.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvane::ui {

class GeneralSettingsStore;
class LocalStorage;

/// The translation key of the text that says why the roasting session refused a move.
inline QString refusal_translation_key(SessionRefusal refusal)
{
    const std::string_view key = refusal_key(refusal);
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

/// Where this device stands in a live roast handoff.
enum class HandoffMode { normal, sending, waiting, monitoring, receiving };

/// The live handoff as the roasting screen shows it.
struct HandoffState
{
    HandoffMode mode = HandoffMode::normal;
    QString channelId;     ///< the open channel; empty when none
    int sendProgress = 0;  ///< percent of the recording sent
    QString device;        ///< the device the roast continues on, when known

    friend bool operator==(const HandoffState &, const HandoffState &) = default;
};

/// A roast handed over from another device, ready to continue here.
struct HandedOverRoast
{
    std::string session_id;
    Json session = Json::object();  ///< the sender's session record (start time, roaster, bean, profile…)
    std::optional<double> data_offset;
    double elapsed_time = 0;
    std::optional<double> first_crack_time;
    std::vector<DataPoint> points;
    std::vector<RoastEvent> events;
    std::vector<ControlEvent> control_events;
};

/// Where a recording's start and stop reach the saving of a batch. Without hooks a recording runs
/// under a local id and a stop ends at once; the save flow plugs in here.
class RoastSessionHooks
{
public:
    virtual ~RoastSessionHooks() = default;
    /// Recording was asked for: the hook starts the stored session and calls
    /// `RoastingStore::beginRecording` with its id, or leaves the workspace as it is when that fails.
    virtual void onStart() = 0;
    /// A log replay began recording under its own id ("replay-…"): no stored session exists until
    /// the save creates the batch.
    virtual void onReplayStart(const std::string &session_id) = 0;
    /// A roast handed over from another device began recording here under its own id: the hook
    /// stores it like a live roast (its session row and journal) from now on.
    virtual void onHandoffStart(const HandedOverRoast &roast) = 0;
    /// Recording has stopped (no more points are taken): the hook saves or asks, and calls
    /// `RoastingStore::finishStop` once the roast is stored or discarded.
    virtual void onStop(const RoastState &state) = 0;
};

/// The live roast of the workspace, owned by the shell so it keeps recording while another screen is
/// shown: the roast state, the intake of "roasting:data" samples and the persisted event settings.
/// It forwards to the roasting core and re-emits its changes; the widgets read `state()`.
class RoastingStore : public QObject
{
    Q_OBJECT

public:
    static inline const QString event_settings_key = QStringLiteral("quelvane-event-settings");

    /// Subscribes to the samples when `backend` is given; `clock` defaults to the steady clock.
    RoastingStore(GeneralSettingsStore &settings, LocalStorage &storage, BackendClient *backend,
                  const MonotonicClock *clock = nullptr, QObject *parent = nullptr);
    ~RoastingStore() override;

    const RoastState &state() const { return m_state; }
    const RoastingSettings &roasting_settings() const { return m_roasting_settings; }

    /// One sample, as the subscription hands it over (tests feed it directly).
    void receive(const RoastDataEvent &sample);
    /// The roaster's connection as the live readouts need it: whether one is claimed, and how often it
    /// is read. A connection that goes (switched off or lost) takes its last reading with it.
    void setLink(bool connected, std::optional<int> poll_interval_ms);
    /// What the live readouts show now: the latest reading, the same marked stale with its age, or
    /// nothing. A replay's or a handed-over roast's readings are live while it has any.
    ReadoutState readouts() const;
    /// The roast clock (seconds on the roast's timeline): it runs on while a live roast records
    /// through a gap in the samples.
    double roastClock() const;

    void startStandby();
    void stopStandby();
    /// Starts a recording: through the hooks when set, else at once under a new local session id.
    void startRoasting();
    /// Records the live roaster's samples under `session_id` from now on (the stored session the hooks
    /// started); refused when another roast records or is being saved.
    RecordingSession::Move beginRecording(const std::string &session_id);
    /// Stops recording at once and hands the roast to the hooks, once per recording whoever asks.
    void stopRoasting();
    /// The stopped roast is stored or discarded: the record button works again.
    void finishStop(StopOutcome outcome = StopOutcome::saved);
    void startCountdown(int seconds);
    void cancelCountdown();
    int tickCountdown();
    /// The record button (its countdown and hold run here, so they go on while another screen shows).
    void recordClick();
    void recordPress();
    void recordRelease();
    RecordButton::Label recordLabel() const { return m_record->label(); }
    RecordButton::Colour recordColour() const { return m_record->colour(); }

    /// Appends a control change the playback or a manual control made.
    void addControlEvent(const ControlEvent &event) { m_state.add_control_event(event); }
    // A log replay records under its own session, without the stored session of a live roast.
    /// A fresh roast state recording `session_id` ("replay-…") from the replay; refused while another
    /// roast records or is being saved, which then stays as it is.
    RecordingSession::Move startReplayRecording(const std::string &session_id);
    /// The log's marks and control changes, added as the replay reaches them.
    void setReplayPending(std::vector<PendingEvent> events, std::vector<ControlEvent> control_events);
    /// The replay moved back to `time`: later points and events go.
    void rewindReplay(double time);
    /// Ends a replay's recording without the end-of-roast save (the replay's Stop button); a roast of
    /// any other source is left alone.
    void endReplayRecording();

    /// Marks, or removes when present, the event of `type` (the event buttons).
    bool toggleEvent(EventType type);

    void setEventSettings(const EventSettings &settings);
    void setHooks(RoastSessionHooks *hooks) { m_hooks = hooks; }

    /// The profile loaded for playback; the batch recorded with it names it, even when it was loaded
    /// mid-roast. Empty after Unload.
    const std::optional<LoadedProfile> &loadedProfile() const { return m_loaded_profile; }
    void setLoadedProfile(std::optional<LoadedProfile> profile);

    const HandoffState &handoff() const { return m_handoff; }
    void setHandoff(HandoffState handoff);
    /// Where recorded live points go while this device hands its roast over (sending, waiting or
    /// monitoring); a replayed log's points never go.
    void setHandoffForwarder(std::function<void(const DataPoint &)> forwarder) { m_forwarder = std::move(forwarder); }
    /// Continues the roast another device recorded: a fresh recording of its session with its points,
    /// events and control changes. Refused while a roast of this device records or is being saved.
    RecordingSession::Move adoptHandedOverRoast(const HandedOverRoast &roast);
    /// A point, event or control change the other device recorded; taken only while the handed-over
    /// roast records here.
    void addHandedOverPoint(const DataPoint &point);
    void addHandedOverEvent(const RoastEvent &event);
    void addHandedOverControl(const ControlEvent &event);

Q_SIGNALS:
    /// New or removed points and control events (`state().version()` moved).
    void pointsChanged();
    void eventsChanged();
    void flagsChanged();
    void eventSettingsChanged();
    void loadedProfileChanged();
    void handoffChanged();
    /// The readouts turned stale, aged by a second, or came back, or the roast clock ran on by a
    /// second through a gap in the samples.
    void readoutsChanged();

private:
    void apply_general_settings();
    /// Tells of what the readouts and the roast clock show when it changed since last told.
    void follow_readouts();

    GeneralSettingsStore &m_settings;
    LocalStorage &m_storage;
    SteadyClock m_steady;
    const MonotonicClock &m_clock;
    RoastState m_state;
    RoastingSettings m_roasting_settings;
    std::unique_ptr<SampleIntake> m_intake;
    std::unique_ptr<RecordButton> m_record;
    QTimer m_record_poll;
    BackendClient::Subscription m_data;
    RoastSessionHooks *m_hooks = nullptr;
    std::optional<LoadedProfile> m_loaded_profile;
    HandoffState m_handoff;
    std::function<void(const DataPoint &)> m_forwarder;
    std::uint64_t m_stop_reported = 0;  // the recording whose stop the hooks were told of
    bool m_link_up = false;
    std::chrono::milliseconds m_poll_interval{1000};
    std::optional<MonotonicClock::time_point> m_last_reading;  // on the present connection
    std::optional<MonotonicClock::time_point> m_last_point_arrival;  // of the live roast's last point
    QTimer m_readout_ticks;  // ages the readouts and runs the clock while nothing arrives
    ReadoutState m_told_readouts;
    long long m_told_clock_second = -1;
};

}  // namespace quelvane::ui
