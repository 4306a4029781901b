/*
 * Tests build_artisan_log, which makes an Artisan log as Json from recorded DataPoints, roast
 * events, control events, a batch and an optional roaster, and tests artisan_log_file_name. A
 * synthetic ten-minute roast gives a known turning point, known phase times and known sample
 * indices. The tests check dropped samples, out-of-range readings, marks measured from the charge,
 * weight units and a missing roaster. Round trips write the log with export_alog, then read it
 * back with Python's ast.literal_eval and with import_artisan_file. The fixture pins TZ around
 * each test, because the log's local time and zone offset depend on it.
 */
#include "logs/artisan_import.h"
#include "logs/artisan_log_builder.h"
#include "logs/log_export.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace quelvane {
namespace {

/// Ten minutes at one point a second: BT falls from 200 to a turning point of 90 at 90 s, then
/// climbs to 210 at 600 s; ET 20 above it.
std::vector<DataPoint> roast_points()
{
    std::vector<DataPoint> points;
    for (int t = 0; t <= 600; ++t) {
        DataPoint point;
        point.timestamp = t;
        // BT from 200 - 110*t/90 is 200 at 0 s and 90 at 90 s. After that, 90 + 120*(t-90)/510
        // reaches 210 at 600 s, giving 601 points in all.
        point.bt = t <= 90 ? 200 - 110.0 * t / 90 : 90 + 120.0 * (t - 90) / 510;
        point.et = point.bt + 20;
        point.power = 60;
        point.airflow = 40;
        point.drum_speed = 55;
        points.push_back(point);
    }
    return points;
}

class ArtisanLogBuilder : public ::testing::Test
{
protected:
    // Local times in the log follow the machine's zone: pin one.
    void SetUp() override
    {
        // setenv may invalidate the pointer getenv returned, so the value is copied into a string
        // before the zone is changed.
        const char *zone = std::getenv("TZ");
        m_saved_zone = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "KST-9", 1);
        ::tzset();
    }
    void TearDown() override
    {
        // Restores the caller's zone, or unsets TZ if there was none, so later tests see the
        // original environment.
        if (m_saved_zone)
            ::setenv("TZ", m_saved_zone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    std::optional<std::string> m_saved_zone;
    // The log is expected to carry this id without its hyphens. The roastepoch and local time
    // checked in the first test follow from this timestamp and the pinned zone.
    const ArtisanLogBatch m_batch{"65e1a720-00fa-4280-ae6b-00000605f280", "2025-12-15T09:30:00Z", "Kenya's best", 1000, 840};
    const ArtisanLogRoaster m_roaster{"Acme", "R-5 Pro/2", 5};
};

TEST_F(ArtisanLogBuilder, WritesTheRoastWithItsMarksSummaryAndChannels)
{
    auto points = roast_points();
    points[10].power = 120;   // out of range
    points[11].pressure = -1;  // the controller's "no reading"
    points[12].bt = -5;        // a broken probe: the sample is left out
    // Sample 20 becomes index 19 once sample 12 is dropped. Only its exhaust value appears as a
    // channel; the bean entry does not.
    points[20].db_blocks = std::vector<DbBlock>{{2, "", 4, {{"bean", 120}, {"exhaust", 71.5}}}};
    RoastEventList events;
    events.add(make_event(EventType::charge, 0, 200, 220, true));
    events.add(make_event(EventType::fc_start, 412.3, 185, 205, false));
    const std::vector<ControlEvent> controls{make_control_event(30.4, 3, 65)};

    const Json log = build_artisan_log(points, events, controls, m_batch, m_roaster, LogWeightUnit::grams);
    EXPECT_EQ(log["title"], "Kenya's best");
    EXPECT_EQ(log["roastertype"], "Acme R-5 Pro/2");
    EXPECT_EQ(log["roastdate"], "Mon Dec 15 2025");
    EXPECT_EQ(log["roastisodate"], "2025-12-15");
    EXPECT_EQ(log["roasttime"], "18:30:00");
    EXPECT_EQ(log["roastepoch"], 1765791000);
    EXPECT_EQ(log["roasttzoffset"], 9 * 3600);
    EXPECT_EQ(log["roastUUID"], "65e1a72000fa4280ae6b00000605f280");
    EXPECT_EQ(log["weight"], Json::array({1000.0, 840.0, "g"}));
    // 601 points minus the dropped sample 12.
    ASSERT_EQ(log["timex"].size(), 600u);
    // Sample 12 is gone, so the sample at 412 s sits at index 411.
    EXPECT_EQ(log["timeindex"], Json::array({0, 0, 411, 0, 0, 0, 599, 0}));
    EXPECT_EQ(log["specialevents"], Json::array({29}));  // the sample at 30 s
    EXPECT_EQ(log["specialeventsvalue"], Json::array({7.5}));
    EXPECT_EQ(log["specialeventsStrings"], Json::array({"Q65"}));
    EXPECT_EQ(log["extratemp1"][0][10], -1);
    EXPECT_EQ(log["extratemp1"][0][11], 60);
    EXPECT_EQ(log["extratemp2"][1][11], -1);

    const Json &computed = log["computed"];
    EXPECT_EQ(computed["TP_idx"], 89);  // 90 s, one sample earlier in the list
    EXPECT_EQ(computed["TP_BT"], 90);
    EXPECT_EQ(computed["FCs_time"], 412);
    EXPECT_EQ(computed["DROP_time"], 600);
    // 412 - 90 = 322 and 600 - 412 = 188. With the 90 s dry phase, the three phases add up to the
    // 600 s drop.
    EXPECT_EQ(computed["finishphasetime"], 188);
    EXPECT_EQ(computed["midphasetime"], 322);
    EXPECT_EQ(computed["dryphasetime"], 90);
    // The second entry is the rounded temp2 value at index 411, the first-crack sample.
    EXPECT_EQ(log["phases"], Json::array({90, std::round(log["temp2"][411].get<double>()), 210, 600}));
    EXPECT_EQ(log["quelvane_channels"], Json({{"exhaust", [] {
                                                 Json values = Json::array();
                                                 for (int i = 0; i < 600; ++i)
                                                     values.push_back(i == 19 ? 71.5 : 0.0);
                                                 return values;
                                             }()}}));
}

TEST_F(ArtisanLogBuilder, WithoutFirstCrackTheWholeRoastIsDrying)
{
    const auto points = roast_points();
    // No events, no controls and no roaster; the batch's gram weights are to be written in pounds.
    const Json log = build_artisan_log(points, RoastEventList(), {}, m_batch, std::nullopt, LogWeightUnit::pounds);
    EXPECT_EQ(log["timeindex"][2], 0);
    const Json &computed = log["computed"];
    for (const char *key : {"FCs_time", "FCs_ET", "FCs_BT", "midphasetime", "finishphasetime"})
        EXPECT_EQ(computed[key], 0) << key;
    EXPECT_EQ(computed["dryphasetime"], computed["totaltime"]);
    EXPECT_EQ(log["roastertype"], "Unknown Roaster");
    // 1000 g divided by 453.59237 g per pound.
    EXPECT_DOUBLE_EQ(log["weight"][0].get<double>(), 1000 / 453.59237);
    EXPECT_EQ(log["weight"][2], "Lb");
    EXPECT_FALSE(log.contains("quelvane_channels"));
}

TEST_F(ArtisanLogBuilder, TheMarksSitOnTheRoastsEventsNotOnTheEndsOfTheRecording)
{
    // Recording started 30 s before the charge and ran on 60 s after the drop.
    const auto points = roast_points();
    RoastEventList events;
    events.add(make_event(EventType::charge, 30, 190, 210, true));
    events.add(make_event(EventType::dry_end, 270, 150, 170, false));
    events.add(make_event(EventType::fc_start, 480, 200, 220, false));
    events.add(make_event(EventType::drop, 540, 205, 225, false));
    const Json log = build_artisan_log(points, events, {}, m_batch, m_roaster, LogWeightUnit::grams);
    // The marks are sample indices. No sample is dropped here, so each index equals its event time
    // in seconds.
    EXPECT_EQ(log["timeindex"], Json::array({30, 270, 480, 0, 0, 0, 540, 0}));
    const Json &computed = log["computed"];
    // Times in computed are measured from the charge: 540 - 30 = 510 and 480 - 30 = 450.
    EXPECT_EQ(computed["DROP_time"], 510);
    EXPECT_EQ(computed["FCs_time"], 450);
    EXPECT_EQ(computed["CHARGE_BT"], points[30].bt);

    test::TempDir dir;
    const auto path = dir / "marks.alog";
    ASSERT_TRUE(export_alog(log.dump(2), path).ok());
    const auto imported = import_artisan_file(path);
    ASSERT_TRUE(imported.ok());
    EXPECT_EQ(imported->drop_time, 510);
    EXPECT_EQ(imported->first_crack_time, 450);
    // Dry end 270 - 30 = 240. The curve starts at 0 - 30 = -30 because the import shifts
    // timestamps to the charge.
    EXPECT_EQ(imported->dry_end_time, 240);
    EXPECT_EQ(imported->total_roast_time, 510);
    EXPECT_EQ(imported->curve_points.front().timestamp, -30);
}

TEST_F(ArtisanLogBuilder, TheExportedLogReadsBackInPythonAndInOurImport)
{
    const auto points = roast_points();
    RoastEventList events;
    events.add(make_event(EventType::charge, 0, 200, 220, true));
    events.add(make_event(EventType::fc_start, 412, 185, 205, false));
    events.add(make_event(EventType::drop, 600, 210, 230, false));
    const Json log = build_artisan_log(points, events, {}, m_batch, m_roaster, LogWeightUnit::grams);

    test::TempDir dir;
    const auto path = dir / "roast.alog";
    ASSERT_TRUE(export_alog(log.dump(2), path).ok());
    // Python parses the file as a literal and prints it as JSON. Equality with log shows the
    // written text is a valid Python literal with the same values.
    const auto python = test::run_process(
        {"/usr/bin/python3", "-c",
         "import ast, json, sys\nprint(json.dumps(ast.literal_eval(open(sys.argv[1], encoding='utf-8').read())))",
         path.string()});
    ASSERT_EQ(python.exit_status, 0) << python.err;
    EXPECT_EQ(Json::parse(python.out), log);

    const auto imported = import_artisan_file(path);
    ASSERT_TRUE(imported.ok()) << imported.error().display();
    EXPECT_EQ(imported->name, "Kenya's best");
    // All 601 samples, since none is dropped in this roast.
    EXPECT_EQ(imported->curve_points.size(), 601u);
    EXPECT_EQ(imported->first_crack_time, 412);
    EXPECT_EQ(imported->drop_time, 600);
    EXPECT_EQ(imported->turning_point_time, 90);
    EXPECT_EQ(imported->weight, 1000);
}

TEST(ArtisanLogFileName, CarriesTheTimeAndOnlyPlainCharactersOfTheRoaster)
{
    const std::time_t when = 1765791012;  // 2025-12-15T09:30:12Z
    // Spaces, dots and slashes are removed from the maker and model while the hyphen stays. The
    // time part matches the UTC time in the comment above, and this test runs without the
    // fixture's pinned zone.
    EXPECT_EQ(artisan_log_file_name(when, ArtisanLogRoaster{"Acme Co.", "R-5 Pro/2", 5}), "20251215_093012_AcmeCo_R-5Pro2.alog");
    EXPECT_EQ(artisan_log_file_name(when, std::nullopt), "20251215_093012_unknown.alog");
}

}  // namespace
}  // namespace quelvane
