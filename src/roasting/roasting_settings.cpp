/*
 * Merges a stored general-settings JSON object over a RoastingSettings record and writes the
 * record back under the same camelCase keys. merge_roasting_settings runs one merge helper per
 * member and returns the first error it finds. It also checks the temperature unit by name.
 * to_json writes each member the record holds and nothing else.
 */
#include "roasting/roasting_settings.h"

#include "roasting/settings_json.h"

namespace quelvane {

using namespace settings_json;

Result<RoastingSettings, std::string> merge_roasting_settings(RoastingSettings base, const Json &stored)
{
    // A null record means nothing is stored yet, so the base is returned unchanged with its
    // defaults.
    if (stored.is_null())
        return base;
    if (!stored.is_object())
        return std::string("general settings must be an object");
    // The unit is merged as text into a local copy. This lets the stored string be checked against
    // the two accepted names before it is converted. With no stored value, the copy keeps the
    // base's own name.
    std::string unit(to_string(base.temperature_unit));
    // Every helper runs while the braced list is built, so all members are merged before any
    // result is checked. The loop then reports the first failure in list order with the section
    // prefix. A partly merged `base` is a by-value copy and is simply dropped.
    for (auto merged : {merge_number(stored, "duplicateInterpolation", base.duplicate_interpolation),
                        merge_number(stored, "spikeFilterLevel", base.spike_filter_level),
                        merge_integer(stored, "baseSmoothWindow", base.base_smooth_window),
                        merge_string(stored, "rorPeriod", base.ror_period),
                        merge_bool(stored, "softwareBeanRor", base.software_bean_ror),
                        merge_bool(stored, "airRorEnabled", base.air_ror_enabled),
                        merge_bool(stored, "dischargeDetectionEnabled", base.discharge_detection_enabled),
                        merge_number(stored, "dischargeDetectionCountdown", base.discharge_detection_countdown),
                        merge_bool(stored, "startDelayEnabled", base.start_delay_enabled),
                        merge_integer(stored, "startDelaySeconds", base.start_delay_seconds),
                        merge_string(stored, "defaultPlaybackMode", base.default_playback_mode),
                        merge_bool(stored, "autoSaveSession", base.auto_save_session),
                        merge_string(stored, "temperatureUnit", unit)})
        if (!merged.ok())
            return "general settings: " + merged.error();
    // A string of the right type with an unknown name, such as "kelvin", passes the merge and is
    // rejected here.
    if (unit != "celsius" && unit != "fahrenheit")
        return std::string("general settings: `temperatureUnit` must be \"celsius\" or \"fahrenheit\"");
    base.temperature_unit = temperature_unit_from_string(unit);
    return base;
}

Json to_json(const RoastingSettings &settings)
{
    Json json = Json::object();
    json["duplicateInterpolation"] = settings.duplicate_interpolation;
    json["spikeFilterLevel"] = settings.spike_filter_level;
    json["baseSmoothWindow"] = settings.base_smooth_window;
    json["rorPeriod"] = settings.ror_period;
    json["softwareBeanRor"] = settings.software_bean_ror;
    json["airRorEnabled"] = settings.air_ror_enabled;
    json["dischargeDetectionEnabled"] = settings.discharge_detection_enabled;
    json["dischargeDetectionCountdown"] = settings.discharge_detection_countdown;
    json["startDelayEnabled"] = settings.start_delay_enabled;
    json["startDelaySeconds"] = settings.start_delay_seconds;
    json["defaultPlaybackMode"] = settings.default_playback_mode;
    json["autoSaveSession"] = settings.auto_save_session;
    // The unit is written as text through to_string, the same form the merge starts from when
    // nothing is stored.
    json["temperatureUnit"] = to_string(settings.temperature_unit);
    return json;
}

}  // namespace quelvane
