/*
 * Drives EventDetector with made-up BT and ET series and checks which roast events it adds to the
 * shared list: charge at the peak once BT falls far enough, the turning point after repeated
 * rises, then dry end, first crack, second crack and drop. Each detect call sees one point
 * together with the settings and the event list, and the detector keeps its own state across
 * calls, which rearm resets for one event type after that event has been removed. The last test
 * merges stored JSON into EventSettings.
 */
#include "roasting/event_detector.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane {
namespace {

// Feeds BT readings one second apart (ET = BT + 20 unless given) to one detector.
struct Roast
{
    EventDetector detector;
    RoastEventList events;
    EventSettings settings;
    // Each fed point takes the next whole second, so the n-th reading lands at time n − 1.
    double next_time = 0;

    void feed(std::initializer_list<double> readings)
    {
        for (double bt : readings)
            feed_one(bt, bt + 20);
    }
    void feed_one(double bt, double et)
    {
        DataPoint point;
        point.timestamp = next_time++;
        point.bt = bt;
        point.et = et;
        // The detector appends to events itself; the tests only read the list.
        detector.detect(point, settings, events);
    }
    const RoastEvent *get(EventType type) const { return events.find(type); }
    // Charge from a fall of 10 from 200: marked at time 0, the detector then at its minimum 190.
    void charge() { feed({200, 195, 190}); }
};

// After the peak of 201, a reading of 195 is only 6 below and marks nothing. At 194 the fall is 7,
// and charge is stamped at the peak: time 1, BT 201, ET 221. With auto_detect.charge off, even a
// fall of 50 adds nothing.
TEST(EventDetector, MarksChargeAtThePeakOnceBtFallsByTheDelta)
{
    Roast roast;
    roast.feed({200, 201, 195});
    EXPECT_FALSE(roast.get(EventType::charge));  // 6 below the peak
    roast.feed({194});
    const auto *charge = roast.get(EventType::charge);
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->time, 1);
    EXPECT_EQ(charge->bt, 201);
    EXPECT_EQ(charge->et, 221);
    EXPECT_TRUE(charge->automatic);

    Roast off;
    off.settings.auto_detect.charge = false;
    off.feed({200, 180, 150});
    EXPECT_TRUE(off.events.empty());
}

// The turning point is stamped at the first lowest reading (88 at time 4) but appears only after
// three rises with the default settings. Equal readings neither count as a rise nor restart the
// count, while a fall restarts it. A flat series never marks it.
TEST(EventDetector, TurningPointAfterConsecutiveRises)
{
    struct Case
    {
        const char *name;
        std::vector<double> after_charge;
        std::optional<double> tp_time;  // the time of the lowest reading
        std::size_t marked_after;       // readings fed when tp appears
    };
    // Times: charge takes 0…2, so the first reading after charge is at 3 s.
    const Case cases[] = {
        {"repeated minimum", {90, 88, 88, 89, 90, 91}, 4, 6},
        {"a repeating controller still rises", {90, 88, 89, 89, 90, 90, 91}, 4, 7},
        {"a fall restarts the count", {90, 88, 89, 90, 89.5, 90, 91, 92}, 4, 8},
        {"no rise, no turning point", {90, 88, 88, 88, 88}, std::nullopt, 0},
    };
    for (const auto &c : cases) {
        Roast roast;
        roast.charge();
        // fed counts the readings up to and including the one that marked tp.
        std::size_t fed = 0;
        for (double bt : c.after_charge) {
            roast.feed({bt});
            ++fed;
            if (roast.get(EventType::tp))
                break;
        }
        const auto *tp = roast.get(EventType::tp);
        ASSERT_EQ(tp != nullptr, c.tp_time.has_value()) << c.name;
        if (tp) {
            EXPECT_EQ(tp->time, *c.tp_time) << c.name;
            EXPECT_EQ(tp->bt, 88) << c.name;
            EXPECT_EQ(fed, c.marked_after) << c.name;
        }
    }
}

// A crossing needs the earlier event to exist and a pass from below. BT already sits at 170 once
// tp appears, so there is no dry end, and without a dry end there is no first crack. In the full
// run a reading equal to the default temperature counts: dry end at 160, first crack at 195, and
// second crack at 225 once auto_detect.sc is on.
TEST(EventDetector, CrossingsNeedTheEarlierEventAndAPassFromBelow)
{
    Roast roast;
    roast.charge();
    roast.feed({150, 165, 164, 166});  // passes 160 before tp exists
    EXPECT_FALSE(roast.get(EventType::tp));
    EXPECT_FALSE(roast.get(EventType::dry_end));
    roast.feed({167, 168});
    EXPECT_TRUE(roast.get(EventType::tp));
    roast.feed({170, 196});  // already above 160: no dry end, so no first crack either
    EXPECT_FALSE(roast.get(EventType::dry_end));
    EXPECT_FALSE(roast.get(EventType::fc_start));

    Roast full;
    full.settings.auto_detect.sc = true;
    full.charge();
    full.feed({150, 151, 152, 153, 159, 160, 190, 195, 224, 225, 226, 224, 223});
    ASSERT_TRUE(full.get(EventType::dry_end));
    EXPECT_EQ(full.get(EventType::dry_end)->bt, 160);
    EXPECT_EQ(full.get(EventType::fc_start)->bt, 195);
    EXPECT_EQ(full.get(EventType::sc_start)->bt, 225);
    const auto *drop = full.get(EventType::drop);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->bt, 226);  // 3 below the post-crack peak
    // Drop is stamped at the peak reading, one second after second crack, not at the reading that
    // confirmed the fall.
    EXPECT_EQ(drop->time, full.get(EventType::sc_start)->time + 1);
}

// With reference_temp set to et, the dry end is found from ET and records ET 161.
TEST(EventDetector, ReferenceEtDrivesOnlyTheCrossings)
{
    Roast roast;
    roast.settings.reference_temp = ReferenceTemp::et;
    roast.charge();
    roast.feed({150, 151, 152, 153});
    ASSERT_TRUE(roast.get(EventType::tp));
    roast.feed_one(139, 159);
    roast.feed_one(141, 161);  // ET passes 160 while BT is far below it
    ASSERT_TRUE(roast.get(EventType::dry_end));
    EXPECT_EQ(roast.get(EventType::dry_end)->et, 161);
}

// After removal and rearm, the charge fall is measured from the reading at removal, 194, rather
// than from the old peak, so 187 re-marks charge with BT 194. In the same way, tp after rearm
// needs three fresh rises from 183: 184 alone is not enough, and 186 marks tp at 183.
TEST(EventDetector, RemovingAnAutomaticEventIsNotUndoneByTheNextPoint)
{
    Roast roast;
    roast.feed({200, 201, 194});
    const auto charge = *roast.get(EventType::charge);
    roast.events.remove(charge.id);
    roast.detector.rearm(EventType::charge);
    roast.feed({193, 190});
    EXPECT_FALSE(roast.get(EventType::charge)) << "re-marked from the old peak of 201";
    roast.feed({187});  // 7 below the reading at removal
    ASSERT_TRUE(roast.get(EventType::charge));
    EXPECT_EQ(roast.get(EventType::charge)->bt, 194);

    Roast tp;
    tp.charge();
    tp.feed({180, 181, 182, 183});
    const auto marked = *tp.get(EventType::tp);
    tp.events.remove(marked.id);
    tp.detector.rearm(EventType::tp);
    tp.feed({184});
    EXPECT_FALSE(tp.get(EventType::tp));
    tp.feed({185, 186});
    ASSERT_TRUE(tp.get(EventType::tp));
    EXPECT_EQ(tp.get(EventType::tp)->bt, 183);
}

// With charge already in the list, a fresh detector takes its first point as the low: after three
// rises tp is stamped at time 0 with BT 150.
TEST(EventDetector, AFreshDetectorWithChargeKnownTracksTheTurningPointFromItsFirstPoint)
{
    Roast roast;
    roast.events.add(make_event(EventType::charge, 0, 200, 220, true));
    roast.feed({150, 151, 152, 153});
    ASSERT_TRUE(roast.get(EventType::tp));
    EXPECT_EQ(roast.get(EventType::tp)->time, 0);
    EXPECT_EQ(roast.get(EventType::tp)->bt, 150);
}

// Only the camelCase keys present are overlaid. Unknown keys and null values are skipped. Wrongly
// typed values are rejected, as are a non-integer count, an unknown reference name, a non-boolean
// or non-object autoDetect, and a top level that is not an object. The to_json output merges back
// to the same settings.
TEST(EventSettings, MergesStoredJsonFieldByField)
{
    const auto merged = merge_event_settings(
        EventSettings{}, Json::parse(R"({"fcTemp": 200, "referenceTemp": "et", "autoDetect": {"sc": true},
                                         "unknown": 1, "scTemp": null})"));
    ASSERT_TRUE(merged.ok()) << merged.error();
    EventSettings expected;
    expected.fc_temp = 200;
    expected.reference_temp = ReferenceTemp::et;
    expected.auto_detect.sc = true;
    EXPECT_EQ(merged.value(), expected);
    EXPECT_EQ(merge_event_settings(EventSettings{}, to_json(expected)).value(), expected);

    for (const char *bad : {R"({"fcTemp": "hot"})", R"({"tpRisingCount": 2.5})", R"({"referenceTemp": "air"})",
                            R"({"autoDetect": {"fc": 1}})", R"({"autoDetect": []})", "[]"})
        EXPECT_FALSE(merge_event_settings(EventSettings{}, Json::parse(bad)).ok()) << bad;
    EXPECT_EQ(merge_event_settings(EventSettings{}, Json::parse(R"({"fcTemp": "hot"})")).error(),
              "event settings: `fcTemp` must be a number");
}

}  // namespace
}  // namespace quelvane
