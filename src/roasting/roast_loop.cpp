/*
 * Runs one live roast around a RoastState. Each sample goes to the intake, which records it.
 * follow_timeline then restarts the scheduler and trigger engine whenever the intake reports a new
 * charge reset. report_new_events passes each event to the event_added hook, once per id. poll
 * decides when tick drives the scheduler and engine with a PlaybackContext snapshot of the state,
 * and both write their control changes back through record_control, which keeps them only while
 * recording.
 */
#include "roasting/roast_loop.h"

namespace quelvane {

// Members are built in declaration order, so m_hooks and m_state already exist when the intake,
// scheduler and engine take from them. Both playback parts call back into record_control on this
// object.
RoastLoop::RoastLoop(DeviceWriter &writer, const MonotonicClock &clock, Hooks hooks)
    : m_clock(clock),
      m_hooks(std::move(hooks)),
      m_intake(m_state, clock, m_hooks.diagnostics),
      m_scheduler(writer, [this](const ControlEvent &event) { record_control(event); }, m_hooks.notice),
      m_engine(writer, clock, [this](const ControlEvent &event) { record_control(event); }, m_hooks.notice,
               m_hooks.notify)
{
}

void RoastLoop::set_settings(const RoastingSettings &roasting, const EventSettings &events)
{
    m_intake.set_settings(roasting);
    m_state.set_event_settings(events);
}

void RoastLoop::set_roaster(RoasterCommandMaps maps, const Json &control_command_map)
{
    m_maps = std::move(maps);
    m_intake.set_control_command_map(control_command_map);
}

void RoastLoop::load_profile(SetpointSchedule schedule, std::vector<ProfileTrigger> triggers)
{
    m_scheduler.load(std::move(schedule));
    m_engine.load(std::move(triggers));
    // Writes the first setpoints at once from the current context, whether or not a recording
    // runs.
    m_scheduler.write_initial(context());
}

RecordingSession::Move RoastLoop::start_recording(std::string session_id)
{
    // A refusal from the state is returned unchanged, and none of the loop's bookkeeping is reset.
    if (auto started = m_state.start_roasting(std::move(session_id)); !started.ok())
        return started;
    // m_started anchors the stop rule's wall-clock limit. m_last_tick and m_last_tick_elapsed make
    // poll wait for a new roast second or a full interval.
    m_started = m_clock.now();
    m_last_tick = m_started;
    m_last_tick_elapsed = 0;
    // The intake counts the restarts of each recording from 0.
    m_charge_resets_seen = 0;
    // Ids reported for the previous recording are forgotten, so every event of the new one reaches
    // the hook.
    m_reported_events.clear();
    // A roast starts its profile from the beginning: every value is written again 5 s in, and every
    // trigger may fire.
    if (m_scheduler.loaded()) {
        m_scheduler.reset();
        m_scheduler.set_active(true);
    }
    if (!m_engine.triggers().empty()) {
        m_engine.reset();
        m_engine.set_active(true);
    }
    return {};
}

void RoastLoop::stop_recording()
{
    // Playback is deactivated first. Then the stop is begun and, only if that succeeded, finished
    // as saved straight away.
    m_scheduler.set_active(false);
    m_engine.set_active(false);
    // The owner stores what stays in `state()`; the loop is free for its next recording at once.
    if (m_state.begin_stop().ok())
        (void)m_state.finish_stop(StopOutcome::saved);
}

void RoastLoop::receive(const RoastDataEvent &sample)
{
    m_intake.receive(sample);
    // Order matters: the sample is recorded first, then a charge reset it caused restarts
    // playback, then any events it produced are reported.
    follow_timeline();
    report_new_events();
}

void RoastLoop::tick()
{
    // The context is taken before m_last_tick moves; its elapsed value is what poll compares
    // against next.
    const PlaybackContext now = context();
    m_last_tick = m_clock.now();
    m_last_tick_elapsed = now.elapsed;
    m_scheduler.tick(now);
    m_engine.tick(now);
    report_new_events();
}

bool RoastLoop::poll()
{
    // For example, if the last tick was at roast time 4 s and a sample moves the clock to 5 s,
    // poll ticks at once even if less than a second has passed. Outside recording only the
    // one-second wall-clock interval applies. Before the first tick m_last_tick is empty, so the
    // first call always ticks.
    const bool clock_moved = m_state.is_roasting() && m_state.elapsed_time() != m_last_tick_elapsed;
    if (!clock_moved && m_last_tick && m_clock.now() - *m_last_tick < tick_interval) {
        // Between ticks only the engine's button timers are serviced.
        m_engine.poll_timers();
        return false;
    }
    tick();
    return true;
}

bool RoastLoop::mark_event(EventType type)
{
    const bool marked = m_state.mark_event(type);
    report_new_events();
    return marked;
}

bool RoastLoop::stop_due() const
{
    if (!m_state.is_roasting() || !m_started)
        return false;
    // `after` compares wall-clock seconds on the monotonic clock. after_drop compares the newest
    // point's roast time with the drop's time: a drop at 600 s with after_drop 30 holds once a
    // point at 630 s or later exists.
    if (m_stop_rule.after
        && std::chrono::duration<double>(m_clock.now() - *m_started).count() >= *m_stop_rule.after)
        return true;
    if (m_stop_rule.after_drop && !m_state.points().empty()) {
        if (const RoastEvent *drop = m_state.events().find(EventType::drop))
            return m_state.points().back().timestamp - drop->time >= *m_stop_rule.after_drop;
    }
    return false;
}

std::optional<JournalWriter::Batch> RoastLoop::journal_due(bool force)
{
    return m_journal.next(m_state, m_clock.now(), force);
}

PlaybackContext RoastLoop::context() const
{
    return PlaybackContext{.elapsed = m_state.elapsed_time(),
                           .recording = m_state.is_roasting(),
                           .maps = &m_maps,
                           .latest = m_state.latest_point() ? &*m_state.latest_point() : nullptr,
                           .events = &m_state.events()};
}

void RoastLoop::record_control(const ControlEvent &event)
{
    // A write that finishes after the recording ended belongs to no batch.
    if (m_state.is_roasting())
        m_state.add_control_event(event);
}

void RoastLoop::follow_timeline()
{
    // The intake's counter grows with each charge reset; any difference from the last value seen
    // is handled once here.
    if (m_intake.charge_resets() == m_charge_resets_seen)
        return;
    // The beans went in after recording started: the roast, and so its profile, starts again at 0.
    m_charge_resets_seen = m_intake.charge_resets();
    m_scheduler.reset();
    m_engine.restart_timeline();
}

void RoastLoop::report_new_events()
{
    // Scans the whole event list on each call. insert returns false for an id already seen, so
    // each id reaches the hook at most once per recording.
    for (const auto &event : m_state.events().events())
        if (m_reported_events.insert(event.id).second && m_hooks.event_added)
            m_hooks.event_added(event);
}

}  // namespace quelvane
