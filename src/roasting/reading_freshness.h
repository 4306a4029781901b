#pragma once

#include "roasting/monotonic_clock.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>

namespace quelvane {

/// How a live readout (a temperature, its rate of rise, a control's reading) may be shown.
enum class Freshness
{
    live,    ///< the last reading is recent: shown as it is
    stale,   ///< a connection is still claimed but nothing came for a while: dimmed, with its age
    absent,  ///< no connection, or no reading on it yet: shown as "—"
};

/// What the readouts show, and how old the last reading is (whole seconds, when stale).
struct ReadoutState
{
    Freshness freshness = Freshness::absent;
    int age_seconds = 0;

    friend bool operator==(const ReadoutState &, const ReadoutState &) = default;
};

/// A reading is stale, and a step between two samples a gap, past this many sampling intervals.
inline constexpr int stale_after_intervals = 3;

/// What the live readouts show at `now`: nothing without a connection or a reading made on it (a
/// reading from before the connection was lost is not one), the reading while it is no older than
/// three poll intervals, else the reading marked stale with its age. `last_reading` is when the last
/// reading arrived on this connection.
ReadoutState readout_state(bool connected, std::optional<MonotonicClock::time_point> last_reading,
                           std::chrono::milliseconds poll_interval, MonotonicClock::time_point now);

/// The roast clock of a live roast that records: the time of its last point while the readings are
/// live; once they are stale or gone, that time plus how long ago the point arrived, so the clock keeps
/// running through a gap in the samples.
double roast_clock(double last_point_time, Freshness readings,
                   std::optional<MonotonicClock::time_point> last_point_arrival, MonotonicClock::time_point now);

/// True when the step to the point at `index` from the one before it is a gap in the samples: longer
/// than three of the usual steps before it (their median, over up to fifteen). A curve's first three
/// steps are never gaps, as there is nothing yet to compare them with.
bool is_sample_gap(std::span<const double> times, std::size_t index);

}  // namespace quelvane
