/*
 * Checks ControlChangeTracker::derive, which compares the control values of each data point with
 * those of the point before and returns one ControlEvent for each control that moved by half a
 * unit or more, in control-type order. The first point only seeds the comparison, and reset
 * forgets it.
 */
#include "roasting/control_change_tracker.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// Builds a point whose single db block holds only the set-points given; pressure and power sit on
// the point itself, where the tracker falls back to them.
DataPoint point(double time, std::optional<double> damper_set, std::optional<double> pressure,
                std::optional<double> burner_set = std::nullopt, std::optional<double> power = std::nullopt)
{
    DataPoint p;
    p.timestamp = time;
    p.pressure = pressure;
    p.power = power;
    DbBlock block;
    if (damper_set)
        block.set("damper_set", *damper_set);
    if (burner_set)
        block.set("burner_set", *burner_set);
    p.db_blocks = std::vector<DbBlock>{block};
    return p;
}

TEST(ControlChangeTracker, ReportsChangesOfHalfAUnitOrMore)
{
    ControlChangeTracker tracker;
    EXPECT_TRUE(tracker.derive(point(0, 10, std::nullopt)).empty());  // nothing to compare with yet
    EXPECT_TRUE(tracker.derive(point(1, 10.4, std::nullopt)).empty());
    const auto events = tracker.derive(point(2, 10.9, std::nullopt));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (ControlEvent{2, 0, 10.9, "Q11"}));
}

// Types 0 to 3 come out as damper, drum, air and burner. Block values win over point fields,
// except for drum, where drum_speed wins. Damper uses pressure when no damper_set exists, which
// gives the change 5→7. power changes 99→10, yet burner reports only the block's 40→50.
TEST(ControlChangeTracker, PrefersBlockValuesAndKeepsTypeOrder)
{
    ControlChangeTracker tracker;
    DataPoint first = point(0, std::nullopt, 5, 40, 99);
    first.drum_speed = 60;
    DbBlock air;
    air.set("air_set", 30);
    air.set("drum", 1);  // drumSpeed wins over the block
    first.db_blocks->push_back(air);
    tracker.derive(first);

    DataPoint second = first;
    second.timestamp = 1;
    second.pressure = 7;  // damper falls back to pressure
    second.drum_speed = 70;
    second.power = 10;  // ignored: burner_set is present
    DbBlock burner;
    burner.set("burner_set", 50);
    DbBlock air_after;
    air_after.set("air_set", 35);
    second.db_blocks = std::vector<DbBlock>{burner, air_after};
    const auto events = tracker.derive(second);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], (ControlEvent{1, 0, 7, "Q7"}));
    EXPECT_EQ(events[1], (ControlEvent{1, 1, 70, "Q70"}));
    EXPECT_EQ(events[2], (ControlEvent{1, 2, 35, "Q35"}));
    EXPECT_EQ(events[3], (ControlEvent{1, 3, 50, "Q50"}));

    // After reset there is no previous point, so the same point yields no events.
    tracker.reset();
    EXPECT_TRUE(tracker.derive(second).empty());
}

}  // namespace
}  // namespace quelvane
