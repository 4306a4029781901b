/*
 * Drives the loaded profile's playback from the live roast. The constructor picks a writer (the
 * one handed in, else one built here over the back end's commands, else one that fails every
 * write) and builds the setpoint scheduler and the trigger engine over it; both report control
 * changes into the roast and warnings as log lines and toasts. Changes to the roast's points,
 * events and flags call follow_roast, which resets or deactivates the two on a new recording, a
 * rewritten timeline or a stopped roast, then ticks them. A 20 ms timer delivers write outcomes
 * while any write is pending, and a 250 ms timer polls trigger timers while a profile is loaded.
 */
#include "stores/playback_store.h"

#include "data/roaster.h"
#include "roasting/registry_device_writer.h"
#include "services/backend_client.h"
#include "services/toast_service.h"
#include "stores/device_store.h"
#include "stores/roasting_store.h"

#include <QDebug>

namespace quelvane::ui {

namespace {

/// A writer for an interface without a back end: every write fails, so nothing counts as sent.
class NoDeviceWriter final : public DeviceWriter
{
public:
    // The callback runs inside execute itself, before it returns, and the plan is dropped unused.
    void execute(CommandPlan, Done done) override { done(AppError::serial("No back end to write to")); }
};

// One stateless instance serves every store built with neither a writer nor a back end.
NoDeviceWriter no_device;

// Hands on a roaster's command map column, or JSON null when the roaster has none, so from_columns
// always gets one of the two.
Json column(const std::optional<Json> &map)
{
    return map ? *map : Json(nullptr);
}

}  // namespace

// m_clock binds to the injected clock, else to the store's own m_steady, which is declared before
// m_clock and so already exists when bound.
PlaybackStore::PlaybackStore(Dependencies dependencies, QObject *parent)
    : QObject(parent), m_roasting(dependencies.roasting), m_device(dependencies.device), m_toasts(dependencies.toasts),
      m_clock(dependencies.clock ? *dependencies.clock : m_steady)
{
    // An injected writer wins, then one owned here over the back end's commands, then no_device;
    // only the owned one is polled by m_delivery.
    if (dependencies.writer) {
        m_writer = dependencies.writer;
    } else if (dependencies.backend) {
        m_own_writer = std::make_unique<RegistryDeviceWriter>(dependencies.backend->commands());
        m_writer = m_own_writer.get();
    } else {
        m_writer = &no_device;
    }
    // Both lambdas capture this, so the scheduler and engine must stop calling them before the
    // store goes; the destructor unloads them first.
    const auto record = [this](const ControlEvent &event) { this->record(event); };
    const auto notice = [this](std::string_view message) { this->notice(message); };
    m_scheduler = std::make_unique<SetpointScheduler>(*m_writer, record, notice);
    m_engine = std::make_unique<TriggerEngine>(*m_writer, m_clock, record, notice, std::move(dependencies.notify));

    // Runs only while writes are outstanding; watch_writes starts and stops it.
    m_delivery.setInterval(20);
    connect(&m_delivery, &QTimer::timeout, this, &PlaybackStore::deliverWrites);
    m_timers.setInterval(250);
    // Started in loadProfile and stopped in unloadProfile; any write the engine makes from a timer
    // gets delivery started.
    connect(&m_timers, &QTimer::timeout, this, [this] {
        m_engine->poll_timers();
        watch_writes();
    });

    // Read once now and again on each device change, so the maps follow the active roaster.
    refresh_maps();
    connect(&m_device, &DeviceStore::changed, this, &PlaybackStore::refresh_maps);
    // Every change of the live roast moves the playback on, whichever screen is shown.
    connect(&m_roasting, &RoastingStore::pointsChanged, this, &PlaybackStore::follow_roast);
    connect(&m_roasting, &RoastingStore::eventsChanged, this, &PlaybackStore::follow_roast);
    connect(&m_roasting, &RoastingStore::flagsChanged, this, &PlaybackStore::follow_roast);
    // Snapshotting the counters keeps a roast already under way at construction from being taken
    // for a new recording or a rewrite at the first follow_roast.
    const RoastState &state = m_roasting.state();
    m_recording_seen = state.recording_number();
    m_rewrites_seen = state.rewrites();
    m_was_recording = state.is_roasting();
}

PlaybackStore::~PlaybackStore()
{
    // The writer waits for its running writes; their outcomes must not reach the scheduler or engine.
    m_scheduler->unload();
    m_engine->unload();
    // Members are destroyed in reverse order, which would remove the engine and scheduler before
    // the writer; resetting it here lets it wait out its writes while both still exist, unloaded.
    m_own_writer.reset();
}

void PlaybackStore::refresh_maps()
{
    const auto &active = m_device.activeRoaster();
    // With no active roaster the maps are emptied, so no command can be resolved.
    if (!active) {
        m_maps = {};
        return;
    }
    const Roaster roaster = roaster_from_json(*active);
    m_maps = RoasterCommandMaps::from_columns(column(roaster.switchCommandMap), column(roaster.controlCommandMap),
                                              column(roaster.commandMap));
}

// maps, latest and events point into m_maps and the roast state rather than copying them; latest
// is null before the first point.
PlaybackContext PlaybackStore::context() const
{
    const RoastState &state = m_roasting.state();
    const auto &latest = state.latest_point();
    return PlaybackContext{.elapsed = state.elapsed_time(),
                           .recording = state.is_roasting(),
                           .replaying = replaying(),
                           .maps = &m_maps,
                           .latest = latest ? &*latest : nullptr,
                           .events = &state.events()};
}

void PlaybackStore::loadProfile(LoadedProfile profile, SetpointSchedule schedule, std::vector<ProfileTrigger> triggers)
{
    qInfo().noquote() << "[ProfileLoad] loading" << QString::fromStdString(profile.name);
    // Copied here because the next line moves the profile into the roasting store.
    m_profile = profile;
    // The batch recorded with it names it, even when it was loaded mid-roast.
    m_roasting.setLoadedProfile(std::move(profile));
    m_scheduler->load(std::move(schedule));
    m_engine->load(std::move(triggers));
    // Restarts the fired count so the next tick compares against a fresh engine.
    m_fired_seen = 0;
    // Mid-roast this writes the targets at the current roast time, not the plan's opening values.
    m_scheduler->write_initial(context());
    m_timers.start();
    watch_writes();
    Q_EMIT changed();
}

void PlaybackStore::unloadProfile()
{
    m_profile.reset();
    m_roasting.setLoadedProfile(std::nullopt);
    m_scheduler->unload();
    m_engine->unload();
    m_timers.stop();
    Q_EMIT changed();
}

// Example: a replayed log holds an unsaved roast whose source is not the roaster, so this is true;
// a live roaster roast, or no unsaved roast, gives false.
bool PlaybackStore::replaying() const
{
    const RecordingSession &session = m_roasting.state().session();
    return session.holds_unsaved_roast() && session.source() != RoastSource::roaster;
}

void PlaybackStore::toggleTriggerDisabled(const std::string &trigger_id)
{
    m_engine->toggle_disabled(trigger_id);
    Q_EMIT changed();
}

void PlaybackStore::follow_roast()
{
    const RoastState &state = m_roasting.state();
    bool activity_changed = false;
    // The recording number changes only when a new roast starts, so this branch runs once per
    // roast.
    if (state.is_roasting() && state.recording_number() != m_recording_seen) {
        // A new roast with a profile loaded: both run again, with every trigger pending and every value
        // to be sent at the first scheduled tick.
        m_recording_seen = state.recording_number();
        m_rewrites_seen = state.rewrites();
        m_scheduler->reset();
        m_engine->reset();
        // Each becomes active only with something to run: a loaded schedule, a non-empty trigger
        // list.
        m_scheduler->set_active(m_scheduler->loaded());
        m_engine->set_active(!m_engine->triggers().empty());
        m_fired_seen = 0;
        activity_changed = true;
    } else if (state.rewrites() != m_rewrites_seen) {
        // The timeline restarted at charge or a replay moved back: the schedule and the triggers start over.
        m_rewrites_seen = state.rewrites();
        m_scheduler->reset();
        m_engine->restart_timeline();
        m_fired_seen = 0;
        activity_changed = true;
    }
    // On the step from recording to stopped both go inactive; the tick below still runs.
    if (m_was_recording && !state.is_roasting()) {
        m_scheduler->set_active(false);
        m_engine->set_active(false);
        activity_changed = true;
    }
    m_was_recording = state.is_roasting();
    tick();
    if (activity_changed)
        Q_EMIT changed();
}

void PlaybackStore::tick()
{
    const PlaybackContext now = context();
    m_scheduler->tick(now);
    m_engine->tick(now);
    // Example: 2 of 5 triggers fired now and 1 at the last tick, so changed is emitted and
    // m_fired_seen becomes 2.
    std::size_t fired = 0;
    for (const ProfileTrigger &trigger : m_engine->triggers())
        fired += m_engine->is_fired(trigger.id) ? 1 : 0;
    watch_writes();
    if (fired != m_fired_seen) {
        m_fired_seen = fired;
        Q_EMIT changed();
    }
}

void PlaybackStore::deliverWrites()
{
    if (m_own_writer)
        m_own_writer->deliver();
    watch_writes();
}

void PlaybackStore::watch_writes()
{
    // With an injected writer or no_device there is nothing to deliver here, so the delivery timer
    // stays stopped.
    const bool outstanding = m_own_writer && m_own_writer->pending() > 0;
    // Checking isActive first avoids restarting a running timer, which would push its next timeout
    // back.
    if (outstanding && !m_delivery.isActive())
        m_delivery.start();
    else if (!outstanding)
        m_delivery.stop();
}

void PlaybackStore::record(const ControlEvent &event)
{
    m_roasting.addControlEvent(event);
}

void PlaybackStore::notice(std::string_view message)
{
    // The explicit length is needed because a string_view need not end in a null character.
    const QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    qWarning().noquote() << "[Playback]" << text;
    // The message always reaches the log; the toast only when a ToastService was given.
    if (m_toasts)
        m_toasts->toast(text, QStringLiteral("warning"), 8000);
}

}  // namespace quelvane::ui
