/*
 * Checks the figures derived from a roast's events. Roasting time runs from charge to drop, and
 * development time and ratio run from first crack to drop. The times and temperatures of key
 * events are read off, and the drying, Maillard and development phases each get a share of the
 * roasting time. It also checks that a closing drop is added only when none is marked, and that
 * weight loss needs both weights.
 */
#include "roasting/roast_figures.h"

#include <gtest/gtest.h>

#include <utility>

namespace quelvane {
namespace {

// Events by (type, time); BT rises with the time so each event's temperature tells them apart.
RoastEventList events_at(std::initializer_list<std::pair<EventType, double>> marks)
{
    RoastEventList events;
    for (const auto &[type, time] : marks)
        events.add(make_event(type, time, 100 + time / 10, 200 + time / 10, false));
    return events;
}

TEST(RoastFigures, AFullRoastGivesItsTimesRatioAndThreePhases)
{
    const auto figures = compute_roast_figures(events_at(
        {{EventType::charge, 30}, {EventType::dry_end, 270}, {EventType::fc_start, 480}, {EventType::drop, 600}}));
    // 570 = drop 600 minus charge 30, and 120 = 600 - 480. The ratio is development over roasting
    // time in percent, about 21.05.
    EXPECT_EQ(figures.roasting_time, 570);
    EXPECT_EQ(figures.development_time, 120);
    EXPECT_DOUBLE_EQ(*figures.development_ratio, 120.0 / 570 * 100);
    // Event temperatures are the events' BT: 100 + 30 / 10 = 103 at charge and 100 + 600 / 10 =
    // 160 at drop.
    EXPECT_EQ(figures.charge_temp, 103);
    EXPECT_EQ(figures.drop_temp, 160);
    EXPECT_EQ(figures.dry_end_time, 270);
    EXPECT_EQ(figures.dry_end_temp, 127);
    EXPECT_EQ(figures.first_crack_time, 480);
    EXPECT_EQ(figures.first_crack_temp, 148);
    EXPECT_FALSE(figures.second_crack_time);
    // A record is name, start, end, duration and percent of roasting time. The durations 240 + 210
    // + 120 add up to the 570 s of roasting time.
    EXPECT_EQ(figures.phases, (std::vector<PhaseRecord>{
                                  {"drying", 30, 270, 240, 240.0 / 570 * 100},
                                  {"maillard", 270, 480, 210, 210.0 / 570 * 100},
                                  {"development", 480, 600, 120, 120.0 / 570 * 100},
                              }));
}

TEST(RoastFigures, MissingEventsLeaveTheirFiguresAndPhasesOut)
{
    struct Case
    {
        const char *name;
        RoastEventList events;
        std::optional<double> roasting_time;
        std::optional<double> development_time;
        bool has_ratio;
        std::vector<std::string> phases;
    };
    // The cases show the following. A ratio needs a development time above 0. With no dry end,
    // drying runs to first crack. A first crack after the drop gives no development figures and no
    // development phase. Without a charge there is no roasting time and no phase.
    const Case cases[] = {
        {"no charge: no roasting time and no phases", events_at({{EventType::fc_start, 480}, {EventType::drop, 600}}),
         std::nullopt, 120, false, {}},
        {"first crack without dry end: drying runs to first crack",
         events_at({{EventType::charge, 0}, {EventType::fc_start, 400}, {EventType::drop, 500}}), 500, 100, true,
         {"drying", "development"}},
        {"first crack at drop: development of 0 and no ratio",
         events_at({{EventType::charge, 0}, {EventType::dry_end, 200}, {EventType::fc_start, 500}, {EventType::drop, 500}}),
         500, 0, false, {"drying", "maillard"}},
        {"drop before first crack: no development figures",
         events_at({{EventType::charge, 0}, {EventType::dry_end, 200}, {EventType::drop, 400}, {EventType::fc_start, 450}}),
         400, std::nullopt, false, {"drying", "maillard"}},
        {"no first crack: drying to dry end, no development",
         events_at({{EventType::charge, 0}, {EventType::dry_end, 200}, {EventType::drop, 400}}), 400, std::nullopt,
         false, {"drying"}},
        {"drop at charge: no phases", events_at({{EventType::charge, 10}, {EventType::drop, 10}}), 0, std::nullopt,
         false, {}},
    };
    for (const auto &c : cases) {
        // The trace labels each failing expectation with the case name.
        SCOPED_TRACE(c.name);
        const auto figures = compute_roast_figures(c.events);
        EXPECT_EQ(figures.roasting_time, c.roasting_time);
        EXPECT_EQ(figures.development_time, c.development_time);
        EXPECT_EQ(figures.development_ratio.has_value(), c.has_ratio);
        std::vector<std::string> phases;
        for (const auto &phase : figures.phases)
            phases.push_back(phase.phase);
        EXPECT_EQ(phases, c.phases);
    }
}

TEST(RoastFigures, AClosingDropIsAddedAtTheLastPointOnlyWhenNoneIsMarked)
{
    auto events = events_at({{EventType::charge, 0}, {EventType::fc_start, 400}});
    // The added drop takes the given time and temperatures and is flagged automatic. It then
    // closes the roasting time at 520 s.
    EXPECT_TRUE(add_closing_drop(events, 520, 211, 230));
    const RoastEvent &drop = *events.find(EventType::drop);
    EXPECT_EQ(std::tie(drop.time, drop.bt, drop.et, drop.automatic), std::make_tuple(520.0, 211.0, 230.0, true));
    EXPECT_EQ(compute_roast_figures(events).roasting_time, 520);

    // With a drop already present, the call returns false and leaves the time at 520 s.
    EXPECT_FALSE(add_closing_drop(events, 600, 190, 200));
    EXPECT_EQ(events.find(EventType::drop)->time, 520);
}

TEST(RoastFigures, WeightLossNeedsAPositiveStartWeightAndADropWeight)
{
    const auto loss = compute_weight_loss(1000, 840);
    // 160 = 1000 - 840, and 16 = 160 / 1000 * 100.
    EXPECT_DOUBLE_EQ(*loss.amount, 160);
    EXPECT_DOUBLE_EQ(*loss.percent, 16);
    EXPECT_FALSE(compute_weight_loss(1000, std::nullopt).amount);
    // A start weight of 0 gives no amount, as does a missing drop weight. A missing start weight
    // gives no percent.
    EXPECT_FALSE(compute_weight_loss(0, 840).amount);
    EXPECT_FALSE(compute_weight_loss(std::nullopt, 840).percent);
}

}  // namespace
}  // namespace quelvane
