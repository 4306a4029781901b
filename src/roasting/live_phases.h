#pragma once

#include "roasting/roast_event.h"

#include <array>
#include <optional>
#include <vector>

namespace quelvane {

/// The three phases of a roast; also which of the three phase colours a piece of the display uses.
enum class PhaseKind { drying, maillard, development };

// Durations and percentages are exact here; a readout rounds them only where it shows them (one
// decimal, halves away from zero as std::round does), so the shares of a bar may add up to 99.9 or
// 100.1 on screen but never drift in what is stored or compared.

/// A phase's temperature range (°C), as set in the phase settings.
struct PhaseRange
{
    double min = 0;
    double max = 0;
};

// ---- The live phase bar beside the chart: how far each phase has come in the roast so far ----

enum class LivePhaseLabel { drying, maillard, dev, drying_maillard };

struct LivePhaseSegment
{
    LivePhaseLabel label;
    PhaseKind color;
    double duration = 0;  ///< seconds
    double percent = 0;   ///< of the bar, the time from charge to now (or to drop)

    friend bool operator==(const LivePhaseSegment &, const LivePhaseSegment &) = default;
};

struct LivePhaseBar
{
    /// What the bar shows instead of segments: nothing to show until charge, or a charge with no
    /// roast time after it yet.
    enum class Placeholder { none, waiting_for_charge, roasting };
    Placeholder placeholder = Placeholder::waiting_for_charge;
    double total = 0;  ///< seconds from charge to now (or drop)
    /// Only segments with a positive width.
    std::vector<LivePhaseSegment> segments;
};

/// The live bar for the events so far, with the roast clock at `elapsed_time`.
LivePhaseBar live_phase_bar(const RoastEventList &events, double elapsed_time);

// ---- The development time and development time ratio readout ----

struct DevelopmentReadout
{
    /// Seconds since first crack; 0 before first crack, absent when the drop was marked before it.
    std::optional<double> development;
    /// Percent of the roast time; absent before first crack and when there is no roast time.
    std::optional<double> ratio;
};

/// `first_crack_time` stands in when no first crack is marked (a first crack handed over from
/// another device); `roast_clock` is the running clock, used until drop is marked.
DevelopmentReadout development_readout(const RoastEventList &events, std::optional<double> first_crack_time,
                                       double roast_clock);

// ---- The phase boxes along the top of the chart ----

enum class ChartPhaseLabel { drying, maillard, dev, drying_maillard };

struct ChartPhaseBox
{
    ChartPhaseLabel label;
    PhaseKind color;
    double start_time = 0;
    double end_time = 0;
    double duration = 0;
    double percent = 0;  ///< of the span from charge to the end of the curve
    double bt_rise = 0;  ///< °C from the box's start to its end

    friend bool operator==(const ChartPhaseBox &, const ChartPhaseBox &) = default;
};

/// Where the recorded curve ends: its last point's time and smoothed BT.
struct CurveEnd
{
    double time = 0;
    double bt = 0;
};

/// The boxes from charge to drop, or to the end of the curve while there is no drop. None without a
/// charge or without a positive span.
std::vector<ChartPhaseBox> chart_phase_boxes(const RoastEventList &events, std::optional<CurveEnd> curve_end);

// ---- The temperature strip along the bottom of the chart ----

struct StripShare
{
    PhaseKind phase;
    double start = 0;  ///< fraction of the strip's width where this phase's range begins
    double width = 0;  ///< fraction of the strip's width

    friend bool operator==(const StripShare &, const StripShare &) = default;
};

/// Each phase's share of the span from the drying minimum to the development maximum, in the order
/// drying, Maillard, development. Empty when that span is not positive.
std::vector<StripShare> temperature_strip(const std::array<PhaseRange, 3> &ranges);

}  // namespace quelvane
