/*
 * Tests the .alog export path from end to end. export_alog turns a JSON payload into a
 * Python-literal file that both Python's ast.literal_eval and import_artisan_file read back to the
 * same values. It reports each kind of failure without leaving stray files, and when a write fails
 * partway it keeps the earlier file. curve_csv is checked on its own. A Backend is then driven
 * through its command registry with export_csv, export_alog and import_artisan, where keepExisting
 * picks a numbered sibling name instead of overwriting. The tests need /usr/bin/python3 and POSIX
 * file-size limits.
 */
#include "logs/log_export.h"

#include "backend/backend.h"
#include "logs/artisan_import.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>

namespace quelvane {
namespace {

// Reads the whole file in binary mode so contents compare byte for byte, with no newline
// translation.
std::string read_text(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Sorted file names of one directory, so a test can assert which files exist whatever the order of
// iteration, and that no extra or partial file was left behind.
std::vector<std::string> directory_entries(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The shape of what the roasting screen sends after a roast.
const Json exported_log = {
    {"recording_version", "3"},
    {"title", "Sweet Maria's \"Moka\" 커피 \\ notes"},
    {"roastertype", "Acme R1"},
    {"weight", {1200, 1010, "g"}},
    {"timex", {0.0, 1.0, 2.0, 3.0}},
    {"temp1", {220.0, 210.5, 205.0, 207.0}},
    {"temp2", {200.0, 150.25, 140.0, 145.0}},
    {"timeindex", {0, 0, 2, 0, 0, 0, 3, 0}},
    {"specialevents", {1}},
    {"specialeventstype", {3}},
    {"specialeventsvalue", {6.5}},
    {"specialeventsStrings", {"Q55"}},
    {"computed", {{"TP_idx", 2}, {"AUCbegin", "TP"}, {"flag", true}, {"none", nullptr}}},
    {"quelvane_channels", {{"burner_set", {0, 50, 55, 55}}}},
};

TEST(ExportAlog, WritesALogThatPythonAndOurImportReadBack)
{
    test::TempDir dir;
    // Two missing parent directories, which export_alog has to create before writing.
    const auto path = dir / "new" / "sub" / "roast.alog";
    // The payload arrives as indented JSON text, so the exporter has to parse it rather than copy
    // it through.
    const auto written = export_alog(exported_log.dump(2), path);
    ASSERT_TRUE(written.ok()) << written.error().display();
    EXPECT_EQ(written->path, path.string());
    // The reported size must equal the bytes actually on disk.
    EXPECT_EQ(written->file_size, std::filesystem::file_size(path));
    const Json expected_response = {{"success", true}, {"path", path.string()}, {"file_size", written->file_size}};
    // The result converts to the command response with keys in this order; the dump() texts are
    // compared, so order matters.
    EXPECT_EQ(Json(*written).dump(), expected_response.dump());

    // Python's ast.literal_eval is the reference reader: the file must be a valid Python literal
    // that evaluates to the original value, including the quotes, backslash and non-ASCII text in
    // the title.
    const auto python = test::run_process(
        {"/usr/bin/python3", "-c",
         "import ast, json, sys\nprint(json.dumps(ast.literal_eval(open(sys.argv[1], encoding='utf-8').read())))",
         path.string()});
    ASSERT_EQ(python.exit_status, 0) << python.err;
    EXPECT_EQ(Json::parse(python.out), exported_log);

    // The importer reads the same file: temp2 supplies bt (150.25 at index 1), quelvane_channels
    // become per-point extra channels, and the first crack time 2.0 matches timex[2].
    const auto imported = import_artisan_file(path);
    ASSERT_TRUE(imported.ok()) << imported.error().display();
    EXPECT_EQ(imported->name, "Sweet Maria's \"Moka\" 커피 \\ notes");
    ASSERT_EQ(imported->curve_points.size(), 4u);
    EXPECT_EQ(imported->curve_points[1].bt, 150.25);
    EXPECT_EQ(imported->curve_points[1].extra_channels, (std::vector<std::pair<std::string, double>>{{"burner_set", 50}}));
    EXPECT_EQ(imported->first_crack_time, 2.0);
    EXPECT_EQ(imported->control_events.size(), 1u);
    EXPECT_EQ(imported->control_events[0].value, 55.0);
}

TEST(ExportAlog, ReportsFailures)
{
    test::TempDir dir;
    std::ofstream(dir / "file") << "x";
    // A truncated JSON payload fails before any file is created; display() adds the "Export error:
    // " category in front of the message.
    const auto invalid = export_alog("{\"a\": ", dir / "x.alog");
    ASSERT_FALSE(invalid.ok());
    EXPECT_TRUE(invalid.error().display().starts_with("Export error: Invalid JSON payload: ")) << invalid.error().display();
    EXPECT_FALSE(std::filesystem::exists(dir / "x.alog"));

    // A regular file sits where a parent directory is needed, so creating the directory fails.
    const auto no_dir = export_alog("{}", dir / "file" / "x.alog");
    ASSERT_FALSE(no_dir.ok());
    EXPECT_TRUE(no_dir.error().message().starts_with("Cannot create directory: ")) << no_dir.error().message();

    // A directory at the target path makes the write itself fail; message() starts with the target
    // path and carries no category prefix.
    std::filesystem::create_directory(dir / "taken.alog");
    const auto over_dir = export_alog("{}", dir / "taken.alog");
    ASSERT_FALSE(over_dir.ok());
    EXPECT_TRUE(over_dir.error().message().starts_with("Cannot write .alog to " + (dir / "taken.alog").string() + ": "));
    // None of the failures above leaves a temporary or partial file in the directory.
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"file", "taken.alog"}));
}

// A write that fails half way (here: the file size limit) must leave the earlier export intact.
TEST(ExportAlog, FailedWriteKeepsTheEarlierFile)
{
    test::TempDir dir;
    const auto path = dir / "roast.alog";
    ASSERT_TRUE(export_alog(R"({"title": "first"})", path).ok());
    const std::string before = read_text(path);

    // RLIMIT_FSIZE caps how large a file this process may write. SIGXFSZ is ignored so that
    // passing the cap makes the write return an error instead of killing the test process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 64 bytes is far below a 4096-character title, so the second export fails partway through.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto failed = export_alog(Json{{"title", std::string(4096, 'x')}}.dump(), path);
    // The limit and the signal handler are restored before any assertion, so a failed ASSERT
    // cannot leave the process restricted.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().message().starts_with("Cannot write .alog to ")) << failed.error().message();
    // The earlier content is intact byte for byte, and no leftover sibling file remains.
    EXPECT_EQ(read_text(path), before);
    EXPECT_EQ(directory_entries(dir.path()), (std::vector<std::string>{"roast.alog"}));
}

TEST(CurveCsv, OneRowPerStoredPointWithEmptyCellsForMissingValues)
{
    std::uint64_t rows = 0;
    // Each point is an array in column order timestamp, bt, et, ror, power, airflow, drum_speed. A
    // null becomes an empty cell, a short array is padded with empty cells, the eighth element
    // (1.5) is dropped, and the non-array "junk" entry is skipped.
    const std::string points = R"([[0,200.5,210,null,50,null,60,1.5],[1.25,199,211.75,-3.5,55,40,61],[2,198],"junk"])";
    const std::string expected = "timestamp,bt,et,ror,power,airflow,drum_speed\n"
                                 "0,200.5,210,,50,,60\n"
                                 "1.25,199,211.75,-3.5,55,40,61\n"
                                 "2,198,,,,,\n";
    EXPECT_EQ(curve_csv(points, rows), expected);
    // rows counts only the data rows written: three arrays, without the string.
    EXPECT_EQ(rows, 3u);
    // Stored twice encoded, as some writers did, it reads the same.
    EXPECT_EQ(curve_csv(Json(points).dump(), rows), expected);
    // Empty text, null, a non-array and unparseable input each yield only the header, with rows
    // reset to 0.
    for (const char *empty : {"", "null", "{}", "not json"}) {
        EXPECT_EQ(curve_csv(empty, rows), "timestamp,bt,et,ror,power,airflow,drum_speed\n") << empty;
        EXPECT_EQ(rows, 0u);
    }
}

TEST(ExportCsv, WritesTheStoredBatchThroughTheCommand)
{
    test::TempDir dir;
    Backend backend;
    // set_up prepares the data store under dir/data. The row is then inserted through the generic
    // db_execute command with positional ?1..?3 parameters.
    ASSERT_TRUE(backend.set_up(dir / "data").ok());
    const auto inserted = backend.commands()
                              .call("db_execute",
                                    {{"request",
                                      {{"sql", "INSERT INTO roast_sessions (id, start_time, data_points_json) VALUES (?1, ?2, ?3)"},
                                       {"params", {"batch-1", "2026-01-01T00:00:00Z", "[[0,180,200,0,40,null,55,1],[1,181,201,6,41,null,55,1]]"}}}}})
                              .get();
    ASSERT_TRUE(inserted.ok()) << inserted.error().text;

    const auto path = dir / "batch.csv";
    const auto exported = backend.commands()
                              .call("export_csv", {{"request", {{"sessionId", "batch-1"}, {"path", path.string()}}}})
                              .get();
    ASSERT_TRUE(exported.ok()) << exported.error().text;
    const Json expected_response = {{"success", true}, {"path", path.string()}, {"row_count", 2}};
    EXPECT_EQ(exported.value().dump(), expected_response.dump());
    // The null airflow becomes an empty cell and the trailing eighth value is dropped, as in
    // curve_csv.
    EXPECT_EQ(read_text(path), "timestamp,bt,et,ror,power,airflow,drum_speed\n0,180,200,0,40,,55\n1,181,201,6,41,,55\n");

    const auto missing = backend.commands()
                             .call("export_csv", {{"request", {{"sessionId", "nope"}, {"path", (dir / "n.csv").string()}}}})
                             .get();
    ASSERT_FALSE(missing.ok());
    // An unknown session id is an error, and no file is created for it.
    EXPECT_EQ(missing.error().text, "Export error: Session not found: nope");
    EXPECT_FALSE(std::filesystem::exists(dir / "n.csv"));
}

TEST(ImportExportCommands, RunThroughTheRegistry)
{
    test::TempDir dir;
    // No set_up call here: export_alog and import_artisan succeed through the registry without a
    // data store.
    Backend backend;
    const auto path = dir / "roast.alog";
    const auto exported = backend.commands()
                              .call("export_alog", {{"request", {{"payload", exported_log.dump()}, {"path", path.string()}}}})
                              .get();
    ASSERT_TRUE(exported.ok()) << exported.error().text;
    const auto imported = backend.commands().call("import_artisan", {{"request", {{"path", path.string()}}}}).get();
    ASSERT_TRUE(imported.ok()) << imported.error().text;
    // point_count equals the four timex entries, and roaster_name comes from roastertype.
    EXPECT_EQ(imported.value()["point_count"], 4);
    EXPECT_EQ(imported.value()["roaster_name"], "Acme R1");

    const auto failed = backend.commands().call("import_artisan", {{"request", {{"path", (dir / "none").string()}}}}).get();
    ASSERT_FALSE(failed.ok());
    EXPECT_TRUE(failed.error().text.starts_with("Import error: Cannot read file ")) << failed.error().text;
}

TEST(ImportExportCommands, AnExportThatKeepsExistingFilesWritesBesideThem)
{
    test::TempDir dir;
    Backend backend;
    const auto path = dir / "20251215_093012_Acme_R5.alog";
    // A file already at the target path; with keepExisting it must survive, and each export gets a
    // numbered name instead.
    std::ofstream(path) << "an earlier roast";
    std::vector<std::string> written;
    for (int i = 0; i < 2; ++i) {
        const auto exported = backend.commands()
                                  .call("export_alog", {{"request",
                                                         {{"payload", exported_log.dump()},
                                                          {"path", path.string()},
                                                          {"keepExisting", true}}}})
                                  .get();
        ASSERT_TRUE(exported.ok()) << exported.error().text;
        written.push_back(exported.value()["path"]);
    }
    // Numbering starts at _2 and goes before the extension; the second call finds _2 taken and
    // moves to _3.
    EXPECT_EQ(written, (std::vector<std::string>{(dir / "20251215_093012_Acme_R5_2.alog").string(),
                                                 (dir / "20251215_093012_Acme_R5_3.alog").string()}));
    std::stringstream earlier;
    earlier << std::ifstream(path).rdbuf();
    EXPECT_EQ(earlier.str(), "an earlier roast");
    EXPECT_TRUE(import_artisan_file(written[1]).ok());
}

}  // namespace
}  // namespace quelvane
