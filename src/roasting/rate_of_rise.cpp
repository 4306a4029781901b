/*
 * Computes rate of rise in degrees per minute in two ways. software_ror gives one live value from
 * the newest samples of a roast, and curve_ror gives a whole series for a recorded curve.
 * software_ror takes slopes between windowed means a period apart and averages them. curve_ror
 * takes lagged differences, then applies the triangular smoothing it shares with smooth_curve. The
 * turning-point helpers find the lowest BT within the first 180 seconds and blank the rate before
 * it. Timestamps must be ascending, because the binary search and the early loop exit rely on it.
 */
#include "roasting/rate_of_rise.h"

#include <algorithm>
#include <cmath>

namespace quelvane {

namespace {

double field_of(const DataPoint &point, TemperatureField field)
{
    return field == TemperatureField::bt ? point.bt : point.et;
}

struct WindowMean
{
    double value = 0;
    double time = 0;
};

// Mean value and mean time over ±radius around `centre`, clipped to the list. Using the window's own
// mean time keeps the slope true where the window is cut short at the newest point.
WindowMean window_mean(std::span<const DataPoint> points, std::size_t centre, int radius, TemperatureField field)
{
    // Example: radius 2 at the newest point n-1 covers n-3 to n-1, three points, so the window's
    // mean time lies one sample before the newest timestamp.
    const std::size_t first = centre >= static_cast<std::size_t>(radius) ? centre - radius : 0;
    const std::size_t last = std::min(points.size() - 1, centre + static_cast<std::size_t>(radius));
    WindowMean mean;
    for (std::size_t k = first; k <= last; ++k) {
        mean.value += field_of(points[k], field);
        mean.time += points[k].timestamp;
    }
    const auto count = static_cast<double>(last - first + 1);
    mean.value /= count;
    mean.time /= count;
    return mean;
}

std::size_t nearest_index(std::span<const DataPoint> points, std::size_t limit, double target)
{
    const auto begin = points.begin();
    // Searches only points 0 to limit and needs them sorted by timestamp; a target past all of
    // them gives limit.
    const auto end = begin + static_cast<std::ptrdiff_t>(limit + 1);
    const auto after = std::lower_bound(begin, end, target,
                                        [](const DataPoint &point, double t) { return point.timestamp < t; });
    if (after == end)
        return limit;
    const auto index = static_cast<std::size_t>(after - begin);
    if (index == 0)
        return 0;
    // On equal distance the earlier point.
    return target - points[index - 1].timestamp <= after->timestamp - target ? index - 1 : index;
}

std::vector<std::optional<double>> smooth_present(const std::vector<std::optional<double>> &values, long radius,
                                                  bool causal)
{
    if (radius <= 0)
        return values;
    const auto n = static_cast<long>(values.size());
    std::vector<std::optional<double>> out(values.size());
    for (long i = 0; i < n; ++i) {
        double sum = 0;
        double weights = 0;
        const long last = causal ? i : std::min(n - 1, i + radius);
        for (long k = std::max(0L, i - radius); k <= last; ++k) {
            if (!values[k])
                continue;
            // Triangular weights: radius 2 weighs offsets -2 to 2 as 1, 2, 3, 2, 1. Empty entries
            // are skipped and the weights renormalised, so an output is empty only when its whole
            // window is empty.
            const double weight = static_cast<double>(radius + 1 - std::labs(k - i));
            sum += weight * *values[k];
            weights += weight;
        }
        if (weights > 0)
            out[i] = sum / weights;
    }
    return out;
}

}  // namespace

std::optional<double> software_ror(std::span<const DataPoint> points, double period, TemperatureField field,
                                   int radius)
{
    const std::size_t n = points.size();
    if (n < 2 || !(period > 0))
        return std::nullopt;
    radius = std::max(radius, 0);
    // At least one slope is taken; with radius r, each of the newest r points gives a slope and
    // the slopes are averaged.
    const std::size_t count = std::max(radius, 1);
    double sum = 0;
    int slopes = 0;
    for (std::size_t step = 0; step < count && step + 1 < n; ++step) {
        const std::size_t i = n - 1 - step;
        const double target = points[i].timestamp - period;
        // A point whose target lies before the first sample is skipped, and so is one whose
        // nearest match is less than half a period back.
        if (points.front().timestamp > target)
            continue;
        const std::size_t j = nearest_index(points, i, target);
        if (points[i].timestamp - points[j].timestamp < period / 2)
            continue;
        const auto a = window_mean(points, i, radius, field);
        const auto b = window_mean(points, j, radius, field);
        if (!(a.time - b.time > 0))
            continue;
        // Example: period 30 at 1 s spacing with radius 0 compares the newest BT with the BT 30 s
        // earlier, and a rise of 5 °C gives 5 / 30 * 60 = 10 per minute.
        sum += (a.value - b.value) / (a.time - b.time) * 60;
        ++slopes;
    }
    if (slopes == 0)
        return std::nullopt;
    return sum / slopes;
}

std::vector<double> smooth_curve(std::span<const double> values, double radius, bool causal)
{
    const auto r = std::lround(radius);
    if (r <= 0 || values.empty())
        return {values.begin(), values.end()};
    std::vector<std::optional<double>> present(values.begin(), values.end());
    const auto smoothed = smooth_present(present, r, causal);
    std::vector<double> out;
    out.reserve(smoothed.size());
    for (const auto &value : smoothed)
        out.push_back(*value);
    return out;
}

std::vector<std::optional<double>> curve_ror(std::span<const double> times,
                                             std::span<const std::optional<double>> values,
                                             const CurveRorOptions &options)
{
    const std::size_t n = std::min(times.size(), values.size());
    std::vector<std::optional<double>> raw(times.size());
    if (n < 2)
        return raw;

    double spacing = 1;
    if (options.sampling_interval && *options.sampling_interval > 0) {
        spacing = *options.sampling_interval;
    } else {
        std::vector<double> gaps;
        for (std::size_t i = 1; i < std::min<std::size_t>(n, 20); ++i)
            if (times[i] - times[i - 1] > 0)
                gaps.push_back(times[i] - times[i - 1]);
        if (!gaps.empty()) {
            std::ranges::sort(gaps);
            // Upper median of at most 19 positive gaps from the start of the series; spacing 2
            // with period 30 then gives a lag of 15 samples, and the lag never drops below 1.
            spacing = gaps[gaps.size() / 2];
        }
    }
    const auto lag = static_cast<std::size_t>(std::max(1L, std::lround(options.period / spacing)));

    std::optional<double> first;
    for (std::size_t i = lag; i < n; ++i) {
        if (!values[i] || !values[i - lag] || !(times[i] - times[i - lag] > 0))
            continue;
        raw[i] = (*values[i] - *values[i - lag]) / (times[i] - times[i - lag]) * 60;
        if (!first)
            first = raw[i];
    }
    // The first lag entries have no earlier partner, so they copy the first computed rate, or stay
    // empty if no rate was computed.
    for (std::size_t i = 0; i < std::min(lag, n); ++i)
        raw[i] = first;

    auto smoothed = smooth_present(raw, std::lround(options.radius), options.causal);
    for (auto &value : smoothed)
        if (value)
            value = std::clamp(*value, options.min, options.max);
    return smoothed;
}

std::optional<double> live_turning_point_time(std::span<const DataPoint> points)
{
    std::optional<double> time;
    double lowest = 0;
    for (const auto &point : points) {
        // Only the first 180 s are searched, and the loop stops at the first later point; negative
        // times are ignored, and a tie keeps the earlier point.
        if (point.timestamp > 180)
            break;
        if (point.timestamp < 0)
            continue;
        if (!time || point.bt < lowest) {
            lowest = point.bt;
            time = point.timestamp;
        }
    }
    return time;
}

void mask_before_turning_point(std::vector<std::optional<double>> &ror, std::span<const double> times,
                               std::optional<double> turning_point_time)
{
    // Without a turning point the series is left as is; otherwise every entry timed before the
    // turning point is cleared.
    if (!turning_point_time)
        return;
    for (std::size_t i = 0; i < std::min(ror.size(), times.size()); ++i)
        if (times[i] < *turning_point_time)
            ror[i].reset();
}

}  // namespace quelvane
