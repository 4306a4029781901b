/*
 * Serialises an import response and its parts to JSON in two ways. The `to_json` overloads build
 * nlohmann `Json` values, while `write_json` streams the response through a `JsonWriter` without
 * building the whole document first. Both emit the same member names, so adding or renaming a
 * member of the response means changing both. `point_count` is not stored in the response; it is
 * derived from the size of `curve_points`.
 */
#include "logs/artisan_log.h"

namespace quelvane {

void to_json(Json &json, const ArtisanCurvePoint &point)
{
    // A log holds thousands of points: their members are appended to vectors of the right size
    // rather than inserted one by one (each a search and a possible regrowth). The keys are distinct.
    Json::object_t channels;
    channels.reserve(point.extra_channels.size());
    // The map's iteration order becomes the member order of `extra_channels` in the output.
    for (const auto &[key, value] : point.extra_channels)
        channels.emplace_back(key, value);
    Json::object_t members;
    members.reserve(4);
    members.emplace_back("timestamp", point.timestamp);
    members.emplace_back("bt", point.bt);
    members.emplace_back("et", point.et);
    members.emplace_back("extra_channels", std::move(channels));
    json = std::move(members);
}

void to_json(Json &json, const ArtisanControlEvent &event)
{
    // Resetting to an object first makes the `operator[]` assignments below valid, whatever `json`
    // held before.
    json = Json::object();
    json["timestamp"] = event.timestamp;
    json["eventType"] = event.event_type;
    json["value"] = event.value;
}

void to_json(Json &json, const ArtisanPhaseData &phases)
{
    json = Json::object();
    json["drying_time"] = phases.drying_time;
    json["drying_pct"] = phases.drying_pct;
    json["drying_temp_rise"] = phases.drying_temp_rise;
    json["maillard_time"] = phases.maillard_time;
    json["maillard_pct"] = phases.maillard_pct;
    json["maillard_temp_rise"] = phases.maillard_temp_rise;
    json["development_time"] = phases.development_time;
    json["development_pct"] = phases.development_pct;
    json["development_temp_rise"] = phases.development_temp_rise;
}

void to_json(Json &json, const ImportArtisanResponse &response)
{
    // The points are reserved up front, and each one is converted by the point overload above.
    Json::array_t points;
    points.reserve(response.curve_points.size());
    for (const auto &point : response.curve_points)
        points.emplace_back(point);
    Json events = Json::array();
    for (const auto &event : response.control_events)
        events.push_back(event);

    json = Json::object();
    json["success"] = response.success;
    json["name"] = response.name;
    json["curve_points"] = std::move(points);
    // Derived from the point list, so it always matches the number of points emitted.
    json["point_count"] = response.curve_points.size();
    json["first_crack_time"] = optional_json(response.first_crack_time);
    json["drop_time"] = optional_json(response.drop_time);
    json["turning_point_time"] = optional_json(response.turning_point_time);
    json["dry_end_time"] = optional_json(response.dry_end_time);
    json["charge_bt"] = optional_json(response.charge_bt);
    json["charge_et"] = optional_json(response.charge_et);
    json["tp_bt"] = optional_json(response.tp_bt);
    json["dry_end_bt"] = optional_json(response.dry_end_bt);
    json["fc_bt"] = optional_json(response.fc_bt);
    json["drop_bt"] = optional_json(response.drop_bt);
    json["phases"] = optional_json(response.phases);
    json["control_events"] = std::move(events);
    json["total_roast_time"] = optional_json(response.total_roast_time);
    json["weight"] = optional_json(response.weight);
    json["weight_unit"] = optional_json(response.weight_unit);
    json["roaster_name"] = optional_json(response.roaster_name);
    json["sampling_interval"] = optional_json(response.sampling_interval);
    json["source_unit"] = response.source_unit;
}

// Emits the same members as the `to_json` overload above but writes them straight to `out`. Every
// `begin_object` and `begin_array` must be paired with its end call in nesting order, or the
// stream is malformed.
void write_json(JsonWriter &out, const ImportArtisanResponse &response)
{
    out.begin_object();
    out.member("success", response.success);
    out.member("name", response.name);
    out.key("curve_points");
    out.begin_array();
    for (const auto &point : response.curve_points) {
        out.begin_object();
        out.member("timestamp", point.timestamp);
        out.member("bt", point.bt);
        out.member("et", point.et);
        out.key("extra_channels");
        out.begin_object();
        // Written in the map's iteration order, the same order that `to_json` for a point uses.
        for (const auto &[key, value] : point.extra_channels)
            out.member(key, value);
        out.end_object();
        out.end_object();
    }
    out.end_array();
    // Again derived from `curve_points`, as in `to_json`.
    out.member("point_count", response.curve_points.size());
    out.member("first_crack_time", response.first_crack_time);
    out.member("drop_time", response.drop_time);
    out.member("turning_point_time", response.turning_point_time);
    out.member("dry_end_time", response.dry_end_time);
    out.member("charge_bt", response.charge_bt);
    out.member("charge_et", response.charge_et);
    out.member("tp_bt", response.tp_bt);
    out.member("dry_end_bt", response.dry_end_bt);
    out.member("fc_bt", response.fc_bt);
    out.member("drop_bt", response.drop_bt);
    // A handful of members: their own JSON form is cheap and keeps one definition of them.
    out.member("phases", optional_json(response.phases));
    out.key("control_events");
    out.begin_array();
    for (const auto &event : response.control_events)
        out.value(Json(event));
    out.end_array();
    out.member("total_roast_time", response.total_roast_time);
    out.member("weight", response.weight);
    out.member("weight_unit", response.weight_unit);
    out.member("roaster_name", response.roaster_name);
    out.member("sampling_interval", response.sampling_interval);
    out.member("source_unit", response.source_unit);
    out.end_object();
}

}  // namespace quelvane
