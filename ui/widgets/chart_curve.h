#pragma once

#include "roasting/overlay_curve.h"
#include "roasting/roasting_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane::ui {

/// A reference or background curve as the chart draws it: times in seconds from its charge (the
/// chart's x), temperatures in °C, its control changes and its marks.
struct ChartCurve
{
    struct Control
    {
        double time = 0;
        std::string type;  ///< "power", "fan", "damper", "drum" or another
        double value = 0;
    };

    std::vector<double> times;
    std::vector<double> bt;
    std::vector<double> et;
    std::vector<Control> controls;
    std::optional<double> turning_point;
    std::optional<double> first_crack;
    std::optional<double> drop;
    double duration = 0;
    std::optional<double> sampling_interval;
};

/// An overlay curve (an imported log or a stored batch) as the chart draws it. The drop mark falls
/// back on the curve's duration when the log has none.
ChartCurve chart_curve_from_overlay(const OverlayCurve &overlay);

/// Which background series are drawn (the background store's `series`).
struct ChartBackgroundSeries
{
    bool bt = true;
    bool et = true;
    bool bt_ror = false;
    bool et_ror = false;
    bool power = false;
    bool fan = false;
    bool damper = false;
    bool drum = false;
};

/// The values a curve contributes to the chart, one per curve time (NaN where there is none): BT
/// and ET smoothed causally with the live smoothing window, and their RoR over the live period,
/// blank before the curve's turning point.
struct ChartCurveValues
{
    std::vector<double> bt;
    std::vector<double> et;
    std::vector<double> bt_ror;
    std::vector<double> et_ror;
};

ChartCurveValues chart_curve_values(const ChartCurve &curve, const RoastingSettings &settings);

/// The control changes of `type` as a step function sampled at each change: (time, value) pairs in
/// time order, with the last value held to `end`.
std::vector<std::pair<double, double>> control_steps(const ChartCurve &curve, const std::string &type, double end);

}  // namespace quelvane::ui
