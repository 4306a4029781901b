/*
 * Runs the command-line client as a child process and checks its three modes from outside. In
 * serve mode it reads one JSON request per stdin line and writes one JSON answer per line. In call
 * mode it runs one command given as arguments and reports through stdout, stderr and the exit
 * status. In list mode it prints command names one per line. Each test uses a fresh temporary data
 * directory: commands that need no database must not create it, while db_query creates it along
 * with the database file.
 */
#include "db/migration.h"
#include "logs/artisan_import.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include "lib/json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace quelvane {
namespace {

// Each output line is parsed as its own JSON value, so the client's output is expected to hold
// exactly one JSON document per line; getline yields no extra empty line for a trailing newline.
std::vector<Json> json_lines(const std::string &text)
{
    std::vector<Json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(Json::parse(line));
    return lines;
}

TEST(CliServe, AnswersEachRequestLineAndSurvivesMalformedInput)
{
    test::TempDir data;
    // The lines cover each case once: a well-formed status request, a non-JSON line with no id to
    // echo, an upper-case command name, a recommend request without its required key, a request
    // with only an id, and a complete recommend request.
    const std::string input =
        R"({"id": 1, "command": "ai_model_status"})" "\n"
        "this is not json\n"
        R"({"id": "two", "command": "AI_MODEL_STATUS", "args": {}})" "\n"
        R"({"id": 3, "command": "ai_recommend_profile", "args": {}})" "\n"
        R"({"id": 4})" "\n"
        R"({"id": 5, "command": "ai_recommend_profile", "args": {"request": {"bean": {"origin": "Kenya", "process": "washed"}, "roaster": {"manufacturer": "A", "model": "B", "capacity": 1, "heatSource": "gas"}, "targetLevel": "light", "chargeWeight": 500}}})" "\n";

    const auto result = test::run_process({QUELVANE_CLI_PATH, "serve", "--data-dir", data.path().string()}, input);
    ASSERT_EQ(result.exit_status, 0) << result.err;

    // Answers are keyed by the dump of their id, so the integer 1 becomes "1" and the string id
    // becomes "\"two\"", which keeps the two id types apart. Lines with no id are counted only if
    // they carry an error.
    std::map<std::string, Json> by_id;
    int anonymous_errors = 0;
    for (const auto &line : json_lines(result.out)) {
        if (line.contains("id"))
            by_id[line["id"].dump()] = line;
        else if (line.contains("error"))
            ++anonymous_errors;
    }
    // Only the non-JSON line should produce an answer without an id. Id 4 has no command but still
    // gets an answer that keeps its id.
    EXPECT_EQ(anonymous_errors, 1);
    ASSERT_EQ(by_id.size(), 5u) << result.out;
    EXPECT_EQ(by_id["1"]["ok"].dump(), R"({"loaded":false,"version":null,"path":null})");
    EXPECT_NE(by_id[R"("two")"]["error"].get<std::string>().find("not handled"), std::string::npos);
    EXPECT_EQ(by_id["3"]["error"],
              "invalid args `request` for command `ai_recommend_profile`: command ai_recommend_profile missing "
              "required key request");
    EXPECT_TRUE(by_id["4"].contains("error"));
    EXPECT_EQ(by_id["5"]["ok"]["profile"]["curvePoints"].size(), 23u);
}

TEST(CliCall, PrintsTheResultOrTheErrorWithItsExitStatus)
{
    test::TempDir data;
    const auto ok = test::run_process({QUELVANE_CLI_PATH, "call", "ai_model_status", "--data-dir", data.path().string()});
    EXPECT_EQ(ok.exit_status, 0);
    EXPECT_EQ(ok.out, "{\"loaded\":false,\"version\":null,\"path\":null}\n");

    // A request of the wrong type must give exit status 1, nothing on stdout, and the error text
    // plus a newline on stderr.
    const auto bad = test::run_process({QUELVANE_CLI_PATH, "call", "ai_recommend_profile", R"({"request": 1})",
                                        "--data-dir", data.path().string()});
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_EQ(bad.err, "invalid args `request` for command `ai_recommend_profile`: invalid type: integer `1`, "
                       "expected struct AiRecommendRequest\n");
}

TEST(CliCall, PrintsAnImportedLogAsItsJsonForm)
{
    test::TempDir data;
    const auto log = data / "roast.alog";
    // The log is written with single-quoted keys and strings, and with an extra quelvane_channels
    // entry beside the temperature series.
    std::ofstream(log) << "{'title': 'Kenya \\u00e9', 'timex': [0.0, 1.5, 3.0], 'temp1': [200.0, 190.5, 195.0], "
                          "'temp2': [150.0, 140.25, 160.0], 'timeindex': [1, 0, 0, 0, 0, 0, 2, 0], "
                          "'quelvane_channels': {'drum': [60, 61, 62]}}";
    // The data directory passed here does not exist yet, and the import must leave it that way.
    const Json request{{"request", {{"path", log.string()}}}};
    const auto result = test::run_process({QUELVANE_CLI_PATH, "call", "import_artisan", request.dump(), "--data-dir",
                                           (data / "untouched").string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The expected text comes from calling import_artisan_file in-process and serialising its
    // result, so the CLI output must match the library's JSON form byte for byte.
    EXPECT_EQ(result.out, Json(import_artisan_file(log).value()).dump() + "\n");
    EXPECT_FALSE(std::filesystem::exists(data / "untouched"));
}

TEST(CliCall, ACommandThatNeedsNoDatabaseLeavesTheDataDirectoryAlone)
{
    test::TempDir data;
    const auto result =
        test::run_process({QUELVANE_CLI_PATH, "call", "ai_model_status", "--data-dir", (data / "untouched").string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(data / "untouched"));
}

TEST(CliCall, OpensTheDatabaseInTheDataDirectory)
{
    test::TempDir data;
    // On a fresh directory, the row count of schema_migrations shows whether opening the database
    // applied every built-in migration.
    const auto result = test::run_process({QUELVANE_CLI_PATH, "call", "db_query",
                                           R"({"request": {"sql": "SELECT COUNT(*) AS applied FROM schema_migrations", "params": []}})",
                                           "--data-dir", (data / "fresh").string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "[{\"applied\":" + std::to_string(built_in_migrations().size()) + "}]\n");
    EXPECT_TRUE(std::filesystem::exists(data / "fresh" / "quelvane.db"));

    // Because "plain-file" is a regular file, "plain-file/sub" cannot be created as a directory.
    // rfind at position 0 checks that stderr starts with the given prefix.
    std::ofstream(data / "plain-file") << "x";
    const auto failed = test::run_process({QUELVANE_CLI_PATH, "call", "db_query", R"({"request": {"sql": "SELECT 1", "params": []}})",
                                           "--data-dir", (data / "plain-file" / "sub").string()});
    EXPECT_EQ(failed.exit_status, 1);
    EXPECT_EQ(failed.err.rfind("Failed to initialize SQLite database: Database(\"Failed to create data dir: ", 0), 0u)
        << failed.err;
}

TEST(CliList, PrintsEveryRegisteredCommand)
{
    test::TempDir data;
    const auto result = test::run_process({QUELVANE_CLI_PATH, "list", "--data-dir", data.path().string()});
    EXPECT_EQ(result.exit_status, 0) << result.err;

    std::vector<std::string> listed;
    std::istringstream in(result.out);
    for (std::string name; std::getline(in, name);)
        listed.push_back(name);
    // The names are in sorted order and the vectors are compared as a whole, so a new command must
    // be added here in its sorted place.
    const std::vector<std::string> expected = {
        "ai_model_status",     "ai_recommend_profile", "db_execute",           "db_execute_batch",
        "db_get_migrations",   "db_query",             "db_query_table",       "export_alog",          "export_csv",
        "export_roast_alog",   "import_artisan",      "recovery_discard",     "recovery_list",        "recovery_save",
        "replay_pause",        "replay_seek",          "replay_set_speed",     "replay_start",
        "replay_stop",         "serial_check_register_map", "serial_connect",       "serial_disconnect",    "serial_list_ports",
        "serial_probe",        "serial_read_db_int",   "serial_write_coil",    "serial_write_db",
        "serial_write_db_bool", "serial_write_db_real", "serial_write_register", "session_continue", "session_delete",
        "session_journal_append", "session_mark_event", "session_save",        "session_start",
        "session_stop",        "start_register_scan",  "stop_register_scan"};
    EXPECT_EQ(listed, expected);
}

}  // namespace
}  // namespace quelvane
