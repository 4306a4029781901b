#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

/// The roast events, in display order.
enum class EventType { charge, tp, dry_end, fc_start, fc_end, sc_start, sc_end, drop, cooling_end };

struct EventTypeInfo
{
    EventType type;
    std::string_view key;    ///< stored and sent as this text: "charge", "dry_end", …
    std::string_view label;  ///< "CHARGE", "DRY", …
    std::string_view color;  ///< "#22c55e", …
    /// The event that must exist before this one can be marked by hand.
    std::optional<EventType> needs;
};

/// Every event type in display order.
std::span<const EventTypeInfo> event_types();
const EventTypeInfo &event_type_info(EventType type);
std::string_view to_string(EventType type);
std::optional<EventType> event_type_from_string(std::string_view key);

/// One marked event. `time` is on the roast timeline (seconds from the start of recording, the
/// timeline of the recorded points), not relative to charge; temperatures in °C, 0 when unknown.
struct RoastEvent
{
    std::string id;
    EventType type = EventType::charge;
    double time = 0;
    double bt = 0;
    double et = 0;
    bool automatic = false;  ///< set by the detector, the intake or a replayed log

    friend bool operator==(const RoastEvent &, const RoastEvent &) = default;
};

/// A new event with a fresh random id.
RoastEvent make_event(EventType type, double time, double bt, double et, bool automatic);

/// The events of one roast: at most one of each type, in the order they were added.
class RoastEventList
{
public:
    /// Adds `event` unless one of its type exists; true when it was added.
    bool add(RoastEvent event);
    /// Removes the event with this id; the removed event, if there was one.
    std::optional<RoastEvent> remove(std::string_view id);
    bool has(EventType type) const { return find(type) != nullptr; }
    /// The event of this type, or null.
    const RoastEvent *find(EventType type) const;
    void clear() { m_events.clear(); }

    const std::vector<RoastEvent> &events() const { return m_events; }
    bool empty() const { return m_events.empty(); }
    std::size_t size() const { return m_events.size(); }

private:
    std::vector<RoastEvent> m_events;
};

}  // namespace quelvane
