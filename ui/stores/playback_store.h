#pragma once

#include "roasting/command_map.h"
#include "roasting/monotonic_clock.h"
#include "roasting/profile_trigger.h"
#include "roasting/session_requests.h"
#include "roasting/setpoint_scheduler.h"
#include "roasting/trigger_engine.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quelvane {
class RegistryDeviceWriter;
}

namespace quelvane::ui {

class BackendClient;
class DeviceStore;
class RoastingStore;
class ToastService;

/// The loaded profile's playback, owned by the shell so it runs on every screen: the setpoint
/// scheduler and the trigger engine tick from the live roast's timeline (each change of the recorded
/// roast) whenever a roast is recording, write through the back end's write commands without
/// waiting, and record their control changes into the roast once a write succeeded.
class PlaybackStore : public QObject
{
    Q_OBJECT

public:
    using NotificationPlayer = TriggerEngine::NotificationPlayer;

    struct Dependencies
    {
        RoastingStore &roasting;
        DeviceStore &device;
        BackendClient *backend = nullptr;  ///< absent: nothing can be written (a plain interface test)
        ToastService *toasts = nullptr;
        NotificationPlayer notify;         ///< the trigger sound (empty: silent)
        DeviceWriter *writer = nullptr;    ///< tests hand in their own; default: the back end's commands
        const MonotonicClock *clock = nullptr;
    };

    explicit PlaybackStore(Dependencies dependencies, QObject *parent = nullptr);
    ~PlaybackStore() override;

    const std::optional<LoadedProfile> &loadedProfile() const { return m_profile; }
    const SetpointScheduler &scheduler() const { return *m_scheduler; }
    const TriggerEngine &engine() const { return *m_engine; }
    bool isSetpointSchedulerActive() const { return m_scheduler->active(); }
    bool isTriggerEngineActive() const { return m_engine->active(); }

    /// Loads a profile for playback (only its enabled triggers) and writes its values once: the
    /// targets at the current roast time while recording, else the first of each schedule.
    void loadProfile(LoadedProfile profile, SetpointSchedule schedule, std::vector<ProfileTrigger> triggers);
    /// Stops playback: nothing more is written or fired until a profile is loaded again.
    void unloadProfile();
    void toggleTriggerDisabled(const std::string &trigger_id);

    /// The roast under way is not the roaster's (a log replay, or a roast handed over from another
    /// device): the loaded profile's scheduler and triggers run on its timeline and record what they
    /// would do, but nothing reaches the roaster, not even one that auto-connect joined meanwhile.
    bool replaying() const;

    /// The active roaster's command maps (empty when none is active).
    const RoasterCommandMaps &commandMaps() const { return m_maps; }

    /// One tick of both: runs on every change of the live roast; tests may call it directly.
    void tick();
    /// Hands the outcomes of finished writes back to the scheduler and the engine.
    void deliverWrites();

Q_SIGNALS:
    /// The loaded profile, its triggers' fired or disabled states or the activities changed.
    void changed();

private:
    void follow_roast();
    void refresh_maps();
    PlaybackContext context() const;
    void record(const ControlEvent &event);
    void notice(std::string_view message);
    void watch_writes();

    RoastingStore &m_roasting;
    DeviceStore &m_device;
    ToastService *m_toasts;
    SteadyClock m_steady;
    const MonotonicClock &m_clock;
    std::unique_ptr<RegistryDeviceWriter> m_own_writer;
    DeviceWriter *m_writer = nullptr;
    std::unique_ptr<SetpointScheduler> m_scheduler;
    std::unique_ptr<TriggerEngine> m_engine;
    std::optional<LoadedProfile> m_profile;
    RoasterCommandMaps m_maps;
    std::uint64_t m_recording_seen = 0;
    std::uint64_t m_rewrites_seen = 0;
    bool m_was_recording = false;
    std::size_t m_fired_seen = 0;
    QTimer m_delivery;  // collects write outcomes while any is outstanding
    QTimer m_timers;    // switches off the trigger buttons whose timer ran out
};

}  // namespace quelvane::ui
