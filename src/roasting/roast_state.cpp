/*
 * Implements the live roast's state transitions. Each lifecycle operation asks the recording
 * session first and returns its refusal unchanged; only then does it clear or update points,
 * control events, events and flags. m_version counts appends and m_rewrites counts each removal of
 * recorded data, so a mirror can tell an append from a rewrite. Every change ends with a notify
 * naming what changed. For replays, queues of log events and control changes are released by
 * apply_replay_pending as time advances and refilled by rewind_replay.
 */
#include "roasting/roast_state.h"

#include <algorithm>
#include <cmath>

namespace quelvane {

void RoastState::notify(RoastChange change) const
{
    if (m_listener)
        m_listener(change);
}

// Clearing is a rewrite: m_version restarts at 0 while m_rewrites grows, so a reader checking both
// sees a fresh list rather than a shorter one.
void RoastState::clear_lists()
{
    m_points.clear();
    m_control_events.clear();
    ++m_rewrites;
    m_version = 0;
    m_elapsed_time = 0;
    notify(RoastChange::points);
}

void RoastState::start_standby()
{
    // Standby discards detector state, events, points and every reading-derived value, so its
    // timeline starts empty.
    m_detector.reset();
    m_events.clear();
    m_standby = true;
    clear_lists();
    m_latest_point.reset();
    m_first_crack_time.reset();
    m_data_offset.reset();
    notify(RoastChange::events);
    notify(RoastChange::flags);
}

void RoastState::stop_standby()
{
    m_standby = false;
    notify(RoastChange::flags);
}

RecordingSession::Move RoastState::start_roasting(std::string session_id, RoastSource source)
{
    // Captured before the session is started, so the check reflects the state the start was called
    // in.
    const bool after_countdown = m_session.is_counting_down();
    if (auto started = m_session.start(std::move(session_id), source); !started.ok())
        return started;
    m_detector.reset();
    m_events.clear();
    m_standby = false;
    m_elapsed_time = 0;
    m_first_crack_time.reset();
    m_countdown_seconds = 0;
    m_control_events.clear();
    // Counted as a rewrite even when points are kept, since control events are always cleared.
    ++m_rewrites;
    // Points recorded during a countdown of positive length survive, along with the data offset; a
    // 10 s countdown, for example, keeps its points at negative times. A start without a
    // countdown, or after a zero-length one, clears them.
    if (!after_countdown || m_initial_countdown_seconds <= 0) {
        m_initial_countdown_seconds = 0;
        m_points.clear();
        m_data_offset.reset();
    }
    notify(RoastChange::points);
    notify(RoastChange::events);
    notify(RoastChange::flags);
    return {};
}

RecordingSession::Move RoastState::begin_stop()
{
    // What was recorded stays in memory; recording_ended only clears the initial countdown and
    // reports the flag change.
    return recording_ended(m_session.begin_stop());
}

RecordingSession::Move RoastState::finish_stop(StopOutcome outcome)
{
    if (auto finished = m_session.finish_stop(outcome); !finished.ok())
        return finished;
    notify(RoastChange::flags);
    return {};
}

RecordingSession::Move RoastState::stop_roasting()
{
    return recording_ended(m_session.end_unsaved());
}

RecordingSession::Move RoastState::recording_ended(RecordingSession::Move ended)
{
    if (!ended.ok())
        return ended;
    // With this at 0, a later start_roasting clears the points unless a new countdown sets it
    // again.
    m_initial_countdown_seconds = 0;
    notify(RoastChange::flags);
    return {};
}

RecordingSession::Move RoastState::start_countdown(int seconds)
{
    if (auto started = m_session.start_countdown(); !started.ok())
        return started;
    // Both counters take the length; start_roasting later checks initial_countdown_seconds to
    // decide whether to keep the countdown's points. Points from before the countdown are dropped
    // and the offset forgotten.
    m_countdown_seconds = m_initial_countdown_seconds = seconds;
    m_points.clear();
    ++m_rewrites;
    m_data_offset.reset();
    notify(RoastChange::points);
    notify(RoastChange::flags);
    return {};
}

RecordingSession::Move RoastState::cancel_countdown()
{
    if (auto cancelled = m_session.cancel_countdown(); !cancelled.ok())
        return cancelled;
    m_countdown_seconds = 0;
    m_initial_countdown_seconds = 0;
    notify(RoastChange::flags);
    return {};
}

int RoastState::tick_countdown()
{
    if (!m_session.is_counting_down())
        return 0;
    // At 0 the countdown waits for the recording it leads to; the session stays in it until then.
    m_countdown_seconds = std::max(0, m_countdown_seconds - 1);
    notify(RoastChange::flags);
    // Returns 0 both when no countdown runs and when it has run out; from 1 it goes to 0 and then
    // stays there.
    return m_countdown_seconds;
}

void RoastState::add_data_point(DataPoint point, std::optional<double> elapsed)
{
    m_points.push_back(std::move(point));
    // The latest point is a copy of the stored one. m_version grows on every append, so readers
    // can fetch only what is new.
    m_latest_point = m_points.back();
    // Without `elapsed` the roast clock stays where it was.
    if (elapsed)
        m_elapsed_time = *elapsed;
    ++m_version;
    notify(RoastChange::points);
}

void RoastState::add_control_event(ControlEvent event)
{
    m_control_events.push_back(std::move(event));
    // Control events share m_version and the points notification with data points.
    ++m_version;
    notify(RoastChange::points);
}

void RoastState::set_latest_point(std::optional<DataPoint> point)
{
    // Replaces the latest reading without recording it or bumping m_version; an empty value clears
    // it.
    m_latest_point = std::move(point);
    notify(RoastChange::points);
}

void RoastState::set_data_offset(std::optional<double> offset)
{
    // No notification is sent for the offset.
    m_data_offset = offset;
}

void RoastState::set_elapsed_time(double seconds)
{
    m_elapsed_time = seconds;
    notify(RoastChange::points);
}

void RoastState::clear_data_points()
{
    // Events go first, with their own notification. Then the lists are cleared, which also resets
    // m_version and counts a rewrite.
    clear_events();
    clear_lists();
}

void RoastState::mark_first_crack()
{
    mark_first_crack_at(m_elapsed_time);
}

void RoastState::mark_first_crack_at(double time)
{
    // First crack is taken only once; later reports are ignored, even if the fc_start event was
    // removed since.
    if (m_first_crack_time)
        return;
    m_first_crack_time = time;
    // An fc_start already in the list, such as a detected one, is kept and only the time is
    // stored. Without a latest reading the new event gets 0 for both temperatures.
    if (!m_events.has(EventType::fc_start)) {
        const double bt = m_latest_point ? m_latest_point->bt : 0;
        const double et = m_latest_point ? m_latest_point->et : 0;
        m_events.add(make_event(EventType::fc_start, time, bt, et, false));
        notify(RoastChange::events);
    }
}

RecordingSession::Move RoastState::reset()
{
    // The refusal is chosen from the session state: recording is checked first, then saving.
    if (m_session.is_recording())
        return SessionRefusal::roast_recording;
    if (m_session.is_stopping())
        return SessionRefusal::roast_saving;
    // The listener, event settings, session and rewrite count are saved, the object is
    // value-reset, and they are put back. The rewrite count goes up by one so mirrors start again.
    Listener listener = std::move(m_listener);
    EventSettings settings = m_event_settings;
    RecordingSession session = m_session;
    const auto rewrites = m_rewrites;
    *this = RoastState();
    m_event_settings = settings;
    m_session = std::move(session);
    // A countdown belongs to the workspace that was just cleared.
    if (m_session.is_counting_down())
        (void)m_session.cancel_countdown();
    m_rewrites = rewrites + 1;
    m_listener = std::move(listener);
    notify(RoastChange::points);
    notify(RoastChange::events);
    notify(RoastChange::flags);
    return {};
}

bool RoastState::add_event(RoastEvent event)
{
    if (!m_events.add(std::move(event)))
        return false;
    notify(RoastChange::events);
    return true;
}

bool RoastState::can_toggle_event(EventType type) const
{
    // An existing event can always be toggled off, even outside recording. Marking needs a running
    // recording and, where the type's info names a prerequisite, that event.
    if (m_events.has(type))
        return true;
    const auto needs = event_type_info(type).needs;
    return is_roasting() && (!needs || m_events.has(*needs));
}

bool RoastState::mark_event(EventType type)
{
    // The has check is repeated because can_toggle_event is true for existing events, which must
    // not be marked twice.
    if (m_events.has(type) || !can_toggle_event(type))
        return false;
    const double bt = m_latest_point ? m_latest_point->bt : 0;
    const double et = m_latest_point ? m_latest_point->et : 0;
    return add_event(make_event(type, m_elapsed_time, bt, et, false));
}

std::optional<RoastEvent> RoastState::remove_event(std::string_view id)
{
    auto removed = m_events.remove(id);
    if (removed) {
        // The detector is rearmed for the removed type. An unknown id changes nothing and sends no
        // notice.
        m_detector.rearm(removed->type);
        notify(RoastChange::events);
    }
    return removed;
}

void RoastState::clear_events()
{
    m_events.clear();
    notify(RoastChange::events);
}

void RoastState::set_event_settings(EventSettings settings)
{
    m_event_settings = settings;
}

void RoastState::detect(const DataPoint &point)
{
    // The detector appends to m_events directly; comparing sizes is how a change is noticed, so
    // the listener hears only when the count changed.
    const auto before = m_events.size();
    m_detector.detect(point, m_event_settings, m_events);
    if (m_events.size() != before)
        notify(RoastChange::events);
}

void RoastState::set_replay_pending(std::vector<PendingEvent> events, std::vector<ControlEvent> control_events)
{
    m_pending_events = std::move(events);
    // The log's control changes are kept twice: a full copy for later rewinds and a queue that
    // apply_replay_pending drains. The copy is taken before the move empties the argument.
    m_replay_control_events = control_events;
    m_pending_control_events = std::move(control_events);
}

void RoastState::apply_replay_pending(double time)
{
    // An item due at exactly `time` is applied. Applied items are then erased with the same
    // predicate, so each is added at most once. Events are added with the automatic flag, and
    // add_event may still reject a type already present.
    auto due_event = [&](const PendingEvent &event) { return event.time <= time; };
    for (const auto &event : m_pending_events)
        if (due_event(event))
            add_event(make_event(event.type, event.time, event.bt, event.et, true));
    std::erase_if(m_pending_events, due_event);

    auto due_control = [&](const ControlEvent &event) { return event.timestamp <= time; };
    for (const auto &event : m_pending_control_events)
        if (due_control(event))
            add_control_event(event);
    std::erase_if(m_pending_control_events, due_control);
}

void RoastState::rewind_replay(double time)
{
    // Later events are collected first and removed afterwards, so the list is not changed while it
    // is iterated.
    std::vector<RoastEvent> later;
    for (const auto &event : m_events.events())
        if (event.time > time)
            later.push_back(event);
    for (const auto &event : later) {
        m_events.remove(event.id);
        // Only automatic events return to the queue; hand-marked ones after `time` are dropped for
        // good.
        if (event.automatic)
            m_pending_events.push_back({event.type, event.time, event.bt, event.et});
    }
    // Needs points ordered by timestamp; upper_bound keeps those at or before `time`. For example,
    // points at 0, 1, 2 and 3 rewound to 1.5 keep 0 and 1.
    const auto kept = std::upper_bound(m_points.begin(), m_points.end(), time,
                                       [](double t, const DataPoint &point) { return t < point.timestamp; });
    m_points.erase(kept, m_points.end());
    // The clock and the latest reading go back with the timeline: the playback ticks on them at once.
    m_elapsed_time = std::min(m_elapsed_time, std::max(0.0, std::floor(time)));
    // When every point is gone, the previous latest reading is left in place.
    if (!m_points.empty())
        m_latest_point = m_points.back();
    // Changes after `time` come again as the replay reaches them (the log's from the queue, the
    // playback's from its scheduler and triggers, which start over with the timeline): kept, they
    // would be in the roast twice.
    std::erase_if(m_control_events, [time](const ControlEvent &event) { return event.timestamp > time; });
    // The queue is rebuilt from the full log copy: changes after `time` return, while those before
    // stay applied and are not queued.
    m_pending_control_events.clear();
    for (const auto &event : m_replay_control_events)
        if (event.timestamp > time)
            m_pending_control_events.push_back(event);
    // Counted both as a rewrite and as a version change; the events notice goes out only if events
    // were removed.
    ++m_rewrites;
    ++m_version;
    notify(RoastChange::points);
    if (!later.empty())
        notify(RoastChange::events);
}

}  // namespace quelvane
