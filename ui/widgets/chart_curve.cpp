/*
 * Turns overlay curves into the chart's own curve form and computes the values the chart draws
 * from them. chart_curve_from_overlay copies the series, control events and marks.
 * chart_curve_values smooths BT and ET with the live smoothing window, then derives each series'
 * RoR through ror_of. ror_of converts NaN to the optional values curve_ror takes, and converts the
 * result back to NaN. control_steps turns one control type into a time-ordered step function for
 * drawing.
 */
#include "widgets/chart_curve.h"

#include "roasting/rate_of_rise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvane::ui {
namespace {

// Marks a point with no value, both in the smoothed series and in the RoR output.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::vector<double> ror_of(const ChartCurve &curve, std::span<const double> times, const std::vector<double> &smoothed,
                           const RoastingSettings &settings)
{
    std::vector<std::optional<double>> values;
    values.reserve(smoothed.size());
    for (const double value : smoothed)
        values.push_back(std::isfinite(value) ? std::optional(value) : std::nullopt);
    CurveRorOptions options;
    // Set up like the live RoR: the live period, the base smoothing window as radius, and the
    // curve's own sampling interval.
    options.period = settings.ror_period_seconds();
    options.causal = true;
    options.radius = settings.base_smooth_window;
    options.sampling_interval = curve.sampling_interval;
    auto ror = curve_ror(times, values, options);
    mask_before_turning_point(ror, times, curve.turning_point);
    std::vector<double> out;
    out.reserve(ror.size());
    for (const auto &value : ror)
        out.push_back(value.value_or(nan));
    return out;
}

}  // namespace

ChartCurve chart_curve_from_overlay(const OverlayCurve &overlay)
{
    ChartCurve curve;
    curve.times = overlay.timeSeries;
    curve.bt = overlay.btSeries;
    curve.et = overlay.etSeries;
    for (const auto &event : overlay.controlEvents)
        curve.controls.push_back({event.timestamp, event.eventType, event.value});
    curve.turning_point = overlay.turningPointTime;
    curve.first_crack = overlay.firstCrackTime;
    curve.drop = overlay.dropTime;
    // The duration comes from the overlay's totalDuration, not from the last time sample.
    curve.duration = overlay.totalDuration();
    curve.sampling_interval = overlay.metadata.samplingInterval;
    return curve;
}

ChartCurveValues chart_curve_values(const ChartCurve &curve, const RoastingSettings &settings)
{
    ChartCurveValues values;
    // n is the shortest list. For example, 300 times, 300 BT and 298 ET give n = 298. With n = 0,
    // all four value lists stay empty.
    const std::size_t n = std::min({curve.times.size(), curve.bt.size(), curve.et.size()});
    if (n == 0)
        return values;
    const std::span<const double> bt(curve.bt.data(), n);
    const std::span<const double> et(curve.et.data(), n);
    values.bt = smooth_curve(bt, settings.base_smooth_window, true);
    values.et = smooth_curve(et, settings.base_smooth_window, true);
    // A curve whose lists differ in length is drawn as far as all three reach.
    const std::span<const double> times(curve.times.data(), n);
    values.bt_ror = ror_of(curve, times, values.bt, settings);
    values.et_ror = ror_of(curve, times, values.et, settings);
    return values;
}

std::vector<std::pair<double, double>> control_steps(const ChartCurve &curve, const std::string &type, double end)
{
    std::vector<std::pair<double, double>> steps;
    for (const auto &control : curve.controls)
        if (control.type == type && std::isfinite(control.time) && std::isfinite(control.value))
            steps.emplace_back(control.time, control.value);
    // A stable sort keeps two changes at the same time in their recorded order. The later-recorded
    // value is therefore the one held after that time.
    std::stable_sort(steps.begin(), steps.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // For example, power 60 at 0 s and 80 at 300 s with end 600 gives (0, 60), (300, 80), (600,
    // 80). An end at or before the last change adds nothing, and a type with no changes gives an
    // empty list.
    if (!steps.empty() && end > steps.back().first)
        steps.emplace_back(end, steps.back().second);
    return steps;
}

}  // namespace quelvane::ui
