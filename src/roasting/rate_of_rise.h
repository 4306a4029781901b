#pragma once

#include "roasting/data_point.h"

#include <optional>
#include <span>
#include <vector>

namespace quelvane {

enum class TemperatureField { bt, et };

/// The gauge's rate of rise (degrees per minute) at the last point over `period` seconds: the slope
/// between windows of ±`radius` points around each of the last max(1, radius) points and around the
/// point nearest one period earlier, averaged. Touches only the last few points and a bisection.
/// Nothing with fewer than 2 points, a period ≤ 0, or points spanning less than the period.
std::optional<double> software_ror(std::span<const DataPoint> points, double period, TemperatureField field,
                                   int radius);

/// Triangular smoothing over ±`radius` (rounded) neighbours, or only earlier ones when `causal`.
std::vector<double> smooth_curve(std::span<const double> values, double radius, bool causal);

struct CurveRorOptions
{
    double period = 20;
    double min = -30;
    double max = 40;
    bool causal = false;
    double radius = 3;
    std::optional<double> sampling_interval;
};

/// The chart's rate-of-rise curve: one value (or nothing) per sample, from a lag of period/spacing
/// samples, smoothed over the present values and clamped.
std::vector<std::optional<double>> curve_ror(std::span<const double> times,
                                             std::span<const std::optional<double>> values,
                                             const CurveRorOptions &options = {});

/// Time of the lowest BT among the points of the first 180 s of the timeline (the earliest on ties).
std::optional<double> live_turning_point_time(std::span<const DataPoint> points);

/// Blanks the RoR curve before the turning point, when one is known.
void mask_before_turning_point(std::vector<std::optional<double>> &ror, std::span<const double> times,
                               std::optional<double> turning_point_time);

}  // namespace quelvane
