/*
 * Runs the CLI's analyze subcommand as a separate process on fixture logs and checks the JSON it
 * prints. The tests cover key order, the replay and live timelines, charge detection, conversion
 * from °F, settings merged over defaults, the per-point series, exit statuses for bad input and
 * usage, and that nothing is written under the user's data directories. analyze puts the binary
 * and subcommand in front of the caller's arguments. analyze_json also requires exit status 0 and
 * parses standard output.
 */
#include "support/process.h"
#include "support/temp_dir.h"

#include "lib/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quelvane {
namespace {

// The fixture logs: one roast at 1 Hz with 30 s of preheat, the charge at 30 s of the log, dry end
// at 360 s, first crack at 540 s and drop at 660 s (BT 200 at charge, 90 at the turning point 90 s
// later, 160 at dry end, 195 at first crack, 208 at drop); the same roast in °F, without marks, and
// from a controller that repeats every reading; and a charge falling 50 °C in one second.
std::string log_path(const std::string &name)
{
    // QUELVANE_ANALYZE_LOGS is the fixture directory given by the build.
    return std::string(QUELVANE_ANALYZE_LOGS) + "/" + name;
}

test::ProcessResult analyze(std::vector<std::string> args)
{
    args.insert(args.begin(), {QUELVANE_CLI_PATH, "analyze"});
    return test::run_process(args);
}

Json analyze_json(const std::vector<std::string> &args)
{
    const auto result = analyze(args);
    // EXPECT rather than ASSERT, so a failing run reports its stderr and the caller still gets the
    // parsed output.
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return Json::parse(result.out);
}

std::vector<std::pair<std::string, double>> event_times(const Json &out)
{
    std::vector<std::pair<std::string, double>> events;
    for (const auto &event : out["events"])
        events.emplace_back(event["type"].get<std::string>(), event["time"].get<double>());
    return events;
}

using Events = std::vector<std::pair<std::string, double>>;

TEST(CliAnalyze, ReplayFollowsTheLogsMarksOnItsOwnTimeline)
{
    const Json out = analyze_json({log_path("roast_c.alog")});
    std::vector<std::string> keys;
    for (const auto &[key, value] : out.items())
        keys.push_back(key);
    // Compared as a list, so the output must keep its keys in exactly this order.
    EXPECT_EQ(keys, (std::vector<std::string>{"file", "mode", "sourceUnit", "points", "chargeResets", "events",
                                              "chargeTemp", "dropTemp", "dryEndTime", "dryEndTemp", "firstCrackTime",
                                              "firstCrackTemp", "roastingTime", "developmentTime", "developmentRatio",
                                              "phases"}));
    EXPECT_EQ(out["mode"], "replay");
    EXPECT_EQ(out["sourceUnit"], "C");
    EXPECT_EQ(out["points"], 711);
    EXPECT_EQ(out["chargeResets"], 0);
    // Replay puts zero at the charge mark, 30 s into the log. Dry end at 360 s becomes 330, first
    // crack at 540 s becomes 510 and drop at 660 s becomes 630.
    EXPECT_EQ(event_times(out), (Events{{"charge", 0}, {"tp", 90}, {"dry_end", 330}, {"fc_start", 510}, {"drop", 630}}));
    EXPECT_EQ(out["events"][0].dump(), R"({"type":"charge","time":0.0,"bt":200.0,"et":180.0,"auto":true})");
    EXPECT_EQ(out["chargeTemp"], 200.0);
    EXPECT_EQ(out["firstCrackTemp"], 195.0);
    EXPECT_EQ(out["roastingTime"], 630.0);
    EXPECT_EQ(out["developmentTime"], 120.0);
    // Development time over roasting time: 120 / 630 × 100 ≈ 19.05 %.
    EXPECT_DOUBLE_EQ(out["developmentRatio"].get<double>(), 120.0 / 630 * 100);
    ASSERT_EQ(out["phases"].size(), 3u);
    EXPECT_EQ(out["phases"][1].dump(),
              R"({"phase":"maillard","startTime":330.0,"endTime":510.0,"duration":180.0,"percentage":28.57142857142857})");

    // The same log inside a ZIP archive reads the same.
    Json zipped = analyze_json({log_path("roast_c.zip"), "--as", "replay"});
    // The file name is the only field that differs between the archive and the plain log, so it is
    // removed before comparing.
    zipped.erase("file");
    Json plain = out;
    plain.erase("file");
    EXPECT_EQ(zipped, plain);
}

TEST(CliAnalyze, LiveRestartsTheTimelineAtTheChargeFallAndMarksItThere)
{
    // Also the log without marks: live samples carry none.
    for (const char *name : {"roast_c.alog", "no_charge.alog"}) {
        const Json out = analyze_json({log_path(name), "--as", "live"});
        EXPECT_EQ(out["mode"], "live");
        EXPECT_EQ(out["chargeResets"], 1) << name;
        // BT is 7 below the charge's 200 one second after charge: the timeline starts there.
        EXPECT_EQ(out["points"], 680) << name;
        EXPECT_EQ(event_times(out),
                  (Events{{"charge", 0}, {"tp", 89}, {"dry_end", 329}, {"fc_start", 509}, {"drop", 629}}))
            << name;
        EXPECT_EQ(out["chargeTemp"], 200.0) << name;
        EXPECT_EQ(out["events"][0]["et"], 220.0) << name;
    }
}

TEST(CliAnalyze, ReplayWithoutChargeDetectsItOnTheLogsOwnTimes)
{
    const Json out = analyze_json({log_path("no_charge.alog")});
    const auto events = event_times(out);
    ASSERT_FALSE(events.empty());
    // No mark in the log, so charge is detected and kept at the log's own 30 s. Roasting time is
    // still 660 − 30 = 630.
    EXPECT_EQ(events[0], (std::pair<std::string, double>{"charge", 30}));
    EXPECT_EQ(out["roastingTime"], 630.0);
    EXPECT_EQ(out["phases"][0]["startTime"], 30.0);
}

TEST(CliAnalyze, AControllerRepeatingReadingsStillReachesEveryEvent)
{
    const Json out = analyze_json({log_path("repeating.alog"), "--as", "live"});
    const auto events = event_times(out);
    ASSERT_EQ(events.size(), 5u) << out.dump();
    EXPECT_EQ(events[1].first, "tp");
    EXPECT_EQ(out["events"][1]["bt"], 90.0);
    // Live times: the detected drop at 627 is earlier than the drop that closes the log.
    EXPECT_EQ(events[4], (std::pair<std::string, double>{"drop", 627}));  // detected, not the closing drop
    EXPECT_FALSE(out["developmentRatio"].is_null());
}

TEST(CliAnalyze, AFastChargeFallIsMarkedWithThePeakTemperature)
{
    const Json out = analyze_json({log_path("fast_charge.alog"), "--as", "live"});
    EXPECT_EQ(out["chargeResets"], 1);
    EXPECT_EQ(out["events"][0]["type"], "charge");
    EXPECT_EQ(out["events"][0]["time"], 0.0);
    EXPECT_EQ(out["events"][0]["bt"], 200.0);
    EXPECT_EQ(out["events"][1]["type"], "tp");
    EXPECT_EQ(out["events"][1]["bt"], 87.0);
    // No first crack: drop comes from the stop at the last point, and there are no development figures.
    EXPECT_TRUE(out["firstCrackTime"].is_null());
    EXPECT_TRUE(out["developmentTime"].is_null());
    EXPECT_TRUE(out["developmentRatio"].is_null());
    // Without first crack only one phase is reported.
    EXPECT_EQ(out["phases"].size(), 1u);
}

TEST(CliAnalyze, FahrenheitLogsAreAnalysedInCelsius)
{
    Json fahrenheit = analyze_json({log_path("roast_f.alog"), "--as", "live"});
    Json celsius = analyze_json({log_path("roast_c.alog"), "--as", "live"});
    EXPECT_EQ(fahrenheit["sourceUnit"], "F");
    EXPECT_EQ(event_times(fahrenheit), event_times(celsius));
    // Converting from °F leaves small rounding errors, hence the 1e-3 tolerance.
    EXPECT_NEAR(fahrenheit["chargeTemp"].get<double>(), 200, 1e-3);
    EXPECT_NEAR(fahrenheit["firstCrackTemp"].get<double>(), 195, 1e-3);
}

TEST(CliAnalyze, SettingsAreMergedOverTheDefaults)
{
    test::TempDir dir;
    const auto write = [&](const std::string &name, const std::string &text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    // Only the nested keys given here override the defaults. First crack moves from 195 °C to 200
    // °C.
    const auto later_crack = write("fc.json", R"({"events": {"fcTemp": 200, "autoDetect": {"sc": true}}})");
    Json out = analyze_json({log_path("no_charge.alog"), "--as", "live", "--settings", later_crack});
    // 200 °C is crossed 46.2 s after the default 195 °C.
    EXPECT_EQ(out["firstCrackTime"], 556.0);

    const auto no_charge = write("charge.json", R"({"events": {"autoDetect": {"charge": false}}, "general": {}})");
    out = analyze_json({log_path("roast_c.alog"), "--as", "live", "--settings", no_charge});
    // With charge detection off there is no reset, so all 711 points are kept, and there is no
    // charge to measure roasting time or phases from.
    EXPECT_EQ(out["chargeResets"], 0);
    EXPECT_EQ(out["points"], 711);
    EXPECT_TRUE(out["chargeTemp"].is_null());
    EXPECT_TRUE(out["roastingTime"].is_null());
    EXPECT_TRUE(out["phases"].empty());

    const auto bad = write("bad.json", R"({"general": {"rorPeriod": 20}})");
    auto result = analyze({log_path("roast_c.alog"), "--settings", bad});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "");
    // A setting of the wrong type is a usage failure: exit 1, nothing on standard output, and the
    // key named on stderr.
    EXPECT_NE(result.err.find("`rorPeriod` must be a string"), std::string::npos) << result.err;

    result = analyze({log_path("roast_c.alog"), "--settings", write("broken.json", "{")});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("Failed to parse settings file"), std::string::npos) << result.err;
}

TEST(CliAnalyze, SeriesGivesTheGaugeRorOfEveryRecordedPoint)
{
    const Json out = analyze_json({log_path("roast_c.alog"), "--series"});
    ASSERT_TRUE(out.contains("series"));
    // The series is added after every summary key.
    EXPECT_EQ(std::prev(out.end()).key(), "series");
    const auto &series = out["series"];
    ASSERT_EQ(series.size(), out["points"].get<std::size_t>());
    // The first point is 30 s before charge on the replay timeline, and it has no earlier point to
    // give a rate of rise.
    EXPECT_EQ(series[0].dump(), R"({"time":-30.0,"bt":199.0,"et":220.0,"btRor":null,"etRor":null})");
    // Between dry end and first crack BT rises 35 °C in 180 s.
    EXPECT_NEAR(series[30 + 420]["btRor"].get<double>(), 35.0 / 3, 1e-3);

    const Json live = analyze_json({log_path("roast_c.alog"), "--as", "live", "--series"});
    EXPECT_EQ(live["series"].size(), 680u);
    EXPECT_EQ(live["series"][0]["time"], 0.0);
}

TEST(CliAnalyze, BadFilesAndUsage)
{
    test::TempDir dir;
    // Empty but well-formed arrays import without error and give zero points.
    std::ofstream(dir / "empty.alog") << "{'timex': [], 'temp1': [], 'temp2': []}";
    std::ofstream(dir / "broken.alog") << "{'timex': [1, 2], 'temp1': [1]";
    for (const auto &file : {dir / "missing.alog", dir / "broken.alog"}) {
        const auto result = analyze({file.string()});
        EXPECT_EQ(result.exit_status, 1) << file;
        EXPECT_EQ(result.out, "");
        // The message must open stderr or open a later line of it.
        EXPECT_EQ(result.err.rfind("Import error: ", 0) == 0 || result.err.find("\nImport error: ") != std::string::npos,
                  true)
            << result.err;
    }
    const auto empty = analyze({(dir / "empty.alog").string()});
    EXPECT_EQ(empty.exit_status, 0) << empty.err;
    EXPECT_EQ(Json::parse(empty.out)["points"], 0);

    // An unknown --as value, and --series on a subcommand that does not take it, are usage errors
    // with status 2.
    EXPECT_EQ(analyze({log_path("roast_c.alog"), "--as", "both"}).exit_status, 2);
    EXPECT_EQ(test::run_process({QUELVANE_CLI_PATH, "list", "--series"}).exit_status, 2);
    const auto help = test::run_process({QUELVANE_CLI_PATH, "--help"});
    EXPECT_NE(help.out.find("analyze FILE [--as live|replay] [--settings JSON-FILE] [--series]"), std::string::npos);
}

TEST(CliAnalyze, LeavesTheDataDirectoryAlone)
{
    test::TempDir home;
    // HOME and the XDG directories all point into an empty temporary directory, so any file the
    // CLI creates would show up there.
    const auto result = test::run_process({"/usr/bin/env", "HOME=" + home.path().string(),
                                           "XDG_DATA_HOME=" + (home / "data").string(),
                                           "XDG_CONFIG_HOME=" + (home / "config").string(), QUELVANE_CLI_PATH,
                                           "analyze", log_path("roast_c.alog")});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

}  // namespace
}  // namespace quelvane
