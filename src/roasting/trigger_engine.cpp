/*
 * Decides on each tick which profile triggers now hold and carries out their actions through the
 * device writer, so that each trigger fires once per timeline. tick polls the button timers,
 * retries failed writes, then tests every trigger not yet fired or disabled. fire marks the
 * trigger and runs each action. run_action starts an asynchronous write whose completion either
 * records the control event or queues the action for retry. A completion that arrives after reset,
 * restart_timeline or the engine's destruction is ignored through the shared epoch counter.
 */
#include "roasting/trigger_engine.h"

#include "lib/log.h"

#include <chrono>
#include <cmath>
#include <utility>
#include "roasting/number_text.h"

namespace quelvane {
namespace {

// Formats elapsed seconds as m:ss, flooring and clamping at zero: 125.7 gives "2:05" and -3 gives
// "0:00".
std::string clock_text(double seconds)
{
    const long long whole = std::llround(std::floor(std::max(0.0, seconds)));
    const long long seconds_part = whole % 60;
    return std::to_string(whole / 60) + (seconds_part < 10 ? ":0" : ":") + std::to_string(seconds_part);
}

// With no sample yet there is no value, so any sample-based condition is false. bt, et and bt_ror
// read the sample's own fields; every other kind is looked up as a block value.
std::optional<double> sample_value(const std::string &kind, const PlaybackContext &context)
{
    if (!context.latest)
        return std::nullopt;
    if (kind == "bt")
        return context.latest->bt;
    if (kind == "et")
        return context.latest->et;
    if (kind == "bt_ror")
        return context.latest->ror;
    return context.latest->block_value(kind);
}

}  // namespace

bool trigger_compare(double actual, const std::string &operation, double expected)
{
    if (operation == "gte")
        return actual >= expected;
    if (operation == "lte")
        return actual <= expected;
    if (operation == "gt")
        return actual > expected;
    if (operation == "lt")
        return actual < expected;
    // eq tolerates just under half a unit either way: 200.4 equals 200, but 200.5 does not.
    if (operation == "eq")
        return std::abs(actual - expected) < 0.5;
    return false;
}

TriggerEngine::TriggerEngine(DeviceWriter &writer, const MonotonicClock &clock, ControlEventSink record,
                             OperatorNotice notice, NotificationPlayer notify)
    : m_writer(writer), m_clock(clock), m_record(std::move(record)), m_notice(std::move(notice)),
      m_notify(std::move(notify))
{
}

void TriggerEngine::load(std::vector<ProfileTrigger> triggers)
{
    // Triggers that are not enabled are dropped here, so nothing later can make them fire.
    std::erase_if(triggers, [](const ProfileTrigger &trigger) { return !trigger.enabled; });
    m_triggers = std::move(triggers);
    m_active = true;
    m_reported.clear();
    reset();
}

void TriggerEngine::unload()
{
    m_triggers.clear();
    m_active = false;
    // reset also moves the epoch, so writes still in flight from the unloaded triggers are ignored
    // when they complete.
    reset();
}

void TriggerEngine::reset()
{
    restart_timeline();
    m_disabled.clear();
}

void TriggerEngine::restart_timeline()
{
    ++*m_epoch;
    m_fired.clear();
    m_retry.clear();
}

void TriggerEngine::toggle_disabled(const std::string &trigger_id)
{
    // erase returns 0 when the id was not disabled, and in that case the id is added instead.
    if (!m_disabled.erase(trigger_id))
        m_disabled.insert(trigger_id);
}

bool TriggerEngine::holds(const TriggerCondition &condition, const PlaybackContext &context) const
{
    if (condition.condition == "time") {
        const auto seconds = trigger_time_seconds(condition.value);
        return seconds && trigger_compare(context.elapsed, condition.operation, *seconds);
    }
    if (condition.condition == "profile_event") {
        const auto type = event_type_from_string(condition.value);
        // The operation is not used: the condition holds as soon as the named event is in the
        // list.
        return type && context.events && context.events->has(*type);
    }
    const auto actual = sample_value(condition.condition, context);
    const auto expected = trigger_number(condition.value);
    return actual && expected && trigger_compare(*actual, condition.operation, *expected);
}

void TriggerEngine::tick(const PlaybackContext &context)
{
    // Timers are polled before the activity check, so a button switched on by a trigger is still
    // switched off after the engine is deactivated or recording stops.
    poll_timers();
    if (!m_active || m_triggers.empty() || !context.recording)
        return;
    retry_failed(context);
    const bool has_tp = context.events && context.events->has(EventType::tp);
    for (const auto &trigger : m_triggers) {
        if (m_fired.contains(trigger.id) || m_disabled.contains(trigger.id))
            continue;
        // before_tp splits triggers at the turning point: a trigger with before_tp set is tested
        // only until a TP event exists, and one without it only afterwards.
        if (trigger.before_tp == has_tp)
            continue;
        // A trigger without conditions never fires.
        bool all = !trigger.conditions.empty();
        for (const auto &condition : trigger.conditions)
            all = all && holds(condition, context);
        if (!all)
            continue;
        fire(trigger, context);
    }
}

void TriggerEngine::fire(const ProfileTrigger &trigger, const PlaybackContext &context)
{
    std::string line = "[TriggerEngine] " + clock_text(context.elapsed) + " FIRED " + trigger.name;
    for (const auto &condition : trigger.conditions) {
        const auto actual = condition.condition == "time" ? std::optional(context.elapsed)
                                                          : sample_value(condition.condition, context);
        line += " | " + condition.condition + " " + condition.operation + " " + condition.value + " (now "
                + (actual ? one_decimal(*actual) : std::string("-")) + ")";
    }
    Log::info(line);
    // Marked before the actions run, so that a failing action cannot make it fire twice.
    m_fired.insert(trigger.id);
    for (std::size_t i = 0; i < trigger.actions.size(); ++i)
        run_action(trigger, i, context);
}

void TriggerEngine::retry_failed(const PlaybackContext &context)
{
    // Only the actions whose write failed go again: the others (a sound, a write that went through)
    // have happened once already.
    auto retry = std::exchange(m_retry, {});
    for (const auto &trigger : m_triggers) {
        const auto it = retry.find(trigger.id);
        if (it == retry.end() || m_disabled.contains(trigger.id))
            continue;
        Log::info("[TriggerEngine] retrying " + trigger.name);
        for (std::size_t index : it->second)
            if (index < trigger.actions.size())
                run_action(trigger, index, context);
    }
}

void TriggerEngine::write_failed(const ProfileTrigger &trigger, std::size_t action_index, const AppError &error)
{
    const std::string &command_id = trigger.actions[action_index].action;
    Log::warn("[TriggerEngine] Action " + command_id + " failed: " + error.display());
    // The action is queued by index, so only this action is repeated and not the whole trigger.
    m_retry[trigger.id].insert(action_index);
    // insert reports whether the command was new, so the operator hears about a failing command
    // once until a write of it succeeds.
    if (m_failing_commands.insert(command_id).second && m_notice)
        m_notice("Trigger \"" + trigger.name + "\": writing \"" + command_id + "\" failed, trying again: "
                 + error.message());
}

void TriggerEngine::run_action(const ProfileTrigger &trigger, std::size_t action_index, const PlaybackContext &context)
{
    const TriggerAction &action = trigger.actions[action_index];
    if (action.action == "notification") {
        // A notification value of 0 or less means the 2-second default.
        const double seconds = action.value > 0 ? action.value : 2;
        Log::info("[TriggerEngine] → notification " + number_text(seconds) + "s");
        if (m_notify)
            m_notify(seconds);
        return;
    }
    const CommandMap *map = context.maps ? context.maps->map_with(action.action) : nullptr;
    if (!map) {
        // With no command maps at all, nothing is logged. With maps but no such command, the
        // operator is told once per command for as long as these triggers stay loaded.
        if (context.maps) {
            Log::warn("[TriggerEngine] Command \"" + action.action + "\" not found in the roaster's command maps");
            if (m_reported.insert(action.action).second && m_notice)
                m_notice("Trigger \"" + trigger.name + "\": the roaster has no command \"" + action.action + "\"");
        }
        return;
    }
    const RoasterCommand &command = *map->find(action.action);
    // A switch action has no value of its own: it does what pressing the button does.
    const double value = command.is_button() ? command.press_value() : command.clamp(action.value);
    // A command without a control type code is recorded with type 0; the label carries the
    // trigger's name.
    ControlEvent event{context.elapsed, control_type_code(action.action).value_or(0), value, "T:" + trigger.name};
    Log::info("[TriggerEngine] → " + action.action + " " + number_text(value));
    const bool with_timer = command.is_button() && action.timer_enabled && action.timer_duration > 0;
    auto shared_map = with_timer ? std::make_shared<const CommandMap>(*map) : nullptr;
    // In a replay the event is recorded at once and nothing is written to the roaster, so no
    // switch-off timer is started either.
    if (context.replaying) {
        if (m_record)
            m_record(event);
        return;
    }
    // A setpoint is planned from the action's own value, so that the plan's clamping is logged.
    auto plan = plan_command(*map, action.action, command.is_button() ? value : action.value);
    if (!plan.ok()) {
        Log::warn("[TriggerEngine] Action " + action.action + " failed: " + plan.error().display());
        if (m_reported.insert(action.action).second && m_notice)
            m_notice("Trigger \"" + trigger.name + "\": " + plan.error().message());
        return;
    }
    // The completion keeps only a weak reference and the epoch number at the start. If the engine
    // is gone or the timeline has restarted, the result is dropped.
    std::weak_ptr<std::uint64_t> epoch = m_epoch;
    const std::uint64_t started = *m_epoch;
    m_writer.execute(std::move(plan).value(),
                     [this, epoch, started, event, trigger, action_index](Result<void> result) {
                         const auto alive = epoch.lock();
                         if (!alive || *alive != started)
                             return;
                         if (!result.ok()) {
                             write_failed(trigger, action_index, result.error());
                             return;
                         }
                         write_succeeded(trigger.actions[action_index].action);
                         if (m_record)
                             m_record(event);
                     });
    if (with_timer) {
        // The timer counts monotonic clock time from when the write started, not roast time: a
        // duration of 1.5 makes the switch-off due 1.5 s from now.
        const auto due = m_clock.now() + std::chrono::duration_cast<MonotonicClock::time_point::duration>(
                                             std::chrono::duration<double>(action.timer_duration));
        m_pending_off.push_back({due, std::move(shared_map), action.action});
    }
}

void TriggerEngine::poll_timers()
{
    const auto now = m_clock.now();
    std::vector<PendingOff> due;
    // Due entries are taken out of the list before writing, so each switch-off is attempted once,
    // and one whose plan fails is dropped without notice.
    std::erase_if(m_pending_off, [&](PendingOff &pending) {
        if (pending.due > now)
            return false;
        due.push_back(std::move(pending));
        return true;
    });
    for (const auto &pending : due) {
        auto plan = plan_switch_off(*pending.map, pending.command_id);
        if (!plan.ok())
            continue;
        // A button left on is the operator's to switch off: they are told, once per command.
        std::weak_ptr<std::uint64_t> epoch = m_epoch;
        m_writer.execute(std::move(plan).value(), [this, epoch, id = pending.command_id](Result<void> result) {
            // Only the engine's survival is checked here, not the epoch number, so a failed
            // switch-off is still reported after a reset.
            if (result.ok() || !epoch.lock())
                return;
            Log::warn("[TriggerEngine] timer off " + id + " failed: " + result.error().display());
            if (m_failing_commands.insert(id).second && m_notice)
                m_notice("Switching \"" + id + "\" off after its timer failed: " + result.error().message());
        });
    }
}

}  // namespace quelvane
