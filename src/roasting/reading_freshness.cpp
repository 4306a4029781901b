/*
 * Decides how live readouts are shown and keeps the roast clock running when samples stop coming.
 * readout_state turns a connection flag, the arrival time of the last reading and the poll
 * interval into live, stale or absent. roast_clock uses that freshness to extend the last point's
 * time by how long ago the point arrived. is_sample_gap compares a step on the recorded timeline
 * with the median of the steps before it. All three use stale_after_intervals as the limit.
 */
#include "roasting/reading_freshness.h"

#include <algorithm>
#include <array>

namespace quelvane {

ReadoutState readout_state(bool connected, std::optional<MonotonicClock::time_point> last_reading,
                           std::chrono::milliseconds poll_interval, MonotonicClock::time_point now)
{
    if (!connected || !last_reading)
        return {};
    using Duration = MonotonicClock::time_point::duration;
    // A reading stamped later than now counts as zero age, so the age is never negative.
    const Duration age = std::max(Duration::zero(), now - *last_reading);
    // An interval not known yet (or a nonsensical one) counts as one second.
    const auto interval = poll_interval.count() > 0 ? poll_interval : std::chrono::milliseconds(1000);
    // Example: with a 500 ms interval, readings up to 1.5 s old are live; at 2.4 s the state is
    // stale with age 2, because the seconds are truncated.
    if (age <= stale_after_intervals * interval)
        return {Freshness::live, 0};
    return {Freshness::stale, static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(age).count())};
}

double roast_clock(double last_point_time, Freshness readings,
                   std::optional<MonotonicClock::time_point> last_point_arrival, MonotonicClock::time_point now)
{
    if (readings == Freshness::live || !last_point_arrival)
        return last_point_time;
    const double since = std::chrono::duration<double>(now - *last_point_arrival).count();
    return last_point_time + std::max(0.0, since);
}

bool is_sample_gap(std::span<const double> times, std::size_t index)
{
    constexpr std::size_t window = 15;
    constexpr std::size_t least = 3;
    if (index < least + 1 || index >= times.size())
        return false;
    std::array<double, window> steps{};
    std::size_t count = 0;
    // Walks back from the step that ends at index-1 and collects up to fifteen steps. Zero or
    // negative steps, from repeated or out-of-order times, are skipped.
    for (std::size_t i = index - 1; i >= 1 && count < window; --i) {
        if (const double step = times[i] - times[i - 1]; step > 0)
            steps[count++] = step;
    }
    if (count < least)
        return false;
    const auto middle = steps.begin() + static_cast<std::ptrdiff_t>(count / 2);
    // Partial sorting puts the median at middle, the upper one for an even count. Example: steps
    // 1, 1, 2, 1 give 1, so only a step longer than 3 is a gap.
    std::nth_element(steps.begin(), middle, steps.begin() + static_cast<std::ptrdiff_t>(count));
    return times[index] - times[index - 1] > stale_after_intervals * *middle;
}

}  // namespace quelvane
