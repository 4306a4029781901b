/*
 * Derives the phase displays from the marked events. live_phase_bar and chart_phase_boxes split
 * the time from charge to drop, or to now or the curve end, at dry end and first crack.
 * development_readout gives the development time and its ratio, and temperature_strip lays the
 * three phase temperature ranges along one line. Each function looks up the events it needs by
 * type and keeps no state between calls.
 */
#include "roasting/live_phases.h"

#include <cmath>

namespace quelvane {

LivePhaseBar live_phase_bar(const RoastEventList &events, double elapsed_time)
{
    const RoastEvent *charge = events.find(EventType::charge);
    const RoastEvent *dry_end = events.find(EventType::dry_end);
    const RoastEvent *first_crack = events.find(EventType::fc_start);
    const RoastEvent *drop = events.find(EventType::drop);

    LivePhaseBar bar;
    const double start = charge ? charge->time : 0;
    // Before drop, the bar runs to the whole second of the clock: 125.7 s after a charge at 10 s
    // gives a total of 115.
    const double end = drop ? drop->time : std::floor(elapsed_time);
    bar.total = charge ? std::max(0.0, end - start) : 0;
    if (!charge) {
        bar.placeholder = LivePhaseBar::Placeholder::waiting_for_charge;
        return bar;
    }
    // Charge is marked but no time has passed since it, or drop sits at or before charge.
    if (bar.total <= 0) {
        bar.placeholder = LivePhaseBar::Placeholder::roasting;
        return bar;
    }
    bar.placeholder = LivePhaseBar::Placeholder::none;

    auto add = [&](LivePhaseLabel label, PhaseKind color, double duration) {
        const double percent = duration / bar.total * 100;
        // Shares that are not positive, from events at the same time or out of order, are left
        // out, so the shown shares need not add up to 100 %.
        if (percent > 0)
            bar.segments.push_back({label, color, duration, percent});
    };
    if (dry_end) {
        add(LivePhaseLabel::drying, PhaseKind::drying, dry_end->time - start);
        if (first_crack) {
            add(LivePhaseLabel::maillard, PhaseKind::maillard, first_crack->time - dry_end->time);
            add(LivePhaseLabel::dev, PhaseKind::development, end - first_crack->time);
        } else {
            add(LivePhaseLabel::maillard, PhaseKind::maillard, end - dry_end->time);
        }
    } else if (first_crack) {
        add(LivePhaseLabel::drying_maillard, PhaseKind::drying, first_crack->time - start);
        add(LivePhaseLabel::dev, PhaseKind::development, end - first_crack->time);
    } else {
        add(LivePhaseLabel::drying, PhaseKind::drying, bar.total);
    }
    return bar;
}

DevelopmentReadout development_readout(const RoastEventList &events, std::optional<double> first_crack_time,
                                       double roast_clock)
{
    const RoastEvent *charge = events.find(EventType::charge);
    const RoastEvent *drop = events.find(EventType::drop);
    if (const RoastEvent *first_crack = events.find(EventType::fc_start))
        first_crack_time = first_crack->time;

    // Whole seconds, as the roast clock shows them.
    const double start = charge ? std::floor(charge->time) : 0;
    // Only the event times are floored here; `roast_clock` is used as given.
    const double now = drop ? std::floor(drop->time) : roast_clock;
    const double roast = now - start;

    DevelopmentReadout readout;
    // Before any first crack, development is 0 and there is no ratio.
    if (!first_crack_time) {
        readout.development = 0;
        return readout;
    }
    // A drop before first crack means the roast had no development: show none rather than 0 %,
    // as the stored batch has none.
    if (drop && drop->time < *first_crack_time)
        return readout;
    // Example: charge at 12.4 s, first crack at 480.6 s, drop at 600.9 s give start 12 and now
    // 600. Development is 600 − 480 = 120 s, roast is 588 s, and the ratio is ≈ 20.4 %.
    readout.development = std::max(0.0, now - std::floor(*first_crack_time));
    if (roast > 0)
        readout.ratio = *readout.development / roast * 100;
    return readout;
}

std::vector<ChartPhaseBox> chart_phase_boxes(const RoastEventList &events, std::optional<CurveEnd> curve_end)
{
    const RoastEvent *charge = events.find(EventType::charge);
    const RoastEvent *dry_end = events.find(EventType::dry_end);
    const RoastEvent *first_crack = events.find(EventType::fc_start);
    const RoastEvent *drop = events.find(EventType::drop);
    // Needs a charge and somewhere for the boxes to end.
    if (!charge || (!drop && !curve_end))
        return {};

    // A marked drop takes precedence over the curve end.
    const CurveEnd end = drop ? CurveEnd{drop->time, drop->bt} : *curve_end;
    const double span = end.time - charge->time;
    if (span <= 0)
        return {};

    std::vector<ChartPhaseBox> boxes;
    auto add = [&](ChartPhaseLabel label, PhaseKind color, double start_time, double start_bt, double end_time,
                   double end_bt) {
        const double duration = end_time - start_time;
        // Events marked out of order (first crack before dry end) would make a box run backwards.
        if (duration <= 0)
            return;
        boxes.push_back({label, color, start_time, end_time, duration, duration / span * 100, end_bt - start_bt});
    };
    // Boxes are added in time order, and each takes bt_rise from the BT stored with its bounding
    // events.
    if (!dry_end && first_crack)
        add(ChartPhaseLabel::drying_maillard, PhaseKind::drying, charge->time, charge->bt, first_crack->time,
            first_crack->bt);
    // A dry end at or before charge gives no drying box, though a Maillard box may still start
    // from it.
    if (dry_end && dry_end->time > charge->time)
        add(ChartPhaseLabel::drying, PhaseKind::drying, charge->time, charge->bt, dry_end->time, dry_end->bt);
    if (dry_end && first_crack)
        add(ChartPhaseLabel::maillard, PhaseKind::maillard, dry_end->time, dry_end->bt, first_crack->time,
            first_crack->bt);
    if (first_crack)
        add(ChartPhaseLabel::dev, PhaseKind::development, first_crack->time, first_crack->bt, end.time, end.bt);
    // With neither dry end nor first crack, one drying box covers the whole span.
    if (!dry_end && !first_crack)
        add(ChartPhaseLabel::drying, PhaseKind::drying, charge->time, charge->bt, end.time, end.bt);
    if (dry_end && !first_crack)
        add(ChartPhaseLabel::maillard, PhaseKind::maillard, dry_end->time, dry_end->bt, end.time, end.bt);
    return boxes;
}

std::vector<StripShare> temperature_strip(const std::array<PhaseRange, 3> &ranges)
{
    const double low = ranges[0].min;
    // The strip runs from the drying minimum to the development maximum, and each share is
    // measured from that low end. Example: ranges 100–150, 150–190, 190–220 span 120, so Maillard
    // starts at 50/120 ≈ 0.417 with width 40/120 ≈ 0.333.
    const double span = ranges[2].max - low;
    if (span <= 0)
        return {};
    std::vector<StripShare> shares;
    const PhaseKind kinds[] = {PhaseKind::drying, PhaseKind::maillard, PhaseKind::development};
    for (std::size_t i = 0; i < ranges.size(); ++i)
        shares.push_back({kinds[i], (ranges[i].min - low) / span, (ranges[i].max - ranges[i].min) / span});
    return shares;
}

}  // namespace quelvane
