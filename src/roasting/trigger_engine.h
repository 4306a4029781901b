#pragma once

#include "roasting/device_writer.h"
#include "roasting/monotonic_clock.h"
#include "roasting/playback_context.h"
#include "roasting/profile_trigger.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quelvane {

/// Checks a loaded profile's triggers at each tick of a recorded roast and fires each at most once:
/// it writes commands to the roaster or asks for the notification sound. A write the roaster refused
/// is tried again at each tick until it goes through, and the operator is told once per failing command.
class TriggerEngine
{
public:
    /// Plays the notification sound for the given seconds.
    using NotificationPlayer = std::function<void(double seconds)>;

    TriggerEngine(DeviceWriter &writer, const MonotonicClock &clock, ControlEventSink record, OperatorNotice notice,
                  NotificationPlayer notify);

    /// Loads the enabled ones of `triggers` and switches the engine on with nothing fired or disabled.
    void load(std::vector<ProfileTrigger> triggers);
    /// Forgets the triggers and switches off.
    void unload();
    const std::vector<ProfileTrigger> &triggers() const { return m_triggers; }

    void set_active(bool active) { m_active = active; }
    bool active() const { return m_active; }

    /// A new roast: every trigger may fire again and none is switched off.
    void reset();
    /// The same roast's timeline starts over (a charge reset, a backward seek): every trigger may fire
    /// again, but what the operator switched off stays off for the rest of the roast.
    void restart_timeline();
    void toggle_disabled(const std::string &trigger_id);
    /// Fired, with every write it made confirmed by the roaster.
    bool is_fired(const std::string &trigger_id) const
    {
        return m_fired.contains(trigger_id) && !m_retry.contains(trigger_id);
    }
    /// Fired, but a write of it failed and waits to be tried again.
    bool is_failing(const std::string &trigger_id) const { return m_retry.contains(trigger_id); }
    bool is_disabled(const std::string &trigger_id) const { return m_disabled.contains(trigger_id); }

    /// One timer tick; also switches off the buttons whose action timer ran out.
    void tick(const PlaybackContext &context);
    /// Switches off the buttons whose action timer ran out; callers may call it more often than
    /// `tick` for a finer timer.
    void poll_timers();

private:
    struct PendingOff
    {
        MonotonicClock::time_point due;
        std::shared_ptr<const CommandMap> map;
        std::string command_id;
    };

    bool holds(const TriggerCondition &condition, const PlaybackContext &context) const;
    void fire(const ProfileTrigger &trigger, const PlaybackContext &context);
    void run_action(const ProfileTrigger &trigger, std::size_t action_index, const PlaybackContext &context);
    void retry_failed(const PlaybackContext &context);
    void write_failed(const ProfileTrigger &trigger, std::size_t action_index, const AppError &error);
    void write_succeeded(const std::string &command_id) { m_failing_commands.erase(command_id); }

    DeviceWriter &m_writer;
    const MonotonicClock &m_clock;
    ControlEventSink m_record;
    OperatorNotice m_notice;
    NotificationPlayer m_notify;
    std::vector<ProfileTrigger> m_triggers;
    bool m_active = false;
    std::set<std::string> m_fired;
    std::set<std::string> m_disabled;
    std::set<std::string> m_reported;
    std::map<std::string, std::set<std::size_t>> m_retry;  // trigger id → its actions whose write failed
    std::set<std::string> m_failing_commands;               // told to the operator until one succeeds
    std::vector<PendingOff> m_pending_off;
    std::shared_ptr<std::uint64_t> m_epoch = std::make_shared<std::uint64_t>(0);
};

/// Compares with a trigger operation: "gte", "lte", "gt", "lt", and "eq" (closer than 0.5); any
/// other operation is false.
bool trigger_compare(double actual, const std::string &operation, double expected);

}  // namespace quelvane
