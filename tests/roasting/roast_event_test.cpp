/*
 * Checks the roast event list and event helpers. The list keeps at most one event per type in the
 * order added, and a type is free again once its event is removed by id. Each event type
 * round-trips through its stored key in a fixed display order. Each new event gets a distinct
 * lower-case version-4 UUID as its id.
 */
#include "roasting/roast_event.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace quelvane {
namespace {

TEST(RoastEventList, KeepsOneEventPerTypeInTheOrderAdded)
{
    RoastEventList events;
    EXPECT_TRUE(events.add(make_event(EventType::charge, 30, 200, 210, true)));
    EXPECT_TRUE(events.add(make_event(EventType::tp, 90, 95, 180, true)));
    // A second charge is refused even with different values, so find still returns the first one
    // at 30 s.
    EXPECT_FALSE(events.add(make_event(EventType::charge, 40, 190, 200, false)));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.find(EventType::charge)->time, 30);
    EXPECT_EQ(events.events()[1].type, EventType::tp);

    const std::string charge_id = events.find(EventType::charge)->id;
    EXPECT_EQ(events.remove(charge_id)->type, EventType::charge);
    // Removing an id that is already gone yields an empty result.
    EXPECT_FALSE(events.remove(charge_id));
    EXPECT_FALSE(events.has(EventType::charge));
    // The re-added charge goes to the end of the list, after tp, not back to its old place.
    EXPECT_TRUE(events.add(make_event(EventType::charge, 40, 190, 200, false)));
    EXPECT_EQ(events.events().back().type, EventType::charge);
}

TEST(RoastEvent, TypesRoundTripThroughTheirStoredNamesInDisplayOrder)
{
    std::vector<std::string_view> keys;
    for (const auto &info : event_types()) {
        keys.push_back(info.key);
        EXPECT_EQ(event_type_from_string(info.key), info.type);
        // Comparing addresses checks that event_type_info returns the very entry that event_types
        // iterates over.
        EXPECT_EQ(&event_type_info(info.type), &info);
    }
    EXPECT_EQ(keys, (std::vector<std::string_view>{"charge", "tp", "dry_end", "fc_start", "fc_end", "sc_start",
                                                   "sc_end", "drop", "cooling_end"}));
    // Lookup is case-sensitive, so an upper-case key gives no type.
    EXPECT_FALSE(event_type_from_string("CHARGE"));
}

TEST(RoastEvent, IdsAreDistinctVersionFourUuids)
{
    // Version 4 shows as a 4 opening the third group and 8, 9, a or b opening the fourth.
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const auto id = make_event(EventType::drop, 0, 0, 0, false).id;
        ASSERT_TRUE(std::regex_match(id, uuid)) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000u);
}

}  // namespace
}  // namespace quelvane
