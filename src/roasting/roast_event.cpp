/*
 * Holds the fixed description of each event type and the list of events marked in one roast. The
 * infos table, indexed by the enumeration's value, gives each type's key, label, colour and the
 * event that must come before a manual mark. Lookups by type index into the table, and lookups by
 * key scan it. RoastEventList keeps at most one event per type, and make_event gives each event a
 * random id so it can be removed later.
 */
#include "roasting/roast_event.h"

#include "roasting/random_uuid.h"

#include <algorithm>
#include <array>

namespace quelvane {

namespace {

// Rows must stay in EventType order, because event_type_info indexes the table by the
// enumeration's value. A new type needs a new row and a larger array size.
constexpr std::array<EventTypeInfo, 9> infos{{
    {EventType::charge, "charge", "CHARGE", "#22c55e", std::nullopt},
    {EventType::tp, "tp", "TP", "#60a5fa", EventType::charge},
    {EventType::dry_end, "dry_end", "DRY", "#eab308", EventType::tp},
    {EventType::fc_start, "fc_start", "FC", "#f97316", EventType::tp},
    {EventType::fc_end, "fc_end", "FCe", "#fb923c", EventType::fc_start},
    {EventType::sc_start, "sc_start", "SC", "#ef4444", EventType::fc_start},
    {EventType::sc_end, "sc_end", "SCe", "#f87171", EventType::sc_start},
    {EventType::drop, "drop", "DROP", "#a855f7", EventType::charge},
    {EventType::cooling_end, "cooling_end", "COOL", "#06b6d4", EventType::drop},
}};

}  // namespace

std::span<const EventTypeInfo> event_types()
{
    return infos;
}

const EventTypeInfo &event_type_info(EventType type)
{
    // The table is in enumeration order.
    return infos[static_cast<std::size_t>(type)];
}

std::string_view to_string(EventType type)
{
    return event_type_info(type).key;
}

std::optional<EventType> event_type_from_string(std::string_view key)
{
    // Linear scan with an exact match on key, so a label such as "CHARGE" or an unknown key gives
    // nothing.
    for (const auto &info : infos)
        if (info.key == key)
            return info.type;
    return std::nullopt;
}

RoastEvent make_event(EventType type, double time, double bt, double et, bool automatic)
{
    return RoastEvent{random_uuid(), type, time, bt, et, automatic};
}

bool RoastEventList::add(RoastEvent event)
{
    // A second event of a type already present is refused, not replaced; the existing one must be
    // removed by id first.
    if (has(event.type))
        return false;
    m_events.push_back(std::move(event));
    return true;
}

std::optional<RoastEvent> RoastEventList::remove(std::string_view id)
{
    const auto found = std::ranges::find(m_events, id, &RoastEvent::id);
    if (found == m_events.end())
        return std::nullopt;
    RoastEvent removed = std::move(*found);
    m_events.erase(found);
    return removed;
}

const RoastEvent *RoastEventList::find(EventType type) const
{
    const auto found = std::ranges::find(m_events, type, &RoastEvent::type);
    return found == m_events.end() ? nullptr : &*found;
}

}  // namespace quelvane
