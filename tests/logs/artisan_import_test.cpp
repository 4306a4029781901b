/*
 * Tests the .alog importer, which reads a log written as a Python dict literal, from a plain file
 * or the first log inside a ZIP archive, tolerating byte order marks and invalid UTF-8, and
 * returns curve points, control events, marked times with their temperatures, the turning point
 * and the roast phases. LogFile writes files into a temporary directory and builds ZIP archives by
 * running python3's zipfile module. The cases trace how timeindex picks CHARGE, dry end, first
 * crack and DROP, how times shift so CHARGE is 0, how °F logs become °C, how the turning point
 * stays between CHARGE and DROP, and how each failure is reported.
 */
#include "lib/log.h"
#include "logs/artisan_channels.h"
#include "logs/artisan_import.h"

#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace quelvane {
namespace {

// Logs as Artisan writes them: the repr of a Python dict on one line.

// Preheat before CHARGE (index 2), a missing BT reading (index 6), an ET of -1 (index 7), and a
// cooling tail after DROP (index 10) whose BT is the lowest of the whole log.
constexpr const char *roast_log =
    "{'recording_version': '3', 'title': \"Maria's \\\\uc6d0\\\\ub450\", 'roastertype': 'Probat \\\\u00e9', "
    "'weight': [1200.0, 1020.0, 'g'], 'samplinginterval': 10.0, "
    "'timex': [0.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 100.0, 110.0], "
    "'temp1': [210.0, 212.0, 215.0, 190.0, 185.0, 190.0, 200.0, -1.0, 220.0, 225.0, 230.0, 100.0], "
    "'temp2': [180.0, 185.0, 200.0, 120.0, 95.0, 110.0, -1.0, 150.0, 180.0, 196.0, 205.0, 60.0], "
    "'timeindex': [2, 7, 9, 0, 0, 0, 10, 0], "
    "'specialevents': [3, 5, 20, 9, 8, 'y'], 'specialeventstype': [3, 1, 0, 4, 'x', 2], "
    "'specialeventsvalue': [1.75, 0.95, 5.0, 3.0, 2.0, 1.0], 'computed': {'TP_time': None, 'ok': True}}";

// Creates every file inside its own temporary directory, so each test works apart from the others.
struct LogFile
{
    test::TempDir dir;

    std::filesystem::path write(const std::string &name, const std::string &content)
    {
        const auto path = dir / name;
        // Binary mode keeps bytes such as byte order marks and invalid UTF-8 exactly as given.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Builds a ZIP archive with Python's zipfile: entries are (name, content) pairs.
    std::filesystem::path zip(const std::string &name, const std::vector<std::pair<std::string, std::string>> &entries)
    {
        std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // Each entry's content goes to its own file first and is then added under its archive
            // name, which may include directories.
            const auto source = write("entry" + std::to_string(k), entries[k].second);
            script += "z.write('" + source.string() + "', '" + entries[k].first + "')\n";
        }
        script += "z.close()\n";
        const auto path = dir / name;
        // A nonzero exit fails the test with python's stderr, but the path is still returned.
        const auto result = test::run_process({"/usr/bin/python3", "-c", script, path.string()});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return path;
    }
};

std::map<std::string, double> channels_of(const ArtisanCurvePoint &point)
{
    // Copies the channel pairs into a map so comparisons ignore their order.
    return {point.extra_channels.begin(), point.extra_channels.end()};
}

TEST(ArtisanImport, ReadsCurveMarksAndDerivedValues)
{
    LogFile files;
    // timeindex marks CHARGE at index 2 (20 s), dry end at 7 (70 s), first crack at 9 (90 s) and
    // DROP at 10 (100 s).
    const auto imported = import_artisan_file(files.write("roast.alog", roast_log));
    ASSERT_TRUE(imported.ok()) << imported.error().display();
    const auto &log = imported.value();

    EXPECT_EQ(log.name, "Maria's 원두");
    EXPECT_EQ(log.roaster_name, "Probat é");
    // weight is the first element of the list and weight_unit its third.
    EXPECT_EQ(log.weight, 1200.0);
    EXPECT_EQ(log.weight_unit, "g");
    EXPECT_EQ(log.sampling_interval, 10.0);

    // Index 6 is dropped (BT -1); the rest is shifted so that CHARGE is 0; ET -1 becomes 0.
    ASSERT_EQ(log.curve_points.size(), 11u);
    std::vector<double> times;
    for (const auto &point : log.curve_points)
        times.push_back(point.timestamp);
    // Each time is timex minus CHARGE's 20 s: index 0 gives -20, index 7 gives 50; 40 s is missing
    // with its dropped sample.
    EXPECT_EQ(times, (std::vector<double>{-20, -10, 0, 10, 20, 30, 50, 60, 70, 80, 90}));
    // Index 6 of the points is index 7 of the log, BT 150, with its ET -1 written as 0.
    EXPECT_EQ(log.curve_points[6].bt, 150.0);
    EXPECT_EQ(log.curve_points[6].et, 0.0);

    // CHARGE values come from index 2: BT 200 and ET 215.
    EXPECT_EQ(log.charge_bt, 200.0);
    EXPECT_EQ(log.charge_et, 215.0);
    EXPECT_EQ(log.dry_end_time, 50.0);
    EXPECT_EQ(log.dry_end_bt, 150.0);
    EXPECT_EQ(log.first_crack_time, 70.0);
    EXPECT_EQ(log.fc_bt, 196.0);
    EXPECT_EQ(log.drop_time, 80.0);
    EXPECT_EQ(log.drop_bt, 205.0);
    // The total runs from CHARGE to DROP: 100 - 20 = 80 s.
    EXPECT_EQ(log.total_roast_time, 80.0);
    // The cooling tail (BT 60 at 90 s) is no turning point: the lowest BT between CHARGE and DROP is.
    EXPECT_EQ(log.tp_bt, 95.0);
    EXPECT_EQ(log.turning_point_time, 20.0);

    ASSERT_TRUE(log.phases.has_value());
    // Drying runs from CHARGE to dry end, 50 s, which is 50 / 80 = 62.5 %; its rise is 150 - 200 =
    // -50.
    EXPECT_DOUBLE_EQ(log.phases->drying_time, 50);
    EXPECT_DOUBLE_EQ(log.phases->drying_pct, 62.5);
    EXPECT_DOUBLE_EQ(log.phases->drying_temp_rise, -50);
    // Maillard runs from dry end to first crack: 70 - 50 = 20 s, 25 %, rise 196 - 150 = 46.
    EXPECT_DOUBLE_EQ(log.phases->maillard_time, 20);
    EXPECT_DOUBLE_EQ(log.phases->maillard_pct, 25);
    EXPECT_DOUBLE_EQ(log.phases->maillard_temp_rise, 46);
    // Development runs from first crack to DROP: 80 - 70 = 10 s, 12.5 %, rise 205 - 196 = 9.
    EXPECT_DOUBLE_EQ(log.phases->development_time, 10);
    EXPECT_DOUBLE_EQ(log.phases->development_pct, 12.5);
    EXPECT_DOUBLE_EQ(log.phases->development_temp_rise, 9);

    // Values are (v - 1) * 10 rounded half away from zero: 1.75 -> 8, 0.95 -> -1, 1.0 -> 0. Index 20
    // lies outside the log, types 4 and 'x' (99) are no control types, index 'y' counts as 0.
    ASSERT_EQ(log.control_events.size(), 3u);
    EXPECT_EQ(log.control_events[0].event_type, "power");
    // The event at index 3 lies at 30 - 20 = 10 s; events take the shifted times of the curve.
    EXPECT_EQ(log.control_events[0].timestamp, 10.0);
    EXPECT_EQ(log.control_events[0].value, 8.0);
    EXPECT_EQ(log.control_events[1].event_type, "drum");
    EXPECT_EQ(log.control_events[1].timestamp, 30.0);
    EXPECT_EQ(log.control_events[1].value, -1.0);
    EXPECT_EQ(log.control_events[2].event_type, "air_set");
    // The index 'y' counts as 0, so the event falls in the preheat at -20 s and keeps its negative
    // time.
    EXPECT_EQ(log.control_events[2].timestamp, -20.0);
    EXPECT_EQ(log.control_events[2].value, 0.0);
}

TEST(ArtisanImport, ResponseJsonKeepsItsKeysInOrder)
{
    LogFile files;
    const auto imported = import_artisan_file(files.write("roast.alog", roast_log));
    ASSERT_TRUE(imported.ok());
    const Json json = imported.value();
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    // The keys follow the response's own order, not alphabetical order.
    EXPECT_EQ(keys, (std::vector<std::string>{"success", "name", "curve_points", "point_count", "first_crack_time",
                                              "drop_time", "turning_point_time", "dry_end_time", "charge_bt",
                                              "charge_et", "tp_bt", "dry_end_bt", "fc_bt", "drop_bt", "phases",
                                              "control_events", "total_roast_time", "weight", "weight_unit", "roaster_name",
                                              "sampling_interval", "source_unit"}));
    EXPECT_EQ(json["source_unit"], "C");
    EXPECT_EQ(json["point_count"], 11);
    // Times and temperatures are written as doubles with a decimal point, and a point without
    // channels has an empty object.
    EXPECT_EQ(json["curve_points"][0].dump(), R"({"timestamp":-20.0,"bt":180.0,"et":210.0,"extra_channels":{}})");
    // Control events use the camel-case key eventType.
    EXPECT_EQ(json["control_events"][0].dump(), R"({"timestamp":10.0,"eventType":"power","value":8.0})");
}

// The same roast as `roast_log` with two extra devices, its BT and ET written in `unit`.
std::string roast_log_in(char unit)
{
    const std::vector<double> et = {210, 212, 215, 190, 185, 190, 200, -1, 220, 225, 230, 100};
    const std::vector<double> bt = {180, 185, 200, 120, 95, 110, -1, 150, 180, 196, 205, 60};
    const auto list = [unit](const std::vector<double> &celsius) {
        std::string text = "[";
        for (const double c : celsius)
            text += (text.size() > 1 ? ", " : "") + std::to_string(unit == 'F' && c != -1 ? c * 9 / 5 + 32 : c);
        return text + "]";
    };
    // Adds one control event, a device named 'Burner %' and an own channel 'exhaust', so the unit
    // test can check that none of them is converted.
    return std::string("{'mode': '") + unit + "', 'timex': [0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110], "
        + "'temp1': " + list(et) + ", 'temp2': " + list(bt) + ", 'timeindex': [2, 7, 9, 0, 0, 0, 10, 0], "
        + "'specialevents': [3], 'specialeventstype': [3], 'specialeventsvalue': [1.75], "
        + "'extraname1': ['Burner %'], 'extratemp1': [[40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51]], "
        + "'quelvane_channels': {'exhaust': [300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311]}}";
}

TEST(ArtisanImport, ResponseWrittenAsTextIsItsJsonForm)
{
    // With no points and every optional member absent, plus a name holding an invalid byte and
    // quotes, both text forms must replace and escape alike.
    ImportArtisanResponse bare;  // every optional member absent, no points
    bare.name = std::string("Bad \xFF byte \"quoted\"");
    ImportArtisanResponse full = import_artisan_text(roast_log_in('C'), "full.alog").value();
    full.weight_unit = "g";
    full.roaster_name = "Probat";
    // Adds a channel key that needs escaping and a negative value, so the writer's handling of
    // keys is compared as well.
    full.curve_points[1].extra_channels.emplace_back("odd \"key\"\n", -0.5);
    ASSERT_TRUE(full.phases.has_value());
    for (const auto *response : {&bare, &full}) {
        JsonWriter writer;
        write_json(writer, *response);
        // The JSON form is dumped with invalid UTF-8 replaced, the same form the writer produces.
        EXPECT_EQ(writer.text(), Json(*response).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

TEST(ArtisanImport, FahrenheitLogImportsAsItsCelsiusTwin)
{
    const auto celsius = import_artisan_text(roast_log_in('C'), "c.alog");
    const auto fahrenheit = import_artisan_text(roast_log_in('F'), "f.alog");
    ASSERT_TRUE(celsius.ok() && fahrenheit.ok());
    EXPECT_EQ(celsius->source_unit, "C");
    EXPECT_EQ(fahrenheit->source_unit, "F");

    // Temperatures and the BT rises of the phases come out in °C; times, control values and the
    // extra channels (units unknown) are untouched. BT -1 and ET -1 still mean a missing reading.
    const auto near = [](const std::optional<double> &a, const std::optional<double> &b, const char *what) {
        ASSERT_EQ(a.has_value(), b.has_value()) << what;
        if (a) {
            EXPECT_NEAR(*a, *b, 1e-9) << what;
        }
    };
    ASSERT_EQ(fahrenheit->curve_points.size(), celsius->curve_points.size());
    for (std::size_t i = 0; i < celsius->curve_points.size(); ++i) {
        const auto &c = celsius->curve_points[i];
        const auto &f = fahrenheit->curve_points[i];
        EXPECT_EQ(f.timestamp, c.timestamp);
        EXPECT_NEAR(f.bt, c.bt, 1e-9) << "sample " << i;
        EXPECT_NEAR(f.et, c.et, 1e-9) << "sample " << i;
        EXPECT_EQ(channels_of(f), channels_of(c)) << "sample " << i;
    }
    // ET -1 at log index 7 still counts as missing and becomes 0, rather than being converted to
    // about -18.3 °C.
    EXPECT_EQ(fahrenheit->curve_points[6].et, 0.0);
    // Extra channels keep their raw values: 'Burner %' maps to burner_set and stays 40 in both
    // logs.
    EXPECT_EQ(channels_of(fahrenheit->curve_points[0]), (std::map<std::string, double>{{"exhaust", 300}, {"burner_set", 40}}));
    near(fahrenheit->charge_bt, celsius->charge_bt, "charge_bt");
    near(fahrenheit->charge_et, celsius->charge_et, "charge_et");
    near(fahrenheit->tp_bt, celsius->tp_bt, "tp_bt");
    near(fahrenheit->dry_end_bt, celsius->dry_end_bt, "dry_end_bt");
    near(fahrenheit->fc_bt, celsius->fc_bt, "fc_bt");
    near(fahrenheit->drop_bt, celsius->drop_bt, "drop_bt");
    EXPECT_EQ(fahrenheit->turning_point_time, celsius->turning_point_time);
    EXPECT_EQ(fahrenheit->total_roast_time, celsius->total_roast_time);
    ASSERT_TRUE(fahrenheit->phases && celsius->phases);
    // The rises are computed from converted BTs, so they match the Celsius log: -50, 46 and 9.
    EXPECT_NEAR(fahrenheit->phases->drying_temp_rise, -50, 1e-9);
    EXPECT_NEAR(fahrenheit->phases->maillard_temp_rise, 46, 1e-9);
    EXPECT_NEAR(fahrenheit->phases->development_temp_rise, 9, 1e-9);
    EXPECT_EQ(fahrenheit->phases->drying_pct, celsius->phases->drying_pct);
    ASSERT_EQ(fahrenheit->control_events.size(), 1u);
    // Control values are no temperatures: 1.75 still gives 8.
    EXPECT_EQ(fahrenheit->control_events[0].value, 8.0);

    const Json json = fahrenheit.value();
    EXPECT_EQ(json["source_unit"], "F");
    // The log's charge BT of 392 °F appears as 200 °C in the JSON.
    EXPECT_NEAR(json["charge_bt"].get<double>(), 200, 1e-9);
}

TEST(ArtisanImport, OnlyModeFConverts)
{
    // A missing mode, 'C', lower-case 'f' and None all leave BT 392 as it stands; only an
    // upper-case 'F' converts.
    const char *modes[] = {"", "'mode': 'C', ", "'mode': 'f', ", "'mode': None, "};
    for (const char *mode : modes) {
        const auto imported = import_artisan_text(
            std::string("{") + mode + "'timex': [0], 'temp1': [400], 'temp2': [392]}", "log.alog");
        ASSERT_TRUE(imported.ok()) << mode;
        EXPECT_EQ(imported->source_unit, "C") << mode;
        EXPECT_EQ(imported->curve_points.at(0).bt, 392.0) << mode;
    }
    // Below freezing is no bean temperature: 20 °F is -6.7 °C, dropped like a missing reading.
    const auto cold = import_artisan_text("{'mode': 'F', 'timex': [0, 1], 'temp1': [20, 400], 'temp2': [20, 392]}", "");
    ASSERT_TRUE(cold.ok());
    ASSERT_EQ(cold->curve_points.size(), 1u);
    // The remaining sample has BT 392 °F, which is 200 °C, and ET 400 °F, which is (400 - 32) * 5
    // / 9 ≈ 204.444 °C.
    EXPECT_EQ(cold->curve_points[0].bt, 200.0);
    EXPECT_NEAR(cold->curve_points[0].et, 204.444444444, 1e-6);
}

TEST(ArtisanImport, DescribesTheLogThroughTheBackEndLog)
{
    std::vector<std::pair<LogLevel, std::string>> lines;
    const LogLevel threshold = Log::threshold();
    Log::set_threshold(LogLevel::Debug);
    // Sink and threshold are restored right after the import and before any assertion, so an early
    // return from ASSERT cannot leave the capturing sink installed.
    Log::Sink previous = Log::set_sink([&](LogLevel level, std::string_view line) { lines.emplace_back(level, line); });
    const auto imported = import_artisan_text(
        "{'mode': 'F', 'timex': [0], 'temp1': [400], 'temp2': [392], 'extraname1': ['Exhaust'], 'extratemp1': [[1]]}",
        "log.alog");
    Log::set_sink(std::move(previous));
    Log::set_threshold(threshold);

    ASSERT_TRUE(imported.ok());
    ASSERT_FALSE(lines.empty());
    for (const auto &[level, line] : lines)
        EXPECT_TRUE(line.starts_with("[alog] ") && line.find('\n') == std::string::npos) << line;
    EXPECT_EQ(lines.back(), std::make_pair(LogLevel::Info, std::string("[alog] 1 points, 0 control events, BT and ET "
                                                                       "converted from °F to °C")));
    // The 'Exhaust' device has no channel key and is reported at Debug as skipped.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto &entry) {
        return entry.first == LogLevel::Debug && entry.second == "[alog] extratemp1[0] 'Exhaust' ->  SKIPPED";
    }));
}

TEST(ArtisanImport, TurningPointStaysInsideTheRoast)
{
    struct Case
    {
        const char *what;
        const char *timeindex;
        std::optional<double> tp_bt;
        std::optional<double> tp_time;
    };
    // BT: preheat 90 (lower than the roast's turning point), CHARGE 200 at index 1, dip to 120 at 20 s,
    // DROP 210 at index 4, cooling 50 at index 5.
    const Case cases[] = {
        {"preheat below the turning point", "[1, 0, 0, 0, 0, 0, 4, 0]", 120.0, 10.0},
        {"no DROP: up to the end of the log", "[1, 0, 0, 0, 0, 0, 0, 0]", 50.0, 40.0},
        {"no CHARGE: the whole log counts", "[-1, 0, 0, 0, 0, 0, 4, 0]", 50.0, 50.0},
    };
    for (const auto &c : cases) {
        // With CHARGE at 10 s the times shift by -10: in the first case the dip to 120 at 20 s
        // shows at 10 s, and with no DROP the cooling 50 at 50 s shows at 40 s.
        const std::string text = std::string("{'timex': [0, 10, 20, 30, 40, 50], 'temp1': [1, 1, 1, 1, 1, 1], ")
            + "'temp2': [90, 200, 120, 150, 210, 50], 'timeindex': " + c.timeindex + "}";
        const auto imported = import_artisan_text(text, "log.alog");
        ASSERT_TRUE(imported.ok()) << c.what;
        EXPECT_EQ(imported->tp_bt, c.tp_bt) << c.what;
        EXPECT_EQ(imported->turning_point_time, c.tp_time) << c.what;
    }
}

TEST(ArtisanImport, WithoutChargeTimesStayAbsolute)
{
    // Lowest BT at 5 s; FC at index 2 (20 s); no CHARGE, so no charge values, total or phases.
    const auto imported = import_artisan_text(
        "{'timex': [5, 10, 20], 'temp1': [1, 2, 3], 'temp2': [100, 150, 190], 'timeindex': [-1, 1, 2, 0, 0, 0, 2, 0]}",
        "/logs/Morning Roast.alog");
    ASSERT_TRUE(imported.ok());
    // Without a title, the name is the stem of the file name.
    EXPECT_EQ(imported->name, "Morning Roast");
    EXPECT_EQ(imported->curve_points.front().timestamp, 5.0);
    EXPECT_FALSE(imported->charge_bt.has_value());
    EXPECT_FALSE(imported->total_roast_time.has_value());
    EXPECT_FALSE(imported->phases.has_value());
    EXPECT_EQ(imported->first_crack_time, 20.0);
    EXPECT_EQ(imported->dry_end_time, 10.0);
    EXPECT_EQ(imported->tp_bt, 100.0);
    // Without CHARGE nothing shifts, and the lowest BT in the whole log, 100 at 5 s, is the
    // turning point.
    EXPECT_EQ(imported->turning_point_time, 5.0);
}

TEST(ArtisanImport, TurningPointBeforeTheTimeOriginHasNoTime)
{
    const auto imported = import_artisan_text("{'timex': [-10, 0, 10], 'temp1': [1, 1, 1], 'temp2': [80, 150, 190]}", "log.alog");
    ASSERT_TRUE(imported.ok());
    // The lowest BT, 80, lies at -10 s, before time 0, so its BT is kept while its time is left
    // absent.
    EXPECT_EQ(imported->tp_bt, 80.0);
    EXPECT_FALSE(imported->turning_point_time.has_value());
}

TEST(ArtisanImport, ExtraChannelsFromOwnChannelsAndDevices)
{
    // Own channels win over devices of the same key; "burner_set" keeps 0, other own channels do not.
    // Device 1 runs on its own, shorter time axis (extratimex[1]) and is resampled: absent before its
    // first sample, then its last value not later than each main time.
    const std::string text =
        "{'timex': [0, 1, 2, 3, 4, 5], 'temp1': [200, 200, 200, 200, 200, 200], 'temp2': [100, 101, 102, 103, 104, 105], "
        "'quelvane_channels': {'zeta': [1, 2, 3, 4, 5, 6], 'drum': [0, 60, 61, 0, 62], 'burner_set': [0, 40, 'x', 50], "
        "'note': 'ignored'}, "
        "'etypes': ['Air', 'Drum', 'Damper', '버너', '--'], "
        "'extratimex': [[0, 1, 2, 3, 4, 5], [1.5, 3.5]], "
        "'extraname1': ['{3} %', 'Airflow %', 'Exhaust'], "
        "'extratemp1': [[10, 20, 30, 40, 50, 60], [5, -1, 7, 8, 9, 10], [1, 1, 1, 1, 1, 1]], "
        "'extraname2': ['드럼 RPM', 'Pressure'], "
        "'extratemp2': [[70, 71, 72, 73, 74, 75], [3, 4]]}";
    // The own channel 'note' is no list and is ignored; the 'x' in burner_set counts as 0, which
    // burner_set keeps.
    const auto imported = import_artisan_text(text, "log.alog");
    ASSERT_TRUE(imported.ok()) << imported.error().display();
    using Channels = std::map<std::string, double>;
    // Own drum 0 at samples 0 and 3 is dropped, so the device's 70 and 73 show, and from sample 4
    // on burner_set comes from the '{3} %' device, 50 and 60. On axis [1.5, 3.5] samples 2 and 3
    // take index 0 (damper_per 5, damper_set 3) and samples 4 and 5 take index 1, where damper_per
    // -1 is dropped and damper_set is 4.
    const std::vector<Channels> expected = {
        {{"burner_set", 0}, {"zeta", 1}, {"drum", 70}},
        {{"burner_set", 40}, {"drum", 60}, {"zeta", 2}},
        {{"burner_set", 0}, {"drum", 61}, {"zeta", 3}, {"damper_per", 5}, {"damper_set", 3}},
        {{"burner_set", 50}, {"zeta", 4}, {"damper_per", 5}, {"drum", 73}, {"damper_set", 3}},
        {{"drum", 62}, {"zeta", 5}, {"burner_set", 50}, {"damper_set", 4}},
        {{"zeta", 6}, {"burner_set", 60}, {"drum", 75}, {"damper_set", 4}},
    };
    ASSERT_EQ(imported->curve_points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(channels_of(imported->curve_points[i]), expected[i]) << "sample " << i;
}

TEST(ArtisanImport, DeviceNamesMapToChannelKeys)
{
    struct Case
    {
        const char *resolved;
        const char *raw;
        std::optional<std::string_view> key;
    };
    // Each case pairs a resolved name with a raw one, and either can supply the key: resolved
    // 'Gas' with raw 'Burner' gives burner_set, while 'Exhaust' gives no key at all.
    const Case cases[] = {
        {"버너 %", "{3} %", "burner_set"}, {"버너", "{3}", "burner"},   {"드럼 속도", "x", "drum"},
        {"댐퍼", "x", "air_set"},          {"공기 Pa", "공기 Pa", "damper_set"}, {"공기 %", "x", "damper_per"},
        {"공기", "x", "damper"},           {"Power", "Power", "burner_set"}, {"Gas", "Burner", "burner_set"},
        {"Airflow", "AIRFLOW", "damper_per"}, {"Drum", "Drum RPM", "drum"}, {"P", "Pressure", "damper_set"},
        {"D", "Damper", "damper_set"},     {"Exhaust", "Exhaust", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(device_channel_key(c.resolved, c.raw), c.key) << c.resolved << " / " << c.raw;
}

TEST(ArtisanImport, ReadsZipArchivesByteOrderMarksAndInvalidUtf8)
{
    LogFile files;
    // The log sits in a subdirectory with an upper-case extension next to a text file, and it is
    // still found and read.
    const auto zipped = files.zip("roast.zip", {{"README.txt", "not a log"}, {"logs/ROAST.ALOG", roast_log}});
    const auto from_zip = import_artisan_file(zipped);
    ASSERT_TRUE(from_zip.ok()) << from_zip.error().display();
    EXPECT_EQ(from_zip->curve_points.size(), 11u);

    // Two byte order marks in a row are both skipped before parsing.
    const auto with_bom = import_artisan_file(files.write("bom.alog", "\xEF\xBB\xBF\xEF\xBB\xBF" + std::string(roast_log)));
    ASSERT_TRUE(with_bom.ok()) << with_bom.error().display();
    EXPECT_EQ(with_bom->name, "Maria's 원두");

    const auto invalid = import_artisan_file(
        files.write("latin1.alog", "{'title': 'Caf\xE9 \xF0\x9F', 'timex': [0], 'temp1': [1], 'temp2': [2]}"));
    ASSERT_TRUE(invalid.ok()) << invalid.error().display();
    // Each invalid UTF-8 sequence in the title becomes one replacement character, as the expected
    // name shows.
    EXPECT_EQ(invalid->name, "Caf\uFFFD \uFFFD");
}

TEST(ArtisanImport, ReportsEveryFailure)
{
    LogFile files;
    const auto corrupted = [&] {
        // A stored entry with one byte of its data changed: only the checksum can tell.
        const auto path = files.dir / "crc.zip";
        const std::string script = "import sys, zipfile\n"
                                   "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                                   "z.writestr('a.alog', \"{'timex': [0], 'temp1': [1], 'temp2': [2]}\")\n"
                                   "z.close()\n"
                                   "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                   "i = b.index(b'timex')\n"
                                   "b[i] = ord('T')\n"
                                   "open(sys.argv[1], 'wb').write(b)\n";
        // The archive stays structurally intact; only the changed data byte breaks the checksum.
        EXPECT_EQ(test::run_process({"/usr/bin/python3", "-c", script, path.string()}).exit_status, 0);
        return path;
    }();
    const auto unknown_method = [&] {
        // An entry compressed by a method no reader knows (80), in both of its headers.
        const auto path = files.dir / "method.zip";
        const std::string script = "import sys, zipfile, struct\n"
                                   "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                                   "z.writestr('a.alog', 'x')\n"
                                   "z.close()\n"
                                   "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                   "struct.pack_into('<H', b, 8, 80)\n"
                                   "struct.pack_into('<H', b, b.index(b'PK\\x01\\x02') + 10, 80)\n"
                                   "open(sys.argv[1], 'wb').write(b)\n";
        EXPECT_EQ(test::run_process({"/usr/bin/python3", "-c", script, path.string()}).exit_status, 0);
        return path;
    }();
    struct Case
    {
        std::filesystem::path path;
        std::string message;
    };
    // Messages are compared as prefixes, so the JSON parse error matches whatever detail the
    // parser appends; a list or a non-array timex both count as a missing timex.
    const Case cases[] = {
        {files.dir / "missing.alog", "Cannot read file " + (files.dir / "missing.alog").string() + ": No such file or directory"},
        {files.zip("empty.zip", {}), "Failed to read .alog: No .alog or .json file found inside ZIP archive"},
        {files.zip("notes.zip", {{"notes.txt", "x"}}), "Failed to read .alog: No .alog or .json file found inside ZIP archive"},
        {files.write("bad.zip", "PK garbage"), "Failed to read .alog: Invalid ZIP archive: Not a zip archive"},
        {corrupted, "Failed to read .alog: Cannot decompress ZIP entry: CRC error"},
        {unknown_method, "Failed to read .alog: Cannot read ZIP entry: Compression method not supported"},
        {files.write("a.alog", "{'timex': [0], 'temp1': [1]"), "JSON parse error: "},
        {files.write("b.alog", "[1, 2]"), "Missing 'timex' array in Artisan file"},
        {files.write("c.alog", "{'timex': 5}"), "Missing 'timex' array in Artisan file"},
        {files.write("d.alog", "{'timex': [0]}"), "Missing 'temp1' (ET) array in Artisan file"},
        {files.write("e.alog", "{'timex': [0], 'temp1': [0]}"), "Missing 'temp2' (BT) array in Artisan file"},
        {files.write("f.alog", "{'timex': [0], 'temp1': [0], 'temp2': [0, 1]}"), "Artisan file arrays have mismatched lengths"},
    };
    for (const auto &c : cases) {
        const auto result = import_artisan_file(c.path);
        ASSERT_FALSE(result.ok()) << c.path;
        // Every failure is of the Import kind, including the unreadable file.
        EXPECT_EQ(result.error().kind(), ErrorKind::Import);
        EXPECT_TRUE(result.error().message().starts_with(c.message)) << result.error().message();
    }
}

}  // namespace
}  // namespace quelvane
