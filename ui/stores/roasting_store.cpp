/*
 * Wires the roasting core's RoastState, SampleIntake and RecordButton to Qt: back-end samples go
 * through receive into the intake, and state changes come back as signals through the state's
 * listener. Two timers drive timed work. A 100 ms poll lets the record button run its countdown
 * and hold, and a 250 ms tick runs only while a link is claimed or a live roast records, to
 * re-check readouts and the roast clock. Recording starts and stops through the optional
 * RoastSessionHooks, or at once without them. Replays and handed-over roasts reset the state and
 * record under their own RoastSource.
 */
#include "stores/roasting_store.h"

#include "roasting/random_uuid.h"
#include "services/local_storage.h"
#include "stores/general_settings_store.h"

#include <QDebug>

#include <cmath>

namespace quelvane::ui {

namespace {

std::optional<double> elapsed_of(const DataPoint &point)
{
    // Negative timestamps give no elapsed value; others are floored to whole seconds, so 12.7
    // becomes 12.
    return point.timestamp >= 0 ? std::optional<double>(std::floor(point.timestamp)) : std::nullopt;
}

}  // namespace

RoastingStore::RoastingStore(GeneralSettingsStore &settings, LocalStorage &storage, BackendClient *backend,
                             const MonotonicClock *clock, QObject *parent)
    : QObject(parent), m_settings(settings), m_storage(storage), m_clock(clock ? *clock : m_steady)
{
    m_intake = std::make_unique<SampleIntake>(m_state, m_clock, [](std::string_view line) {
        qDebug().noquote() << QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    });
    // Stored event settings are merged onto defaults; a failed merge keeps the defaults and writes
    // nothing back.
    if (const auto stored = m_storage.get(event_settings_key))
        if (auto merged = merge_event_settings(EventSettings{}, *stored); merged.ok())
            m_state.set_event_settings(merged.value());

    m_intake->set_handoff_sender([this](const DataPoint &point) {
        const auto mode = m_handoff.mode;
        // Only the three handing-over modes forward; normal and receiving never do, and points of
        // a replay or handed-over roast are never sent.
        const bool handing_over = mode == HandoffMode::sending || mode == HandoffMode::waiting
                                  || mode == HandoffMode::monitoring;
        if (handing_over && m_forwarder && m_state.source() == RoastSource::roaster)
            m_forwarder(point);
    });
    // Each kind of state change maps to its own signal.
    m_state.set_listener([this](RoastChange change) {
        switch (change) {
        case RoastChange::points: Q_EMIT pointsChanged(); break;
        case RoastChange::events: Q_EMIT eventsChanged(); break;
        case RoastChange::flags: Q_EMIT flagsChanged(); break;
        }
    });
    m_record = std::make_unique<RecordButton>(
        m_state, m_clock, RecordButton::Hooks{[this] { startRoasting(); }, [this] { stopRoasting(); }});
    m_record_poll.setInterval(100);
    connect(&m_record_poll, &QTimer::timeout, this, [this] { m_record->poll(); });
    // The poll runs from construction on, whatever the state.
    m_record_poll.start();
    m_readout_ticks.setInterval(250);
    connect(&m_readout_ticks, &QTimer::timeout, this, &RoastingStore::follow_readouts);
    // Applied once before connecting, so the intake and button start with the current general
    // settings.
    apply_general_settings();
    connect(&m_settings, &GeneralSettingsStore::changed, this, &RoastingStore::apply_general_settings);

    if (backend)
        m_data = backend->subscribe(QString::fromUtf8(roasting_data_event.data(), roasting_data_event.size()), this,
                                    [this](const Json &payload) {
                                        // Payloads that don't parse as a sample are dropped;
                                        // without a back end, samples arrive only through receive.
                                        if (const auto sample = roast_data_event_from_json(payload))
                                            receive(*sample);
                                    });
}

RoastingStore::~RoastingStore()
{
    // Both the subscription and the listener capture this, so they are let go first in the
    // destructor.
    m_data.release();
    m_state.set_listener({});
}

void RoastingStore::apply_general_settings()
{
    const auto merged = merge_roasting_settings(RoastingSettings{}, to_json(m_settings.settings()));
    // A failed merge keeps the settings already applied.
    if (!merged.ok())
        return;
    m_roasting_settings = merged.value();
    m_intake->set_settings(m_roasting_settings);
    m_record->set_settings(m_roasting_settings);
}

void RoastingStore::recordClick()
{
    m_record->click();
}

void RoastingStore::recordPress()
{
    m_record->press();
}

void RoastingStore::recordRelease()
{
    m_record->release();
}

void RoastingStore::receive(const RoastDataEvent &sample)
{
    // The intake takes a sample only from the source of the roast being recorded: a roast taken over
    // from another device, or a replay, never mixes in this roaster's readings.
    const std::size_t recorded = m_state.points().size();
    m_intake->receive(sample);
    const bool from_roaster = sample_origin(sample) == RoastSource::roaster;
    // Only roaster samples while a link is up refresh the last reading; the point's arrival time
    // also needs a live recording that actually grew.
    if (from_roaster && m_link_up) {
        m_last_reading = m_clock.now();
        if (m_state.is_roasting() && m_state.points().size() > recorded)
            m_last_point_arrival = m_last_reading;
    }
    // Every sample re-checks the readouts, whether or not the intake took it.
    follow_readouts();
}

void RoastingStore::setLink(bool connected, std::optional<int> poll_interval_ms)
{
    // A missing or non-positive interval keeps the previous one (1000 ms at first); a valid one is
    // applied even when the link state doesn't change.
    if (poll_interval_ms && *poll_interval_ms > 0)
        m_poll_interval = std::chrono::milliseconds(*poll_interval_ms);
    // An unchanged link returns here without re-checking readouts.
    if (connected == m_link_up)
        return;
    m_link_up = connected;
    // Readings from before the link went are not readings of the roaster as it is now; a reading
    // made on a new connection is.
    m_last_reading.reset();
    if (!connected)
        m_intake->connection_lost();
    follow_readouts();
}

ReadoutState RoastingStore::readouts() const
{
    // With no point recorded, readouts are the default state: nothing is shown.
    if (!m_state.latest_point())
        return {};
    // Replayed and handed-over roasts always read as live with age 0, whatever the link.
    if (m_state.source() == RoastSource::replay || m_state.source() == RoastSource::handoff)
        return {Freshness::live, 0};
    return readout_state(m_link_up, m_last_reading, m_poll_interval, m_clock.now());
}

double RoastingStore::roastClock() const
{
    // The clock runs on through gaps only for a live roaster recording with at least one point;
    // otherwise it is the state's elapsed time.
    if (!m_state.is_roasting() || m_state.source() != RoastSource::roaster || m_state.points().empty())
        return m_state.elapsed_time();
    return roast_clock(m_state.elapsed_time(), readouts().freshness, m_last_point_arrival, m_clock.now());
}

void RoastingStore::follow_readouts()
{
    const ReadoutState readouts = this->readouts();
    // Flooring keeps the signal to at most one per second of clock, for example 61.2 and 61.9 both
    // give 61.
    const auto clock_second = static_cast<long long>(std::floor(roastClock()));
    // The ticks run while something may age: a claimed connection, or a live roast recording.
    const bool ticking = m_link_up || (m_state.is_roasting() && m_state.source() == RoastSource::roaster);
    if (ticking != m_readout_ticks.isActive())
        ticking ? m_readout_ticks.start() : m_readout_ticks.stop();
    // m_told_clock_second starts at -1, so the first call differs for any non-negative clock and
    // emits.
    if (readouts == m_told_readouts && clock_second == m_told_clock_second)
        return;
    m_told_readouts = readouts;
    m_told_clock_second = clock_second;
    Q_EMIT readoutsChanged();
}

void RoastingStore::startStandby()
{
    m_state.start_standby();
}

void RoastingStore::stopStandby()
{
    m_state.stop_standby();
}

void RoastingStore::startRoasting()
{
    // Without hooks, recording begins at once under a random id and a refusal is ignored.
    if (m_hooks)
        m_hooks->onStart();
    else
        (void)beginRecording(random_uuid());
}

RecordingSession::Move RoastingStore::beginRecording(const std::string &session_id)
{
    return m_state.start_roasting(session_id, RoastSource::roaster);
}

RecordingSession::Move RoastingStore::startReplayRecording(const std::string &session_id)
{
    // Each step's refusal is returned and the later steps skipped; the hooks hear of the replay
    // only when all three succeeded.
    if (auto allowed = m_state.session().can_start(RoastSource::replay); !allowed.ok())
        return allowed;
    if (auto cleared = m_state.reset(); !cleared.ok())
        return cleared;
    if (auto started = m_state.start_roasting(session_id, RoastSource::replay); !started.ok())
        return started;
    if (m_hooks)
        m_hooks->onReplayStart(session_id);
    return {};
}

void RoastingStore::setReplayPending(std::vector<PendingEvent> events, std::vector<ControlEvent> control_events)
{
    m_state.set_replay_pending(std::move(events), std::move(control_events));
    // Samples may have come in before the log's marks were known.
    if (!m_state.points().empty())
        m_state.apply_replay_pending(m_state.points().back().timestamp);
}

void RoastingStore::rewindReplay(double time)
{
    if (m_state.session().is_recording_from(RoastSource::replay))
        m_state.rewind_replay(time);
}

void RoastingStore::endReplayRecording()
{
    // Stops without stopRoasting, so the hooks' onStop is never called for this end.
    if (m_state.session().is_recording_from(RoastSource::replay))
        (void)m_state.stop_roasting();
}

void RoastingStore::stopRoasting()
{
    // The record button begins the stop before it gets here; any other caller begins it now. Recording
    // ends first: nothing more is recorded or written to the roaster while the roast is saved.
    if (m_state.is_roasting() && !m_state.begin_stop().ok())
        return;
    // A replay ending while its roast is already being saved asks again: the save runs once.
    if (!m_state.is_stopping() || m_stop_reported == m_state.recording_number())
        return;
    m_stop_reported = m_state.recording_number();
    // With hooks the roast stays stopping until the hook calls finishStop; without them it
    // finishes at once as saved.
    if (m_hooks)
        m_hooks->onStop(m_state);
    else
        finishStop();
}

void RoastingStore::finishStop(StopOutcome outcome)
{
    (void)m_state.finish_stop(outcome);
}

void RoastingStore::startCountdown(int seconds)
{
    (void)m_state.start_countdown(seconds);
}

void RoastingStore::cancelCountdown()
{
    (void)m_state.cancel_countdown();
}

int RoastingStore::tickCountdown()
{
    return m_state.tick_countdown();
}

bool RoastingStore::toggleEvent(EventType type)
{
    // Types the state refuses return false without any change.
    if (!m_state.can_toggle_event(type))
        return false;
    if (const auto *existing = m_state.events().find(type)) {
        const std::string id = existing->id;  // the event goes away during the call
        return m_state.remove_event(id).has_value();
    }
    return m_state.mark_event(type);
}

void RoastingStore::setEventSettings(const EventSettings &settings)
{
    // Equal settings store nothing and emit nothing.
    if (settings == m_state.event_settings())
        return;
    m_state.set_event_settings(settings);
    // Saved under the same key the constructor reads at start.
    m_storage.set(event_settings_key, to_json(settings));
    Q_EMIT eventSettingsChanged();
}

void RoastingStore::setLoadedProfile(std::optional<LoadedProfile> profile)
{
    m_loaded_profile = std::move(profile);
    Q_EMIT loadedProfileChanged();
}

void RoastingStore::setHandoff(HandoffState handoff)
{
    // An equal state emits nothing.
    if (handoff == m_handoff)
        return;
    m_handoff = std::move(handoff);
    Q_EMIT handoffChanged();
}

RecordingSession::Move RoastingStore::adoptHandedOverRoast(const HandedOverRoast &roast)
{
    // Same refusal order as a replay: allowed, reset, started; a refusal at any step ends the
    // call.
    if (auto allowed = m_state.session().can_start(RoastSource::handoff); !allowed.ok())
        return allowed;
    if (auto cleared = m_state.reset(); !cleared.ok())
        return cleared;
    if (auto started = m_state.start_roasting(roast.session_id, RoastSource::handoff); !started.ok())
        return started;
    // The transferred roast goes in after the start: offset, points with whole-second elapsed
    // values, events, control changes, elapsed time, first crack.
    m_state.set_data_offset(roast.data_offset);
    for (const auto &point : roast.points)
        m_state.add_data_point(point, elapsed_of(point));
    for (const auto &event : roast.events)
        m_state.add_event(event);
    for (const auto &event : roast.control_events)
        m_state.add_control_event(event);
    m_state.set_elapsed_time(roast.elapsed_time);
    if (roast.first_crack_time)
        m_state.mark_first_crack_at(*roast.first_crack_time);
    // Told once the roast so far is in place, so the journal starts with all of it.
    if (m_hooks)
        m_hooks->onHandoffStart(roast);
    return {};
}

void RoastingStore::addHandedOverPoint(const DataPoint &point)
{
    // Dropped unless a handed-over roast is recording.
    if (!m_state.session().is_recording_from(RoastSource::handoff))
        return;
    const auto &points = m_state.points();
    // A point already in the transferred recording is not added twice.
    if (!points.empty() && point.timestamp <= points.back().timestamp)
        return;
    m_state.add_data_point(point, elapsed_of(point));
}

void RoastingStore::addHandedOverEvent(const RoastEvent &event)
{
    // Events and control changes are taken only while a handed-over roast records; otherwise they
    // are dropped.
    if (m_state.session().is_recording_from(RoastSource::handoff))
        m_state.add_event(event);
}

void RoastingStore::addHandedOverControl(const ControlEvent &event)
{
    if (m_state.session().is_recording_from(RoastSource::handoff))
        m_state.add_control_event(event);
}

}  // namespace quelvane::ui
