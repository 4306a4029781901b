/*
 * Tests the export_roast_alog command. It takes a save-flow request of live samples, saved roast
 * events, control events, batch data and roaster data, and writes an .alog file under a generated,
 * timestamped name in the given directory. roast_request builds one such request and sample
 * serializes a RoastDataEvent. The results are read back with import_artisan_file and, as raw
 * values, with python_repr_to_json.
 */
#include "logs/roast_log_export.h"

#include "backend/backend.h"
#include "logs/artisan_import.h"
#include "logs/python_literal.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace quelvane {
namespace {

// Serializes one reading with power fixed at 70. When extra is given, it travels in a single
// DbBlock under the key inlet, which the export must keep as an extra channel.
Json sample(double t, double bt, double et, std::optional<double> extra = std::nullopt)
{
    RoastDataEvent event;
    event.session_id = "live";
    event.timestamp = t;
    event.bt = bt;
    event.et = et;
    event.power = 70;
    if (extra) {
        DbBlock block;
        block.set("inlet", *extra);
        event.db_blocks = std::vector<DbBlock>{block};
    }
    Json json;
    to_json(json, event);
    return json;
}

// What the save flow sends after a saved roast: ten minutes of points, the saved events (the drop
// included) and one burner change.
Json roast_request(const std::filesystem::path &dir)
{
    // One point every 30 s from 0 to 600 inclusive gives 21 samples.
    Json points = Json::array();
    for (int t = 0; t <= 600; t += 30)
        points.push_back(sample(t, 100 + t * 0.15, 200 + t * 0.05, 250.0 + t));
    return Json{{"directory", dir.string()},
                {"points", points},
                {"events", Json::array({Json{{"type", "charge"}, {"time", 0}, {"bt", 100}, {"et", 200}, {"auto", false}},
                                        Json{{"type", "fc_start"}, {"time", 480}, {"bt", 172}, {"et", 224}, {"auto", true}},
                                        Json{{"type", "drop"}, {"time", 600}, {"bt", 190}, {"et", 230}, {"auto", false}}})},
                {"controlEvents", Json::array({Json::array({120, 3, 65})})},
                {"batch", {{"id", "a1b2-c3"}, {"startTime", "2025-12-15T09:30:00Z"}, {"notes", "Kenya"},
                           {"chargeWeight", 453.59237}, {"dropWeight", 362.873896}}},
                {"roaster", {{"manufacturer", "Acme Co."}, {"model", "R-5/2"}, {"capacity", 5}}},
                {"weightUnit", "lb"}};
}

std::string read_text(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ExportRoastAlog, TwoRoastsOnOneRoasterGetTwoFilesThatImportWithTheirEvents)
{
    test::TempDir dir;
    Backend backend;
    std::vector<std::filesystem::path> written;
    for (int i = 0; i < 2; ++i) {
        // The same request exported twice must not overwrite; the second name gains _2.
        const auto exported = backend.commands().call("export_roast_alog", {{"request", roast_request(dir.path())}}).get();
        ASSERT_TRUE(exported.ok()) << exported.error().text;
        written.emplace_back(exported.value()["path"].get<std::string>());
    }
    ASSERT_NE(written[0], written[1]);
    // Date and time digits, then manufacturer and model with spaces, dots and slashes removed,
    // plus an optional _2 suffix.
    const std::regex name(R"(\d{8}_\d{6}_AcmeCo_R-52(_2)?\.alog)");
    for (const auto &path : written) {
        EXPECT_EQ(path.parent_path(), dir.path());
        EXPECT_TRUE(std::regex_match(path.filename().string(), name)) << path;
        const auto imported = import_artisan_file(path);
        ASSERT_TRUE(imported.ok()) << imported.error().message();
        EXPECT_EQ(imported->curve_points.size(), 21u);
        EXPECT_EQ(imported->first_crack_time, 480);
        EXPECT_EQ(imported->drop_time, 600);
        EXPECT_EQ(imported->roaster_name, "Acme Co. R-5/2");
    }
    const Json log = Json::parse(python_repr_to_json(read_text(written[0])));
    // Weights in the log's unit, and the controller reading beyond the standard channels.
    EXPECT_DOUBLE_EQ(log["weight"][0].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(log["weight"][1].get<double>(), 0.8);
    EXPECT_EQ(log["weight"][2], "Lb");
    EXPECT_EQ(log["quelvane_channels"]["inlet"].size(), 21u);
    // The single control event at 120 s contributes its type 3.
    EXPECT_EQ(log["specialeventstype"], Json::array({3}));
}

TEST(ExportRoastAlog, RefusesARequestWithoutDirectoryOrWithABrokenPoint)
{
    test::TempDir dir;
    Backend backend;
    Json no_dir = roast_request(dir.path());
    no_dir["directory"] = "";
    Json broken = roast_request(dir.path());
    // A point whose bt is a string cannot be read as a sample.
    broken["points"].push_back(Json{{"bt", "hot"}});
    for (const Json &request : {no_dir, broken}) {
        const auto exported = backend.commands().call("export_roast_alog", {{"request", request}}).get();
        EXPECT_FALSE(exported.ok());
    }
    // Neither refused request leaves any file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace quelvane
