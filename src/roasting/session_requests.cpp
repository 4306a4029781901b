/*
 * Builds the JSON `request` arguments for starting and saving a roast session from the loaded
 * profile, the roaster, the operator and the recorded RoastState. Optional values become keys only
 * when present, through put_optional. The start request instead fills its fixed keys with empty
 * strings, null or zero.
 */
#include "roasting/session_requests.h"

#include "roasting/stored_curve.h"

namespace quelvane {

namespace {

// Sets `key` only when the value holds something. An empty value leaves any existing key
// untouched, so a save's name can be added to a `newSession` row without erasing a name the row
// already carries.
void put_optional(Json &object, const char *key, const auto &value)
{
    if (value)
        object[key] = *value;
}

}  // namespace

Json session_start_request(const std::optional<LoadedProfile> &profile, const std::optional<ActiveRoaster> &roaster,
                           const std::optional<std::string> &operator_name)
{
    Json request = Json::object();
    // A recording links no bean; a batch's bean is chosen afterwards.
    request["beanId"] = "";
    // Without a profile, both ids are sent as JSON null rather than left out.
    request["profileId"] = profile ? Json(profile->id) : Json(nullptr);
    request["productId"] = profile ? optional_json(profile->product_id) : Json(nullptr);
    request["roasterId"] = roaster ? roaster->id : std::string();
    // No profile, or a profile without a charge temperature, sends 0.
    request["chargeTemp"] = profile ? profile->charge_temp.value_or(0) : 0.0;
    // Profiles hold kilograms and the request wants grams, so a 2.5 kg start weight becomes 2500.
    // A missing weight or profile gives 0.
    request["chargeWeight"] = profile && profile->start_weight ? *profile->start_weight * 1000 : 0.0;
    put_optional(request, "operator", operator_name);
    if (profile) {
        request["profileName"] = profile->name;
        put_optional(request, "productName", profile->product_name);
    }
    if (roaster)
        request["roasterName"] = roaster->name;
    return request;
}

Json session_save_request(const RoastState &state, const SaveDetails &details)
{
    Json request = Json::object();
    request["sessionId"] = state.session_id().value_or(std::string());
    request["points"] = stored_points(state.points());
    request["controlEvents"] = stored_control_events(state.control_events());
    Json events = Json::array();
    // Events are converted one by one in the order the event list holds them.
    for (const auto &event : state.events().events())
        events.push_back(event_to_json(event));
    request["events"] = std::move(events);
    put_optional(request, "name", details.name);
    put_optional(request, "chargeWeight", details.charge_weight);
    put_optional(request, "dropWeight", details.drop_weight);
    put_optional(request, "dropTemp", details.drop_temp);
    put_optional(request, "roastLevel", details.roast_level);
    put_optional(request, "notes", details.notes);
    put_optional(request, "rating", details.rating);
    put_optional(request, "beanId", details.bean_id);
    // The profile loaded at the end of the roast is stored even when it came mid-roast. Its
    // product keys appear only when the profile has them.
    if (details.profile) {
        request["profileId"] = details.profile->id;
        request["profileName"] = details.profile->name;
        put_optional(request, "productId", details.profile->product_id);
        put_optional(request, "productName", details.profile->product_name);
    }
    // A handed-over row wins over a replay start time. A `new_session` that is not an object is
    // ignored, and the replay branch is tried instead.
    if (details.new_session && details.new_session->is_object()) {
        Json row = *details.new_session;
        put_optional(row, "name", details.name);
        request["newSession"] = std::move(row);
    } else if (details.replay_start_time) {
        // A replay's row is built from just its start time, the name and the profile's id and
        // name.
        Json row = Json::object();
        row["startTime"] = *details.replay_start_time;
        put_optional(row, "name", details.name);
        if (details.profile) {
            row["profileId"] = details.profile->id;
            row["profileName"] = details.profile->name;
        }
        request["newSession"] = std::move(row);
    }
    return request;
}

}  // namespace quelvane
