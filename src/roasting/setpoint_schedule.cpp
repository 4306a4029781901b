/*
 * Reads stored profile setpoints into per-channel lists sorted by time, and interpolates a planned
 * value at a roast time. setpoint_at relies on the sorting done in parse.
 */
#include "roasting/setpoint_schedule.h"

#include <algorithm>

namespace quelvane {

bool SetpointSchedule::empty() const
{
    return std::ranges::all_of(channels, [](const auto &channel) { return channel.second.empty(); });
}

SetpointSchedule SetpointSchedule::parse(const Json &stored)
{
    Json value = stored;
    // Unwraps up to two layers of JSON text. Bad text parses, with exceptions off, to a discarded
    // value that is not an object, so the schedule stays empty.
    for (int depth = 0; depth < 2 && value.is_string(); ++depth)
        value = Json::parse(value.get<std::string>(), nullptr, false);
    SetpointSchedule schedule;
    if (!value.is_object())
        return schedule;
    for (const auto &[key, list] : value.items()) {
        std::vector<SetpointEntry> entries;
        if (list.is_array()) {
            for (const auto &entry : list) {
                // Entries without a numeric time and value are dropped silently. A key whose list
                // is not an array still gets a channel, with no entries.
                if (!entry.is_object())
                    continue;
                const auto time = entry.find("time");
                const auto number = entry.find("value");
                if (time == entry.end() || number == entry.end() || !time->is_number() || !number->is_number())
                    continue;
                entries.push_back({time->get<double>(), number->get<double>()});
            }
        }
        // The sort is stable, so entries sharing a time keep their stored order.
        std::ranges::stable_sort(entries, {}, &SetpointEntry::time);
        schedule.channels.emplace_back(key, std::move(entries));
    }
    return schedule;
}

double setpoint_at(const std::vector<SetpointEntry> &entries, double t)
{
    // upper_bound finds the first entry later than `t`, so `b.time` always exceeds `a.time` and
    // the division is never by zero. For example, entries 0 s→100 and 60 s→160 at t = 30 give 100
    // + 60·30/60 = 130.
    const auto after = std::ranges::upper_bound(entries, t, {}, &SetpointEntry::time);
    if (after == entries.begin())
        return entries.front().value;
    const auto &a = *(after - 1);
    if (after == entries.end())
        return a.value;
    const auto &b = *after;
    return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
}

}  // namespace quelvane
