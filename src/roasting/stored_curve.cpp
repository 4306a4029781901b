/*
 * Converts recorded points, control changes and roast events to and from the fixed-position JSON
 * arrays and objects a batch is stored in. The writing side drops or nulls every non-finite number
 * so the stored text stays valid JSON. The reading side first unwraps text through
 * read_stored_array, then the clean_ functions reject entries lacking their required finite
 * numbers and normalise the rest. After that, later code can index positions 0-7 of a point or 0-2
 * of a control change without further checks.
 */
#include "roasting/stored_curve.h"

#include <cmath>

namespace quelvane {

namespace {

bool finite_number(const Json &value)
{
    return value.is_number() && std::isfinite(value.get<double>());
}

Json finite_or_null(double value)
{
    // NaN and infinity have no JSON form, so they are written as null.
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

Json finite_or_null(const std::optional<double> &value)
{
    return value ? finite_or_null(*value) : Json(nullptr);
}

}  // namespace

Json stored_point(const DataPoint &point)
{
    if (!std::isfinite(point.timestamp) || !std::isfinite(point.bt) || !std::isfinite(point.et))
        return nullptr;
    // Positions 0-2 are known to be finite here; only the optional channels can become null.
    return Json::array({point.timestamp, point.bt, point.et, finite_or_null(point.ror), finite_or_null(point.power),
                        finite_or_null(point.airflow), finite_or_null(point.drum_speed), finite_or_null(point.pressure)});
}

Json stored_points(std::span<const DataPoint> points)
{
    Json list = Json::array();
    for (const auto &point : points)
        if (Json stored = stored_point(point); !stored.is_null())
            list.push_back(std::move(stored));
    return list;
}

Json stored_control_event(const ControlEvent &event)
{
    return Json::array({event.timestamp, event.type, event.value});
}

Json stored_control_events(std::span<const ControlEvent> events)
{
    Json list = Json::array();
    for (const auto &event : events)
        if (std::isfinite(event.timestamp) && std::isfinite(event.value))
            list.push_back(stored_control_event(event));
    return list;
}

Json read_stored_array(const Json &stored)
{
    if (stored.is_array())
        return stored;
    Json value = stored;
    // Text, and text that was itself encoded as a JSON string: two rounds at the most.
    for (int round = 0; round < 2 && value.is_string(); ++round) {
        // Parsing is done without exceptions, and malformed text yields a discarded value that
        // ends in an empty list. Example: a JSON string whose content is the text [1,2] parses in
        // the first round to that text and in the second to the array.
        value = Json::parse(value.get_ref<const std::string &>(), nullptr, false);
        if (value.is_discarded())
            return Json::array();
    }
    return value.is_array() ? value : Json::array();
}

Json clean_stored_points(const Json &points)
{
    Json kept = Json::array();
    if (!points.is_array())
        return kept;
    for (const auto &point : points) {
        if (!point.is_array() || point.size() < 3 || !finite_number(point[0]) || !finite_number(point[1]) ||
            !finite_number(point[2]))
            continue;
        Json clean = Json::array();
        // Every kept point is padded or cut to exactly 8 entries: [10, 150, 200, 5] becomes [10,
        // 150, 200, 5, null, null, null, null], and entries past position 7 are dropped.
        for (std::size_t i = 0; i < 8; ++i) {
            if (i < 3)
                clean.push_back(point[i]);
            else
                clean.push_back(i < point.size() && finite_number(point[i]) ? point[i] : Json(nullptr));
        }
        kept.push_back(std::move(clean));
    }
    return kept;
}

Json clean_stored_control_events(const Json &events)
{
    Json kept = Json::array();
    if (!events.is_array())
        return kept;
    for (const auto &event : events) {
        // The type code must be stored as a JSON integer; a time or value that is not finite
        // rejects the whole entry.
        if (!event.is_array() || event.size() < 3 || !finite_number(event[0]) || !event[1].is_number_integer() ||
            !finite_number(event[2]))
            continue;
        // Entries beyond the third are dropped.
        kept.push_back(Json::array({event[0], event[1], event[2]}));
    }
    return kept;
}

Json event_to_json(const RoastEvent &event)
{
    Json json = Json::object();
    json["type"] = std::string(to_string(event.type));
    json["time"] = event.time;
    json["bt"] = event.bt;
    json["et"] = event.et;
    json["auto"] = event.automatic;
    return json;
}

RoastEventList events_from_json(const Json &events)
{
    RoastEventList list;
    if (!events.is_array())
        return list;
    for (const auto &entry : events) {
        if (!entry.is_object())
            continue;
        // Members of the wrong kind count as absent rather than failing the whole list.
        const Json type_name = entry.value("type", Json());
        const auto type = type_name.is_string() ? event_type_from_string(type_name.get<std::string>()) : std::nullopt;
        const Json time = entry.value("time", Json());
        if (!type || !finite_number(time))
            continue;
        // A missing or non-finite bt or et reads as 0 and does not exclude the event.
        auto number = [&](const char *key) {
            const Json value = entry.value(key, Json());
            return finite_number(value) ? value.get<double>() : 0.0;
        };
        const Json automatic = entry.value("auto", Json());
        // auto is true only for a stored boolean true; a 1 or a string counts as false.
        list.add(make_event(*type, time.get<double>(), number("bt"), number("et"),
                            automatic.is_boolean() && automatic.get<bool>()));
    }
    return list;
}

}  // namespace quelvane
