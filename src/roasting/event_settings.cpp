/*
 * Reads the stored JSON form of the event-detection settings over a set of defaults, and writes
 * settings back into that form. merge_event_settings checks the top level and merges each scalar
 * member into `base` through the settings_json helpers. It then converts and checks the reference
 * name, and merges the optional `autoDetect` flags the same way. to_json writes every member,
 * including all six flags, so a stored form it produced names each setting.
 */
#include "roasting/event_settings.h"

#include "roasting/settings_json.h"

namespace quelvane {

using namespace settings_json;

Result<EventSettings, std::string> merge_event_settings(EventSettings base, const Json &stored)
{
    // A null stored value returns `base` unchanged.
    if (stored.is_null())
        return base;
    if (!stored.is_object())
        return std::string("event settings must be an object");
    // The enum goes through its string name so it can be merged like the other members; it is
    // turned back into the enum only after the loop.
    std::string reference = base.reference_temp == ReferenceTemp::et ? "et" : "bt";
    // Each merge is checked in order, and the first failure is returned with an `event settings: `
    // prefix.
    for (auto merged : {merge_string(stored, "referenceTemp", reference),
                        merge_number(stored, "chargeDropDelta", base.charge_drop_delta),
                        merge_number(stored, "dropDropDelta", base.drop_drop_delta),
                        merge_number(stored, "yellowTemp", base.yellow_temp),
                        merge_number(stored, "fcTemp", base.fc_temp),
                        merge_number(stored, "scTemp", base.sc_temp),
                        merge_integer(stored, "tpRisingCount", base.tp_rising_count)})
        if (!merged.ok())
            return "event settings: " + merged.error();
    // A string of any other value is rejected here, before the enum is set.
    if (reference != "bt" && reference != "et")
        return std::string("event settings: `referenceTemp` must be \"bt\" or \"et\"");
    base.reference_temp = reference == "et" ? ReferenceTemp::et : ReferenceTemp::bt;

    const auto auto_detect = stored.find("autoDetect");
    // A missing or null `autoDetect` keeps every flag of `base`.
    if (auto_detect != stored.end() && !auto_detect->is_null()) {
        if (!auto_detect->is_object())
            return std::string("event settings: `autoDetect` must be an object");
        auto &flags = base.auto_detect;
        for (auto merged : {merge_bool(*auto_detect, "charge", flags.charge), merge_bool(*auto_detect, "tp", flags.tp),
                            merge_bool(*auto_detect, "yellow", flags.yellow), merge_bool(*auto_detect, "fc", flags.fc),
                            merge_bool(*auto_detect, "sc", flags.sc), merge_bool(*auto_detect, "drop", flags.drop)})
            if (!merged.ok())
                return "event settings: autoDetect." + merged.error();
    }
    return base;
}

Json to_json(const EventSettings &settings)
{
    Json json = Json::object();
    json["referenceTemp"] = settings.reference_temp == ReferenceTemp::et ? "et" : "bt";
    json["chargeDropDelta"] = settings.charge_drop_delta;
    json["dropDropDelta"] = settings.drop_drop_delta;
    json["yellowTemp"] = settings.yellow_temp;
    json["fcTemp"] = settings.fc_temp;
    json["scTemp"] = settings.sc_temp;
    json["tpRisingCount"] = settings.tp_rising_count;
    const auto &flags = settings.auto_detect;
    json["autoDetect"] = {{"charge", flags.charge}, {"tp", flags.tp},   {"yellow", flags.yellow},
                          {"fc", flags.fc},         {"sc", flags.sc},   {"drop", flags.drop}};
    return json;
}

}  // namespace quelvane
