#pragma once

#include "roasting/data_point.h"
#include "roasting/event_detector.h"
#include "roasting/event_settings.h"
#include "roasting/recording_session.h"
#include "roasting/roast_event.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// What changed in a `RoastState`, for the stores that mirror it.
enum class RoastChange { points, events, flags };

/// An event of a replayed log, added once the replay reaches its time.
struct PendingEvent
{
    EventType type = EventType::charge;
    double time = 0;
    double bt = 0;
    double et = 0;
};

/// The live roast: its recording session (source and lifecycle), the standby timeline, the recorded
/// points and control changes, the roast events with their detection settings, and the roast's own
/// event detector. Points and control events are appended in place; `version()` counts every append
/// and a listener is told of each change, so readers never need a copy of the lists.
class RoastState
{
public:
    using Listener = std::function<void(RoastChange)>;

    /// Called after every change (may be empty).
    void set_listener(Listener listener) { m_listener = std::move(listener); }

    // Session and flags
    const RecordingSession &session() const { return m_session; }
    RoastSource source() const { return m_session.source(); }
    bool is_standby() const { return m_standby; }
    bool is_roasting() const { return m_session.is_recording(); }
    bool is_counting_down() const { return m_session.is_counting_down(); }
    int countdown_seconds() const { return m_countdown_seconds; }
    int initial_countdown_seconds() const { return m_initial_countdown_seconds; }
    const std::optional<std::string> &session_id() const { return m_session.session_id(); }
    /// Counts the recordings started, so per-recording state elsewhere can tell a new one.
    std::uint64_t recording_number() const { return m_session.recording_number(); }

    // Recorded data
    const std::vector<DataPoint> &points() const { return m_points; }
    const std::vector<ControlEvent> &control_events() const { return m_control_events; }
    std::uint64_t version() const { return m_version; }
    /// Counts the times recorded points or control events were taken away (a timeline cleared,
    /// restarted at charge or rewound), so a copy kept elsewhere knows to start again.
    std::uint64_t rewrites() const { return m_rewrites; }
    double elapsed_time() const { return m_elapsed_time; }
    const std::optional<DataPoint> &latest_point() const { return m_latest_point; }
    std::optional<double> first_crack_time() const { return m_first_crack_time; }
    std::optional<double> data_offset() const { return m_data_offset; }

    // Events
    const RoastEventList &events() const { return m_events; }
    const EventSettings &event_settings() const { return m_event_settings; }

    /// Idle → standby: a fresh standby timeline.
    void start_standby();
    /// Standby → idle.
    void stop_standby();
    /// Starts recording `session_id` from `source`, unless the session refuses (another roast records
    /// or is being saved). A live roast keeps the points of its start countdown (at negative times);
    /// otherwise the timeline starts afresh.
    RecordingSession::Move start_roasting(std::string session_id, RoastSource source = RoastSource::roaster);
    /// Recording ends and the roast waits for its save; what was recorded stays visible. Refused
    /// while a stop is under way, so a second Stop does not save the roast twice.
    RecordingSession::Move begin_stop();
    /// The stopped roast was stored or thrown away: the workspace may record again.
    RecordingSession::Move finish_stop(StopOutcome outcome = StopOutcome::saved);
    /// Recording ends with nothing to save (a replay stopped from its own bar, a headless analysis).
    RecordingSession::Move stop_roasting();
    bool is_stopping() const { return m_session.is_stopping(); }

    RecordingSession::Move start_countdown(int seconds);
    RecordingSession::Move cancel_countdown();
    /// One second of the countdown; the seconds left (the countdown ends at 0).
    int tick_countdown();

    /// Appends a point; `elapsed` (seconds) moves the roast clock. The point becomes the latest.
    void add_data_point(DataPoint point, std::optional<double> elapsed = std::nullopt);
    void add_control_event(ControlEvent event);
    void set_latest_point(std::optional<DataPoint> point);
    void set_data_offset(std::optional<double> offset);
    void set_elapsed_time(double seconds);
    /// Empties both lists and the events (a restarted timeline).
    void clear_data_points();
    /// First crack reported from elsewhere (a handoff receiver): marks it at the roast clock unless
    /// one is known.
    void mark_first_crack();
    /// The same at `time` on the roast timeline (a roast taken over with its first crack known).
    void mark_first_crack_at(double time);
    /// Every field back to its initial value (settings and the recording count kept). Refused while a
    /// roast records or is being saved: that roast must not vanish.
    RecordingSession::Move reset();

    // Event list
    /// Adds an event unless one of its type exists; true when added.
    bool add_event(RoastEvent event);
    /// Whether the event button of `type` can be used: always to remove an existing event; to mark
    /// one only while recording and once the event it needs exists.
    bool can_toggle_event(EventType type) const;
    /// Adds a manual event of `type` at the roast clock with the latest reading (0 without one).
    bool mark_event(EventType type);
    /// Removes an event by id. Automatic tracking of its type restarts from the latest point, so the
    /// detector does not put it straight back.
    std::optional<RoastEvent> remove_event(std::string_view id);
    void clear_events();
    void set_event_settings(EventSettings settings);
    /// Runs the detector on a recorded point.
    void detect(const DataPoint &point);
    void reset_detector() { m_detector.reset(); }

    // Log replay
    void set_replay_pending(std::vector<PendingEvent> events, std::vector<ControlEvent> control_events);
    /// Adds the pending events and control events due at or before `time`.
    void apply_replay_pending(double time);
    const std::vector<PendingEvent> &replay_pending_events() const { return m_pending_events; }
    /// A replay moved back to `time`: later points, events and control changes are dropped; the
    /// automatic events and the log's own control changes among them are queued again for when the
    /// replay reaches them.
    void rewind_replay(double time);

private:
    void notify(RoastChange change) const;
    /// The session's move that ended the recording, passed on; what was recorded stays.
    RecordingSession::Move recording_ended(RecordingSession::Move ended);
    void clear_lists();

    Listener m_listener;
    RecordingSession m_session;
    bool m_standby = false;
    int m_countdown_seconds = 0;
    int m_initial_countdown_seconds = 0;

    std::vector<DataPoint> m_points;
    std::vector<ControlEvent> m_control_events;
    std::uint64_t m_version = 0;
    std::uint64_t m_rewrites = 0;
    double m_elapsed_time = 0;
    std::optional<DataPoint> m_latest_point;
    std::optional<double> m_first_crack_time;
    std::optional<double> m_data_offset;

    RoastEventList m_events;
    EventSettings m_event_settings;
    EventDetector m_detector;

    std::vector<PendingEvent> m_pending_events;
    std::vector<ControlEvent> m_pending_control_events;
    // Every control change of the replayed log, so a rewind can queue the later ones again.
    std::vector<ControlEvent> m_replay_control_events;
};

}  // namespace quelvane
