/*
 * Derives the stored summary of a finished roast from its event list. It reads the temperatures
 * and times of charge, dry end, first crack, second crack and drop. From these it computes the
 * roasting and development times, the development ratio, and the drying, maillard and development
 * phases as shares of the charge-to-drop span. It also serializes a phase to JSON, appends a
 * closing drop, and computes a batch's weight loss from its weights.
 */
#include "roasting/roast_figures.h"

namespace quelvane {

namespace {

// Null-tolerant accessors: a missing event gives an absent figure, not a zero.
std::optional<double> time_of(const RoastEvent *event)
{
    return event ? std::optional(event->time) : std::nullopt;
}

std::optional<double> bt_of(const RoastEvent *event)
{
    return event ? std::optional(event->bt) : std::nullopt;
}

}  // namespace

void to_json(Json &out, const PhaseRecord &phase)
{
    out = Json::object();
    out["phase"] = phase.phase;
    out["startTime"] = phase.start_time;
    out["endTime"] = phase.end_time;
    out["duration"] = phase.duration;
    out["percentage"] = phase.percentage;
}

bool add_closing_drop(RoastEventList &events, double time, double bt, double et)
{
    // The trailing true is the same flag replayed log events get, where hand-marked events pass
    // false. The result is whatever the list's add reports.
    return events.add(make_event(EventType::drop, time, bt, et, true));
}

RoastFigures compute_roast_figures(const RoastEventList &events)
{
    const RoastEvent *charge = events.find(EventType::charge);
    const RoastEvent *dry_end = events.find(EventType::dry_end);
    const RoastEvent *first_crack = events.find(EventType::fc_start);
    const RoastEvent *drop = events.find(EventType::drop);

    RoastFigures figures;
    figures.charge_temp = bt_of(charge);
    figures.drop_temp = bt_of(drop);
    figures.dry_end_time = time_of(dry_end);
    figures.dry_end_temp = bt_of(dry_end);
    figures.first_crack_time = time_of(first_crack);
    figures.first_crack_temp = bt_of(first_crack);
    figures.second_crack_time = time_of(events.find(EventType::sc_start));

    // Absent unless both ends exist. The difference may be zero or negative here; the ratio and
    // the phases below guard against that.
    if (charge && drop)
        figures.roasting_time = drop->time - charge->time;
    // A drop marked before first crack leaves the roast without a development phase: a negative
    // development time would be stored as if it meant something.
    if (first_crack && drop && drop->time >= first_crack->time)
        figures.development_time = drop->time - first_crack->time;
    // The ratio needs both times nonzero. For example, charge at 0 s, first crack at 480 s and
    // drop at 600 s give a development time of 120 s and a ratio of 120 / 600 * 100 = 20.
    if (figures.roasting_time && figures.development_time && *figures.roasting_time != 0 &&
        *figures.development_time != 0)
        figures.development_ratio = *figures.development_time / *figures.roasting_time * 100;

    // Phases need a positive span, since each percentage divides by it.
    if (!charge || !drop || drop->time - charge->time <= 0)
        return figures;
    const double span = drop->time - charge->time;
    auto add_phase = [&](const char *name, double start, double end) {
        figures.phases.push_back({name, start, end, end - start, (end - start) / span * 100});
    };
    // Drying runs from charge to dry end; without a dry end it runs to first crack, and without
    // that to drop. For example, no dry end, first crack at 480 s and drop at 600 s give drying
    // 0–480 (80) and development 480–600 (20), with no maillard phase.
    const double drying_end = dry_end ? dry_end->time : first_crack ? first_crack->time : drop->time;
    if (drying_end > charge->time)
        add_phase("drying", charge->time, drying_end);
    // Maillard needs both of its bounding events, in order; a phase of zero or negative length is
    // skipped.
    if (dry_end && first_crack && first_crack->time > dry_end->time)
        add_phase("maillard", dry_end->time, first_crack->time);
    if (first_crack && drop->time > first_crack->time)
        add_phase("development", first_crack->time, drop->time);
    return figures;
}

WeightLoss compute_weight_loss(std::optional<double> charge_weight, std::optional<double> drop_weight)
{
    WeightLoss loss;
    // A missing or non-positive charge weight leaves both figures absent, which also avoids
    // dividing by zero. For example, 1000 g in and 850 g out give 150 g and 15 percent.
    const double start = charge_weight.value_or(0);
    if (drop_weight && start > 0) {
        loss.amount = start - *drop_weight;
        loss.percent = *loss.amount / start * 100;
    }
    return loss;
}

}  // namespace quelvane
