/*
 * Computes chart axis ranges and tick positions, and checks axis settings. chart_time_range widens
 * the time axis to cover a reference or background overlay and the elapsed clock. The tick
 * functions convert a Celsius range to the display unit, choose a readable step, and convert each
 * tick back to Celsius. axis_error is the shared check for numeric settings, and time_axis_error
 * applies it to mm:ss strings.
 */
#include "roasting/chart_axes.h"

#include <algorithm>
#include <cmath>

namespace quelvane {

TimeRange chart_time_range(const TimeRangeInput &in)
{
    TimeRange range;
    range.lower = in.axis_min;
    // A shown start delay can only pull the lower bound below axis_min, never raise it.
    if (in.start_delay_shown && in.start_delay > 0)
        range.lower = std::min(range.lower, -in.start_delay);

    std::optional<double> overlay_end;
    if (in.reference_duration)
        overlay_end = *in.reference_duration + 60;
    if (in.background_duration)
        overlay_end = std::max(overlay_end.value_or(*in.background_duration + 60), *in.background_duration + 60);
    const double base = overlay_end.value_or(in.axis_max + 60);

    // The clock runs on the timeline; the axis is drawn from charge.
    const double elapsed = in.elapsed - in.charge_time;
    range.upper = base;
    if (elapsed > base)
        range.upper = base + std::ceil((elapsed - base) / 60.0) * 60.0;
    return range;
}

double tick_spacing(double step, double span, double pixels, double min_pixels)
{
    // Unusable inputs return the step itself, or 1 when the step is not positive.
    if (!(step > 0) || !(span > 0) || !(pixels > 0))
        return step > 0 ? step : 1;
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        const double spacing = step * factor;
        // The first multiple that spans at least min_pixels on screen wins. For step 10, span 200,
        // 400 px and minimum 30, a spacing of 10 gives 20 px and 20 gives 40 px, so the result is
        // 20.
        if (spacing / span * pixels >= min_pixels)
            return spacing;
    }
    // If even 10 × step is too dense, it is used anyway.
    return step * 10;
}

namespace {

/// The nearest of 1, 2, 5 × a power of ten at or above `value`.
double nice_at_least(double value)
{
    const double magnitude = std::pow(10.0, std::floor(std::log10(value)));
    // 2.5 is allowed too, and the small tolerance lets an exact value match itself: 9 gives 10,
    // and 3.6 gives 5.
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * magnitude >= value - 1e-9)
            return m * magnitude;
    return 10 * magnitude;
}

}  // namespace

namespace {

template <typename ToDisplay, typename FromDisplay>
std::vector<double> display_ticks(double min, double max, double step, TemperatureUnit unit, double pixels,
                                  double min_pixels, ToDisplay to_display, FromDisplay from_display)
{
    std::vector<double> ticks;
    // Invalid settings give an empty list.
    if (axis_error(min, max, step))
        return ticks;
    const double lo = to_display(min, unit);
    const double hi = to_display(max, unit);
    double display_step = to_display_delta(step, unit);
    if (unit != TemperatureUnit::celsius)
        display_step = nice_at_least(display_step);
    const double spacing = tick_spacing(display_step, hi - lo, pixels, min_pixels);
    // Ticks start at the first multiple of spacing at or above lo and run through hi, with a
    // tolerance for floating-point error. Each tick is converted back to Celsius.
    for (double v = std::ceil(lo / spacing - 1e-9) * spacing; v <= hi + 1e-9; v += spacing)
        ticks.push_back(from_display(v, unit));
    return ticks;
}

}  // namespace

std::vector<double> temperature_ticks(double min_celsius, double max_celsius, double step_celsius, TemperatureUnit unit,
                                      double pixels, double min_pixels)
{
    return display_ticks(min_celsius, max_celsius, step_celsius, unit, pixels, min_pixels, to_display_temperature,
                         from_display_temperature);
}

std::vector<double> ror_ticks(double min_celsius, double max_celsius, double step_celsius, TemperatureUnit unit,
                              double pixels, double min_pixels)
{
    // Rate-of-rise bounds are converted with the same delta functions that convert the step, not
    // with the temperature ones.
    return display_ticks(min_celsius, max_celsius, step_celsius, unit, pixels, min_pixels, to_display_delta,
                         from_display_delta);
}

std::optional<std::string> axis_error(double min, double max, double step)
{
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(step))
        return std::string("Enter numbers");
    if (!(min < max))
        return std::string("Minimum must be below maximum");
    if (!(step > 0))
        return std::string("Step must be above 0");
    return std::nullopt;
}

std::optional<std::string> time_axis_error(std::string_view min, std::string_view max, std::string_view step)
{
    const auto lo = parse_time_setting(min);
    const auto hi = parse_time_setting(max);
    const auto st = parse_time_setting(step);
    // A field that cannot be parsed gives the format message before any range check runs.
    if (!lo || !hi || !st)
        return std::string("Enter times as mm:ss");
    return axis_error(*lo, *hi, *st);
}

}  // namespace quelvane
