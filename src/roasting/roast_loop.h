#pragma once

#include "lib/roast_data_event.h"
#include "roasting/journal_writer.h"
#include "roasting/monotonic_clock.h"
#include "roasting/roast_state.h"
#include "roasting/sample_intake.h"
#include "roasting/setpoint_scheduler.h"
#include "roasting/trigger_engine.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quelvane {

/// When a recording ends by itself. Both may be set; the first that holds ends it.
struct RoastStopRule
{
    /// Seconds of roast time after the drop event (detected or marked).
    std::optional<double> after_drop;
    /// Seconds on the clock since recording started.
    std::optional<double> after;
};

/// One live roast with its profile playback, as the workspace runs it, without a window: the intake
/// records the samples (filters, detection, the timeline restarted at charge), the setpoint scheduler
/// and the trigger engine act on each tick of the recording, both start over whenever the timeline
/// does, and the journal writer keeps the database close behind. The owner hands in the samples, calls
/// `poll` after each and at least once a second, and sends the journal requests; everything runs on
/// the owner's one thread, and the time comes from the clock it hands in.
class RoastLoop
{
public:
    struct Hooks
    {
        DiagnosticSink diagnostics;                   ///< the intake's diagnostic lines
        OperatorNotice notice;                        ///< what the operator must be told
        TriggerEngine::NotificationPlayer notify;     ///< a trigger's notification sound
        std::function<void(const RoastEvent &)> event_added;  ///< each roast event as it appears
    };

    static constexpr std::chrono::seconds tick_interval{1};

    RoastLoop(DeviceWriter &writer, const MonotonicClock &clock, Hooks hooks = {});

    void set_settings(const RoastingSettings &roasting, const EventSettings &events);
    /// The active roaster's command maps; `control_command_map` as stored narrows the intake's ranges.
    void set_roaster(RoasterCommandMaps maps, const Json &control_command_map);
    void set_stop_rule(RoastStopRule rule) { m_stop_rule = rule; }

    /// Loads a profile for playback and writes its setpoints once: the first value of each schedule,
    /// or while recording the values at the current roast time.
    void load_profile(SetpointSchedule schedule, std::vector<ProfileTrigger> triggers);

    /// Starts recording `session_id`: a fresh timeline, the schedule and the triggers from the start.
    /// Refused while a recording runs.
    RecordingSession::Move start_recording(std::string session_id);
    /// Ends the recording; playback and triggers stop with it. What was recorded stays.
    void stop_recording();

    /// Takes one live sample.
    void receive(const RoastDataEvent &sample);
    /// The roaster went away (its samples stop): the intake forgets the latest reading.
    void connection_lost() { m_intake.connection_lost(); }
    /// One tick of the scheduler and the trigger engine; the engine's button timers too.
    void tick();
    /// Ticks when one is due: the roast clock reached a new second (so a setpoint due at 5 s of roast
    /// time goes out with the 5 s sample, not up to a second later), or a second passed without a tick
    /// (no samples). Call it after each sample and whenever the owner wakes; true when it ticked.
    bool poll();

    /// Marks an event by hand at the roast clock with the latest reading; false when one of its type exists.
    bool mark_event(EventType type);

    /// Whether the stop rule holds now.
    bool stop_due() const;

    /// The journal write due now (see `JournalWriter`); `force` at the end of a recording.
    std::optional<JournalWriter::Batch> journal_due(bool force = false);
    void journal_written(const JournalWriter::Batch &batch) { m_journal.written(batch, m_clock.now()); }
    void journal_failed() { m_journal.failed(); }

    const RoastState &state() const { return m_state; }
    const SetpointScheduler &scheduler() const { return m_scheduler; }
    const TriggerEngine &trigger_engine() const { return m_engine; }

private:
    PlaybackContext context() const;
    void record_control(const ControlEvent &event);
    void follow_timeline();
    void report_new_events();

    const MonotonicClock &m_clock;
    Hooks m_hooks;
    RoastState m_state;
    SampleIntake m_intake;
    SetpointScheduler m_scheduler;
    TriggerEngine m_engine;
    JournalWriter m_journal;
    RoasterCommandMaps m_maps;
    RoastStopRule m_stop_rule;
    std::optional<MonotonicClock::time_point> m_started;
    std::optional<MonotonicClock::time_point> m_last_tick;
    double m_last_tick_elapsed = 0;
    int m_charge_resets_seen = 0;
    std::set<std::string> m_reported_events;
};

}  // namespace quelvane
