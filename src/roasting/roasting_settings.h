#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "roasting/input_filter.h"
#include "roasting/units.h"

#include <string>

namespace quelvane {

/// The general settings the roasting core reads, with their defaults. The stored record holds more
/// (theme, export, sync, …); those belong to other parts of the application.
struct RoastingSettings
{
    // Input filter and rate of rise
    double duplicate_interpolation = 0;  ///< 0 … 1
    double spike_filter_level = 0;       ///< 0 … 5
    int base_smooth_window = 3;          ///< 0 … 20
    std::string ror_period = "20s";      ///< "0s" … "30s"
    bool software_bean_ror = true;
    bool air_ror_enabled = true;
    // Discharge note
    bool discharge_detection_enabled = true;
    double discharge_detection_countdown = 15;  ///< seconds
    // Start of a roast
    bool start_delay_enabled = true;
    int start_delay_seconds = 5;
    std::string default_playback_mode = "playback";
    bool auto_save_session = false;
    TemperatureUnit temperature_unit = TemperatureUnit::celsius;

    TemperatureFilterOptions filter_options() const { return {duplicate_interpolation, spike_filter_level, 10}; }
    /// The parsed RoR period in seconds.
    int ror_period_seconds() const { return parse_ror_period(ror_period); }

    friend bool operator==(const RoastingSettings &, const RoastingSettings &) = default;
};

/// `base` with the members of the stored general-settings JSON merged over it field by field; an
/// error names a member of the wrong type.
Result<RoastingSettings, std::string> merge_roasting_settings(RoastingSettings base, const Json &stored);

/// The members of the stored JSON form that this record holds.
Json to_json(const RoastingSettings &settings);

}  // namespace quelvane
