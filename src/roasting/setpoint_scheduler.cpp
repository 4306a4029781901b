/*
 * Drives a loaded setpoint schedule onto the roaster. write_initial sends each channel's starting
 * value as a chain of writes, one after another. tick sends interpolated values at most once per
 * interval while recording, skipping values already confirmed or still in flight. Writes finish
 * asynchronously through DeviceWriter; each callback holds a weak pointer to the epoch counter and
 * the epoch it started in, so load, unload and reset turn every pending callback into a no-op.
 * During a replay, tick records control events without writing, and each failing key is reported
 * to the operator once per load.
 */
#include "roasting/setpoint_scheduler.h"

#include "lib/log.h"

#include <cctype>
#include <cmath>
#include "roasting/number_text.h"

namespace quelvane {
namespace {

// Uses the key's first letter in upper case plus the value rounded to a whole number. For example,
// "power" and 72.4 give "P72".
std::string event_label(const std::string &key, double value)
{
    std::string label;
    if (!key.empty())
        label.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(key.front()))));
    return label + std::to_string(std::llround(value));
}

}  // namespace

double round_tenth(double value)
{
    // Rounds to one decimal, so 42.46 becomes 42.5. tick compares sent and pending values at this
    // precision.
    return std::round(value * 10) / 10;
}

SetpointScheduler::SetpointScheduler(DeviceWriter &writer, ControlEventSink record, OperatorNotice notice)
    : m_writer(writer), m_record(std::move(record)), m_notice(std::move(notice))
{
}

void SetpointScheduler::load(SetpointSchedule schedule)
{
    m_schedule = std::move(schedule);
    m_active = true;
    // Loading clears past reports, so a key's failure is shown again for the new schedule.
    m_reported.clear();
    reset();
}

void SetpointScheduler::unload()
{
    m_schedule.reset();
    m_active = false;
    reset();
}

void SetpointScheduler::reset()
{
    // Bumping the epoch makes the callbacks of pending writes fail their epoch check. The cleared
    // maps and zero send time let the next tick send every channel afresh.
    ++*m_epoch;
    m_last_send_time = 0;
    m_last_sent.clear();
    m_in_flight.clear();
}

void SetpointScheduler::report_once(const std::string &key, const AppError &error)
{
    // insert's `second` is true only the first time a key is seen, which is what limits the notice
    // to one per key.
    if (m_reported.insert(key).second && m_notice)
        m_notice("Setpoint \"" + key + "\" cannot be written: " + error.message());
}

void SetpointScheduler::write_initial(const PlaybackContext &context)
{
    // Nothing is written for a replay, without a schedule, or without a control map.
    if (!m_schedule || context.replaying || !context.maps || !context.maps->control_map)
        return;
    std::vector<std::pair<std::string, double>> values;
    for (const auto &[key, entries] : m_schedule->channels) {
        if (entries.empty())
            continue;
        // A recording already under way starts from the value at its elapsed time. Otherwise each
        // channel starts from its first planned value.
        values.emplace_back(key, context.recording ? setpoint_at(entries, context.elapsed) : entries.front().value);
    }
    // The map is copied into shared ownership so it stays alive across the whole asynchronous
    // chain.
    write_chain(std::make_shared<const CommandMap>(*context.maps->control_map), std::move(values), 0);
    m_last_send_time = 0;
}

void SetpointScheduler::write_chain(std::shared_ptr<const CommandMap> map,
                                    std::vector<std::pair<std::string, double>> values, std::size_t next)
{
    for (; next < values.size(); ++next) {
        const auto &[key, value] = values[next];
        auto plan = plan_command(*map, key, value);
        // A key the map cannot plan is reported and skipped, and the loop moves straight on
        // without waiting for a write.
        if (!plan.ok()) {
            report_once(key, plan.error());
            continue;
        }
        std::weak_ptr<std::uint64_t> epoch = m_epoch;
        const std::uint64_t started = *m_epoch;
        // Only one write is started per call. Its callback continues from `next + 1`, so writes
        // reach the device in order. A failed write is logged but does not stop the chain.
        m_writer.execute(std::move(plan).value(),
                         [this, epoch, started, map, values = std::move(values), next](Result<void> result) mutable {
                             const auto alive = epoch.lock();
                             // When the epoch counter is gone along with its owner, the callback
                             // returns before touching `this`.
                             if (!alive)
                                 return;
                             if (!result.ok())
                                 Log::warn("[ProfileLoad] " + values[next].first + " failed: "
                                           + result.error().display());
                             // Each write waits for the one before; a reset in between ends the chain.
                             if (*alive == started)
                                 write_chain(map, std::move(values), next + 1);
                         });
        // The loop stops after starting one write; the remaining keys continue from that write's
        // callback.
        return;
    }
}

void SetpointScheduler::tick(const PlaybackContext &context)
{
    // Sends run only while recording with a schedule active, and at most once per `interval` of
    // roast time.
    if (!m_active || !m_schedule || !context.recording || context.elapsed - m_last_send_time < interval)
        return;
    if (!context.maps || !context.maps->control_map)
        return;
    const CommandMap &map = *context.maps->control_map;
    const double t = context.elapsed;
    for (const auto &[key, entries] : m_schedule->channels) {
        if (entries.empty())
            continue;
        const double target = setpoint_at(entries, t);
        const RoasterCommand *command = map.find(key);
        // The target is clamped to the command's range when the map knows the key, then rounded.
        // For example, a target of 104.97 with a maximum of 100 is compared as 100.
        const double value = command ? command->clamp(target) : target;
        const double rounded = round_tenth(value);
        // A key whose rounded value was already confirmed, or is still being written, sends
        // nothing, so an unchanged plan produces no traffic.
        if (const auto sent = m_last_sent.find(key); sent != m_last_sent.end() && sent->second == rounded)
            continue;
        if (const auto pending = m_in_flight.find(key); pending != m_in_flight.end() && pending->second == rounded)
            continue;

        // Keys without a control type code are recorded with code 0.
        ControlEvent event{t, control_type_code(key).value_or(0), rounded, event_label(key, value)};
        if (context.replaying) {
            // A replay shows what the profile would have done; it never reaches a roaster.
            m_last_sent[key] = rounded;
            if (m_record)
                m_record(event);
            continue;
        }
        // Planned from the target itself, so that the plan's clamping to the range is logged.
        auto plan = plan_command(map, key, target);
        if (!plan.ok()) {
            Log::warn("[SetpointScheduler] " + key + " send failed: " + plan.error().display());
            report_once(key, plan.error());
            continue;
        }
        Log::info("[SetpointScheduler] " + key + " = " + number_text(rounded) + " at " + one_decimal(t) + "s");
        // The value is marked in flight until its callback, so later ticks do not resend the same
        // value while a slow write is pending.
        m_in_flight[key] = rounded;
        std::weak_ptr<std::uint64_t> epoch = m_epoch;
        const std::uint64_t started = *m_epoch;
        m_writer.execute(std::move(plan).value(), [this, epoch, started, key = key, rounded, event](Result<void> result) {
            const auto alive = epoch.lock();
            // A callback from before a reset is dropped, leaving the new epoch's maps alone.
            if (!alive || *alive != started)
                return;
            // The pending mark is cleared only if it still holds this value. A newer value sent
            // since stays pending.
            if (const auto pending = m_in_flight.find(key); pending != m_in_flight.end() && pending->second == rounded)
                m_in_flight.erase(pending);
            if (!result.ok()) {
                Log::warn("[SetpointScheduler] " + key + " send failed: " + result.error().display());
                return;
            }
            // Only a confirmed write counts as sent and is recorded as a control event. A failed
            // key, with its pending mark cleared, is retried on a later tick.
            m_last_sent[key] = rounded;
            if (m_record)
                m_record(event);
        });
    }
    // The interval counts from this pass, whether or not anything was sent.
    m_last_send_time = t;
}

}  // namespace quelvane
