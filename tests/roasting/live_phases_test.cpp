/*
 * Checks the phase summaries built from marked roast events: the live phase bar and development
 * readout shown while recording, the labelled boxes drawn over a chart, and the temperature strip
 * that splits a whole range by phase. Each test builds events with events_at and compares the
 * returned segments, boxes or shares with values worked out by hand. The expected numbers
 * therefore double as examples of how each function divides time between charge, dry end, first
 * crack and drop.
 */
#include "roasting/live_phases.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane {
namespace {

// Builds an event list from (type, time) pairs and gives each event a bean temperature of 100 plus
// a tenth of its time, so a dry end at 300 s reads 130. The temperature-rise checks in
// ChartPhaseBoxes depend on this formula.
RoastEventList events_at(std::initializer_list<std::pair<EventType, double>> marks)
{
    RoastEventList events;
    for (const auto &[type, time] : marks)
        events.add(make_event(type, time, 100 + time / 10, 200, false));
    return events;
}

// Rounds to one decimal place so that percentages such as 240/570 = 42.105… compare exactly
// against 42.1.
double one_decimal(double value)
{
    return std::round(value * 10) / 10;
}

TEST(LivePhaseBar, SharesAreOfTheTimeFromChargeToNow)
{
    // Charge at 30 s and a clock of 600.7 s give a total of 570, not 570.7, so the fraction of the
    // clock is dropped. The segments are 270−30 = 240, 480−270 = 210 and 600−480 = 120, each taken
    // as a share of 570.
    const auto bar = live_phase_bar(
        events_at({{EventType::charge, 30}, {EventType::dry_end, 270}, {EventType::fc_start, 480}}), 600.7);
    EXPECT_EQ(bar.placeholder, LivePhaseBar::Placeholder::none);
    EXPECT_EQ(bar.total, 570);
    ASSERT_EQ(bar.segments.size(), 3u);
    // After rounding the percentages are 240/570 = 42.1, 210/570 = 36.8 and 120/570 = 21.1.
    const std::pair<LivePhaseLabel, std::pair<double, double>> expected[] = {
        {LivePhaseLabel::drying, {240, 42.1}}, {LivePhaseLabel::maillard, {210, 36.8}}, {LivePhaseLabel::dev, {120, 21.1}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(bar.segments[i].label, expected[i].first);
        EXPECT_EQ(bar.segments[i].duration, expected[i].second.first);
        EXPECT_EQ(one_decimal(bar.segments[i].percent), expected[i].second.second);
    }
}

TEST(LivePhaseBar, SegmentsFollowTheEventsThatExist)
{
    using L = LivePhaseLabel;
    struct Case
    {
        const char *name;
        RoastEventList events;
        double elapsed;
        LivePhaseBar::Placeholder placeholder;
        std::vector<std::pair<L, double>> segments;  // label, duration
    };
    // Without a charge the bar shows the waiting placeholder. A charge with less than a second of
    // clock after it (12 to 12.9) shows the roasting placeholder instead of a zero-length segment.
    // A first crack with no dry end merges drying and Maillard into one segment, and a drop caps
    // the bar at the drop time even while the clock runs on.
    const Case cases[] = {
        {"no charge", events_at({}), 100, LivePhaseBar::Placeholder::waiting_for_charge, {}},
        {"charge with no time after it", events_at({{EventType::charge, 12}}), 12.9, LivePhaseBar::Placeholder::roasting, {}},
        {"charge only", events_at({{EventType::charge, 10}}), 100, LivePhaseBar::Placeholder::none, {{L::drying, 90}}},
        {"first crack without dry end", events_at({{EventType::charge, 0}, {EventType::fc_start, 400}}), 500,
         LivePhaseBar::Placeholder::none, {{L::drying_maillard, 400}, {L::dev, 100}}},
        {"dry end, no first crack", events_at({{EventType::charge, 0}, {EventType::dry_end, 200}}), 300,
         LivePhaseBar::Placeholder::none, {{L::drying, 200}, {L::maillard, 100}}},
        {"drop ends the bar", events_at({{EventType::charge, 0}, {EventType::fc_start, 400}, {EventType::drop, 450}}),
         900, LivePhaseBar::Placeholder::none, {{L::drying_maillard, 400}, {L::dev, 50}}},
        {"first crack just marked: no empty development segment",
         events_at({{EventType::charge, 0}, {EventType::dry_end, 200}, {EventType::fc_start, 400}}), 400,
         LivePhaseBar::Placeholder::none, {{L::drying, 200}, {L::maillard, 200}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bar = live_phase_bar(c.events, c.elapsed);
        EXPECT_EQ(bar.placeholder, c.placeholder);
        std::vector<std::pair<L, double>> segments;
        for (const auto &segment : bar.segments)
            segments.emplace_back(segment.label, segment.duration);
        // Label and duration pairs are compared, not whole segments, so these cases stay
        // independent of the percentages checked above.
        EXPECT_EQ(segments, c.segments);
    }
}

TEST(DevelopmentReadout, RatioOfDevelopmentToRoastTime)
{
    struct Case
    {
        const char *name;
        RoastEventList events;
        std::optional<double> handed_over_first_crack;
        double clock;
        std::optional<double> development;
        std::optional<double> ratio;  // one decimal
    };
    // Development is the time from first crack to the drop or the clock, and the ratio is that
    // time as a percent of the time from charge to the same end: 180/600 = 30. With charge 20.6
    // and crack 400.9 floored to 20 and 400, (520−400)/(520−20) = 120/500 = 24. A first crack
    // handed over from another device stands in for a missing fc_start event (100/400 = 25). A
    // drop before first crack gives neither value, while no first crack yet gives development 0
    // and no ratio.
    const Case cases[] = {
        {"finished roast", events_at({{EventType::charge, 0}, {EventType::fc_start, 420}, {EventType::drop, 600}}),
         std::nullopt, 700, 180, 30.0},
        {"before first crack", events_at({{EventType::charge, 0}}), std::nullopt, 300, 0, std::nullopt},
        {"running clock, fractional event times floored",
         events_at({{EventType::charge, 20.6}, {EventType::fc_start, 400.9}}), std::nullopt, 520, 120, 24.0},
        {"first crack handed over from another device", events_at({{EventType::charge, 0}}), 300.0, 400, 100, 25.0},
        {"drop before first crack: no development",
         events_at({{EventType::charge, 0}, {EventType::drop, 400}, {EventType::fc_start, 450}}), std::nullopt, 500,
         std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto readout = development_readout(c.events, c.handed_over_first_crack, c.clock);
        EXPECT_EQ(readout.development, c.development);
        // Only a present ratio is rounded; an absent one must stay absent.
        EXPECT_EQ(readout.ratio ? std::optional(one_decimal(*readout.ratio)) : std::nullopt, c.ratio);
    }
}

TEST(ChartPhaseBoxes, BoxesRunFromChargeToDropOrTheEndOfTheCurve)
{
    using L = ChartPhaseLabel;
    struct Case
    {
        const char *name;
        RoastEventList events;
        std::optional<CurveEnd> end;
        std::vector<std::pair<L, std::pair<double, double>>> boxes;  // label, start, end
    };
    // Boxes need both a charge event and a curve end later than the charge. Once a drop exists the
    // curve end no longer sets the end, so the last box stops at 480 rather than 700.
    const Case cases[] = {
        {"no charge", events_at({{EventType::dry_end, 100}}), CurveEnd{300, 180}, {}},
        {"charge, no points", events_at({{EventType::charge, 0}}), std::nullopt, {}},
        {"charge only", events_at({{EventType::charge, 10}}), CurveEnd{300, 180}, {{L::drying, {10, 300}}}},
        {"dry end only", events_at({{EventType::charge, 10}, {EventType::dry_end, 200}}), CurveEnd{300, 180},
         {{L::drying, {10, 200}}, {L::maillard, {200, 300}}}},
        {"first crack without dry end comes first",
         events_at({{EventType::charge, 0}, {EventType::fc_start, 400}}), CurveEnd{500, 200},
         {{L::drying_maillard, {0, 400}}, {L::dev, {400, 500}}}},
        {"drop ends the last box",
         events_at({{EventType::charge, 0}, {EventType::dry_end, 200}, {EventType::fc_start, 400}, {EventType::drop, 480}}),
         CurveEnd{700, 90}, {{L::drying, {0, 200}}, {L::maillard, {200, 400}}, {L::dev, {400, 480}}}},
        {"curve ending at charge", events_at({{EventType::charge, 50}}), CurveEnd{50, 150}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<L, std::pair<double, double>>> boxes;
        for (const auto &box : chart_phase_boxes(c.events, c.end))
            boxes.push_back({box.label, {box.start_time, box.end_time}});
        EXPECT_EQ(boxes, c.boxes);
    }
}

TEST(ChartPhaseBoxes, DurationShareAndRiseOfEachBox)
{
    // By events_at's formula the charge reads 100 and the dry end 130, and the last box rises from
    // 130 to the curve end's 170.5.
    const auto boxes = chart_phase_boxes(events_at({{EventType::charge, 0}, {EventType::dry_end, 300}}), CurveEnd{400, 170.5});
    ASSERT_EQ(boxes.size(), 2u);
    // The fields after the two times are duration, percent of the 400 s total and temperature
    // rise. Drying gets 300 s, 75 and 130−100 = 30; Maillard gets 100 s, 25 and 40.5.
    EXPECT_EQ(boxes[0], (ChartPhaseBox{ChartPhaseLabel::drying, PhaseKind::drying, 0, 300, 300, 75, 30}));
    EXPECT_EQ(boxes[1], (ChartPhaseBox{ChartPhaseLabel::maillard, PhaseKind::maillard, 300, 400, 100, 25, 40.5}));
}

TEST(TemperatureStrip, EachPhaseTakesItsShareOfTheWholeRange)
{
    // The whole range runs from 30 to 230, which is 200 degrees, and each share starts where the
    // previous one ended. Drying is 130/200 = 0.65 from 0, Maillard is 30/200 = 0.15 from 0.65,
    // and development is 40/200 = 0.2 from 0.8.
    EXPECT_EQ(temperature_strip({PhaseRange{30, 160}, PhaseRange{160, 190}, PhaseRange{190, 230}}),
              (std::vector<StripShare>{{PhaseKind::drying, 0, 0.65},
                                       {PhaseKind::maillard, 0.65, 0.15},
                                       {PhaseKind::development, 0.8, 0.2}}));
    // Here the development range lies below the Maillard range, so the ranges are out of order and
    // no strip is produced.
    EXPECT_TRUE(temperature_strip({PhaseRange{200, 210}, PhaseRange{210, 220}, PhaseRange{150, 200}}).empty());
}

}  // namespace
}  // namespace quelvane
