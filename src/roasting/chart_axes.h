#pragma once

#include "roasting/units.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// What the x range of the roast chart depends on; times in seconds.
struct TimeRangeInput
{
    double axis_min = 0;    ///< the time-axis setting's minimum
    double axis_max = 960;  ///< the time-axis setting's maximum
    /// The start countdown runs or a recording started after one: room is kept for its seconds.
    bool start_delay_shown = false;
    double start_delay = 0;
    std::optional<double> reference_duration;   ///< a reference curve loaded and visible
    std::optional<double> background_duration;  ///< a background curve loaded and visible
    double elapsed = 0;      ///< the roast clock
    double charge_time = 0;  ///< 0 without a charge event
};

struct TimeRange
{
    double lower = 0;
    double upper = 0;
    friend bool operator==(const TimeRange &, const TimeRange &) = default;
};

/// The chart's x range in chart coordinates (roast time minus the charge time). The window is fixed
/// by the settings and the overlays, never by the data, so the curve does not jump while a sample
/// arrives; the end grows in whole minutes once the roast clock passes it.
TimeRange chart_time_range(const TimeRangeInput &input);

/// The tick spacing for an axis of `span` units over `pixels`: the first of step, 2, 5 and 10 × step
/// that leaves at least `min_pixels` between ticks (10 × step when none does).
double tick_spacing(double step, double span, double pixels, double min_pixels);

/// Ticks of a temperature axis held in °C: placed at whole multiples of a spacing chosen in the
/// display unit (so a Fahrenheit axis reads 350, 400, … and not 392, 428, …), returned as °C.
/// `step_celsius` is the settings' step as a °C difference.
std::vector<double> temperature_ticks(double min_celsius, double max_celsius, double step_celsius, TemperatureUnit unit,
                                      double pixels, double min_pixels);

/// Ticks of the RoR axis held in °C per minute, chosen the same way on the display unit's scale.
std::vector<double> ror_ticks(double min_celsius, double max_celsius, double step_celsius, TemperatureUnit unit,
                              double pixels, double min_pixels);

/// Whether an axis typed by the user can be drawn: finite bounds with min < max and a step > 0.
/// The reason when not.
std::optional<std::string> axis_error(double min, double max, double step);
/// The same for the time axis texts ("mm:ss", optional "-").
std::optional<std::string> time_axis_error(std::string_view min, std::string_view max, std::string_view step);

}  // namespace quelvane
