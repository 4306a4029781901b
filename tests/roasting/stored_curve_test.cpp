/*
 * Tests that stored curve data is accepted as a JSON array or as JSON text up to two string layers
 * deep, and that anything else reads as an empty array. Tests also that roast events serialize to
 * a fixed JSON shape and are read back with malformed, unknown and duplicate entries left out.
 */
#include "roasting/stored_curve.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

TEST(StoredCurve, ReadsPlainAndDoubleEncodedTextAndNothingElse)
{
    const Json points = Json::parse("[[0,150.5,200,null,50,40,null,1],[1,151,201,2.5,null,null,null,null]]");
    struct Case
    {
        const char *name;
        Json stored;
        Json expected;
    };
    // The second and third cases wrap the array in one and two layers of JSON string encoding, and
    // both must decode. A third layer, malformed text, an object, null and empty text all yield an
    // empty array rather than an error.
    const Case cases[] = {
        {"an array as it is", points, points},
        {"text", Json(points.dump()), points},
        {"text encoded once more as a JSON string", Json(Json(points.dump()).dump()), points},
        {"encoded three times: too deep", Json(Json(Json(points.dump()).dump()).dump()), Json::array()},
        {"not JSON", Json("[[0,1"), Json::array()},
        {"an object", Json(R"({"a":1})"), Json::array()},
        {"null", Json(), Json::array()},
        {"empty text", Json(""), Json::array()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(read_stored_array(c.stored), c.expected) << c.name;
}

TEST(StoredCurve, EventsRoundTripAndUnknownEntriesAreLeftOut)
{
    RoastEventList events;
    // The arguments appear in the JSON below as type, time, bt, et and auto.
    events.add(make_event(EventType::charge, 30, 180, 220, true));
    events.add(make_event(EventType::fc_start, 480.5, 196, 240, false));
    Json list = Json::array();
    for (const auto &event : events.events())
        list.push_back(event_to_json(event));
    // Whole numbers are written with a ".0" fraction, and the keys keep the order type, time, bt,
    // et, auto.
    EXPECT_EQ(list.dump(), R"([{"type":"charge","time":30.0,"bt":180.0,"et":220.0,"auto":true},)"
                           R"({"type":"fc_start","time":480.5,"bt":196.0,"et":240.0,"auto":false}])");

    list.push_back({{"type", "first_crack"}, {"time", 500}});  // not an event of the list
    list.push_back({{"type", "drop"}, {"time", "600"}});       // a time that is not a number
    list.push_back({{"type", "charge"}, {"time", 10}});        // a second charge
    list.push_back({{"type", 7}, {"time", 10}});
    list.push_back({{"type", "drop"}, {"time", 600}, {"bt", "hot"}, {"auto", 1}});
    const auto read = events_from_json(list);
    // Of the five appended entries, only the last "drop" survives: an unknown type name, a string
    // time, a second charge and a non-string type are all left out.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read.events()[0].time, 30);
    EXPECT_TRUE(read.events()[0].automatic);
    const RoastEvent &drop = read.events()[2];
    // A wrong-typed bt reads as 0 and a numeric auto of 1 reads as false, without rejecting the
    // entry.
    EXPECT_EQ(std::tie(drop.type, drop.time, drop.bt, drop.automatic), std::make_tuple(EventType::drop, 600.0, 0.0, false));
}

}  // namespace
}  // namespace quelvane
