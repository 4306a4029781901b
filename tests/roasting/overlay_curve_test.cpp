/*
 * Checks how roast logs become overlay curves: from an Artisan import result, to and from the
 * persisted JSON form, and from a stored batch record. The import fixture includes a point with a
 * text timestamp and a control event with a text value. The tests show which entries the
 * converters drop and which metadata they recompute from the kept points rather than copy from the
 * source.
 */
#include "roasting/overlay_curve.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// An import result with four points, one of them unreadable, an announced point_count of 4, and
// two control events of which only one has a numeric value.
Json import_result()
{
    return Json::parse(R"({
        "success": true, "name": "Ethiopia Guji",
        "curve_points": [
            {"timestamp": -10, "bt": 200, "et": 230, "extra_channels": {}},
            {"timestamp": 0, "bt": 198, "et": 228, "extra_channels": {}},
            {"timestamp": "bad", "bt": 150, "et": 200, "extra_channels": {}},
            {"timestamp": 600, "bt": 210, "et": 240, "extra_channels": {}}],
        "point_count": 4, "first_crack_time": 480, "drop_time": 600, "turning_point_time": 90,
        "dry_end_time": 270, "charge_bt": 198, "charge_et": 228, "tp_bt": 95, "dry_end_bt": 150,
        "fc_bt": 196, "drop_bt": 210,
        "phases": {"drying_time": 270, "drying_pct": 45, "drying_temp_rise": 50, "maillard_time": 210,
                   "maillard_pct": 35, "maillard_temp_rise": 46, "development_time": 120,
                   "development_pct": 20, "development_temp_rise": 14},
        "control_events": [{"timestamp": 30, "eventType": "power", "value": 80},
                           {"timestamp": 60, "eventType": "air_set", "value": "x"}],
        "total_roast_time": 600, "weight": 2.2, "weight_unit": "lb", "roaster_name": "R-5",
        "sampling_interval": 2.0, "source_unit": "F"})");
}

TEST(OverlayCurve, AnImportedLogKeepsItsTimesMarksAndWeightUnit)
{
    const auto curve = overlay_from_artisan_import(import_result(), "/logs/guji.alog", "id-1", "2026-12-16T10:00:00.000Z");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->timeSeries, (std::vector<double>{-10, 0, 600}));  // the unreadable point is left out
    EXPECT_EQ(curve->btSeries, (std::vector<double>{200, 198, 210}));
    EXPECT_EQ(curve->totalDuration(), 600);
    EXPECT_EQ(curve->dropTime, 600);
    EXPECT_EQ(curve->turningPointTime, 90);
    ASSERT_TRUE(curve->phases);
    EXPECT_EQ(curve->phases->developmentPct, 20);
    // The air_set event, whose value is the text "x", is dropped.
    ASSERT_EQ(curve->controlEvents.size(), 1u);
    EXPECT_EQ(curve->controlEvents[0].eventType, "power");
    EXPECT_EQ(curve->metadata.weight, 2.2);
    EXPECT_EQ(curve->metadata.weightUnit, "lb");
    // startBt comes from the first kept point (200 at −10 s), not from charge_bt's 198. pointCount
    // counts the three kept points, not the stored 4.
    EXPECT_EQ(curve->metadata.startBt, 200);
    EXPECT_EQ(curve->metadata.dropBtValue, 210);
    EXPECT_EQ(curve->metadata.pointCount, 3u);
    EXPECT_EQ(curve->filePath, "/logs/guji.alog");

    // With no points there is no curve, whatever the other fields hold.
    Json empty = import_result();
    empty["curve_points"] = Json::array();
    EXPECT_FALSE(overlay_from_artisan_import(empty, "", "id", ""));
}

TEST(OverlayCurve, ThePersistedFormReadsBackEqualAndBrokenFormsAreRefused)
{
    const auto curve = overlay_from_artisan_import(import_result(), "/logs/guji.alog", "id-1", "2026-12-16T10:00:00.000Z");
    ASSERT_TRUE(curve);
    // The stored form carries totalDuration explicitly. Reading it back, directly or after a round
    // trip through text, yields an equal curve.
    const Json stored = to_json(*curve);
    EXPECT_EQ(stored["totalDuration"], 600);
    EXPECT_EQ(overlay_curve_from_json(stored), curve);
    EXPECT_EQ(overlay_curve_from_json(Json::parse(stored.dump())), curve);

    // Series of different lengths, a timestamp stored as a string, and values that are not objects
    // are each refused as a whole.
    Json uneven = stored;
    uneven["btSeries"].push_back(1);
    Json not_numbers = stored;
    not_numbers["timeSeries"][0] = "0";
    for (const Json &broken : {uneven, not_numbers, Json("text"), Json()})
        EXPECT_FALSE(overlay_curve_from_json(broken)) << broken.dump().substr(0, 60);
}

TEST(OverlayCurve, AStoredBatchPutsItsDropAtTheDropEventOnItsOwnTimeline)
{
    StoredBatchOverlaySource batch;
    batch.id = "batch-1";
    batch.name = "Monday";
    // Recording started 30 s before the charge: the curve's clock runs from the start of recording.
    batch.dataPoints = Json::parse("[[0,200,230,null,50,40,null,null],[2,190,228,null,50,40,null,null],"
                                   "[4,180,226,null,60,40,null,null],[630,205,240,null,60,45,null,null]]")
                           .dump();
    // Each data row holds time, bean temperature, environment temperature and then channel values.
    // The fifth and sixth columns change between rows and become power and fan control events.
    batch.chargeEventTime = 30;
    batch.dropEventTime = 630;
    batch.roastingTime = 600;
    batch.dropTemp = 205;
    batch.chargeWeight = 1000;

    auto curve = overlay_from_stored_batch(batch);
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->dropTime, 630);  // not 600, the roasting time, which is 30 s early on this curve
    // The sampling interval is the usual 2 s step between rows; the 626 s jump to the last row
    // does not raise it. A charge weight gives grams as the unit.
    EXPECT_EQ(curve->metadata.samplingInterval, 2);
    EXPECT_EQ(curve->metadata.weightUnit, "g");
    // No stored control changes: they come from the points' channels, once per new value.
    ASSERT_EQ(curve->controlEvents.size(), 4u);
    // The first row yields two events at 0 s (power 50 and fan 40). That makes the power change to
    // 60 at 4 s the third event and the fan change to 45 at 630 s the fourth.
    EXPECT_EQ(curve->controlEvents[2], (OverlayControlEvent{4, "power", 60}));
    EXPECT_EQ(curve->controlEvents[3], (OverlayControlEvent{630, "fan", 45}));

    batch.dropEventTime.reset();
    EXPECT_EQ(overlay_from_stored_batch(batch)->dropTime, 630);  // charge + roasting time

    // Stored control rows are time, channel code and value, where codes 3, 1, 2 and 0 map to
    // power, drum, fan and damper. When stored rows are present they replace the events derived
    // from the points.
    batch.controlEvents = Json::parse("[[10,3,70],[20,1,5],[30,2,35],[40,0,2]]");
    curve = overlay_from_stored_batch(batch);
    ASSERT_EQ(curve->controlEvents.size(), 4u);
    EXPECT_EQ(curve->controlEvents[0].eventType, "power");
    EXPECT_EQ(curve->controlEvents[1].eventType, "drum");
    EXPECT_EQ(curve->controlEvents[2].eventType, "fan");
    EXPECT_EQ(curve->controlEvents[3].eventType, "damper");

    // A batch with no data points gives no curve.
    batch.dataPoints = "[]";
    EXPECT_FALSE(overlay_from_stored_batch(batch));
}

}  // namespace
}  // namespace quelvane
