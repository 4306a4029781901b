/*
 * Drives the database commands of a back end set up in a temporary directory and checks their JSON
 * results and error texts. Each call goes through the command registry: a call returns a future,
 * and the helpers wait on it, expect success or failure, and hand back the value or the error
 * text. The cases cover parameter binding, rows as objects or tables, what execute reports,
 * batches that commit or roll back whole with foreign keys off, concurrent calls, and the
 * migration list.
 */
#include "backend/backend.h"
#include "db/migration.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace quelvane {
namespace {

class DatabaseCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opens and migrates the database under the temporary directory; a failed ASSERT here ends
        // SetUp and the test body is skipped.
        auto ready = m_backend.set_up(m_dir.path());
        ASSERT_TRUE(ready.ok()) << ready.error().display();
    }

    CallOutcome call(const std::string &name, Json arguments)
    {
        // Blocks on the future until the command has finished, so each helper returns only after
        // its statement is done.
        return m_backend.commands().call(name, std::move(arguments)).get();
    }

    static Json request(const std::string &sql, Json params = Json::array())
    {
        // Commands take their SQL and parameters inside a request object; params defaults to an
        // empty array because a request without it is rejected.
        return {{"request", {{"sql", sql}, {"params", std::move(params)}}}};
    }

    Json query(const std::string &sql, Json params = Json::array())
    {
        auto outcome = call("db_query", request(sql, std::move(params)));
        // A failure is recorded but the test goes on with null in place of the value.
        EXPECT_TRUE(outcome.ok()) << outcome.error().text;
        return outcome.ok() ? outcome.value() : Json();
    }

    Json execute(const std::string &sql, Json params = Json::array())
    {
        auto outcome = call("db_execute", request(sql, std::move(params)));
        EXPECT_TRUE(outcome.ok()) << outcome.error().text;
        return outcome.ok() ? outcome.value() : Json();
    }

    std::string error_of(const std::string &name, Json arguments)
    {
        auto outcome = call(name, std::move(arguments));
        // The value is printed only when the call unexpectedly succeeded.
        EXPECT_FALSE(outcome.ok()) << outcome.value().dump();
        return outcome.ok() ? std::string() : outcome.error().text;
    }

    static Json statement(const std::string &sql, Json params = Json::array())
    {
        // A bare statement for the statements array of a batch, which takes no request wrapper.
        return {{"sql", sql}, {"params", std::move(params)}};
    }

    // Declared before the back end so the directory exists when the back end is built and outlives
    // it on teardown.
    test::TempDir m_dir;
    Backend m_backend;
};

TEST_F(DatabaseCommands, ParametersAreStoredAsTheirSqliteValues)
{
    struct Case
    {
        const char *param;
        const char *type;
        const char *stored;  // the value as it reads back
    };
    // Booleans become 1 and 0; the largest signed 64-bit integer stays integer while one beyond it
    // becomes real; numbers written with a point or exponent are real even when whole; strings,
    // objects and arrays become text, the last two as compact JSON without spaces.
    const Case cases[] = {
        {"null", "null", "null"},
        {"true", "integer", "1"},
        {"false", "integer", "0"},
        {"-42", "integer", "-42"},
        {"9223372036854775807", "integer", "9223372036854775807"},
        {"18446744073709551615", "real", "1.8446744073709552e+19"},
        {"1.5", "real", "1.5"},
        {"1e3", "real", "1000.0"},
        {R"("42")", "text", R"("42")"},
        {R"({"a":1,"b":[true,null]})", "text", R"("{\"a\":1,\"b\":[true,null]}")"},
        {R"([1, "x"])", "text", R"("[1,\"x\"]")"},
    };
    for (const auto &c : cases) {
        // The one parameter is referenced twice, so typeof reports the storage class it was bound
        // with and the second column the value itself.
        const auto rows = query("SELECT typeof(?1) AS type, ?1 AS value", Json::array({Json::parse(c.param)}));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["type"], c.type) << c.param;
        // Comparing dumped text tells 1000.0 from 1000 and a text "42" from the number 42.
        EXPECT_EQ(rows[0]["value"].dump(), c.stored) << c.param;
    }
}

TEST_F(DatabaseCommands, RowsAreObjectsWithSortedNamesAndUnconvertedValues)
{
    // Two columns with one name collapse into one key holding the later value.
    EXPECT_EQ(query("SELECT 1 AS a, 2 AS a").dump(), R"([{"a":2}])");
    // Keys are sorted by byte value, so upper case and underscore come before lower case.
    EXPECT_EQ(query("SELECT 1 AS b, 2 AS a, 3 AS B, 4 AS _").dump(), R"([{"B":3,"_":4,"a":2,"b":1}])");
    // A blob reads back as a text giving its length, and 9e999 overflows to infinity, which comes
    // back as null.
    EXPECT_EQ(query("SELECT 3.0 AS r, '42' AS t, x'0102030405' AS blob, NULL AS n, 9e999 AS inf").dump(),
              R"([{"blob":"[blob 5 bytes]","inf":null,"n":null,"r":3.0,"t":"42"}])");
    EXPECT_EQ(query("SELECT 1 AS x WHERE 0"), Json::array());

    // The integer 3 reads back as 3.0 and the text "12" stays text, so what comes back is what the
    // column stored, not what was bound.
    execute("INSERT INTO roast_sessions (id, start_time, charge_temp, notes) VALUES ('s1', 'x', 3, ?1)",
            Json::array({"12"}));
    EXPECT_EQ(query("SELECT charge_temp, notes FROM roast_sessions").dump(), R"([{"charge_temp":3.0,"notes":"12"}])");
}

TEST_F(DatabaseCommands, ATableResultKeepsEveryColumnInStatementOrder)
{
    // Runs db_query_table and returns the dumped result, or an empty string after recording a
    // failure.
    const auto table = [&](const std::string &sql, Json params = Json::array()) {
        auto outcome = call("db_query_table", request(sql, std::move(params)));
        EXPECT_TRUE(outcome.ok()) << outcome.error().text;
        return outcome.ok() ? outcome.value().dump() : std::string();
    };
    // Unlike a row object, a table keeps repeated names and the statement's own order.
    EXPECT_EQ(table("SELECT 1 AS b, 2 AS a, 3 AS a"), R"({"columns":["b","a","a"],"rows":[[1,2,3]]})");
    EXPECT_EQ(table("SELECT 3.0 AS r, '42' AS t, x'01' AS blob, NULL AS n, 9e999 AS inf"),
              R"({"columns":["r","t","blob","n","inf"],"rows":[[3.0,"42","[blob 1 bytes]",null,null]]})");
    // An empty result still names its columns.
    EXPECT_EQ(table("SELECT 1 AS x, 2 AS y WHERE 0"), R"({"columns":["x","y"],"rows":[]})");
    // A text parameter holding a JSON array feeds json_each; rows keep the ORDER BY order 3, 2, 1.
    EXPECT_EQ(table("SELECT value AS v FROM json_each(?1) ORDER BY value DESC", Json::array({"[1,3,2]"})),
              R"({"columns":["v"],"rows":[[3],[2],[1]]})");

    EXPECT_EQ(error_of("db_query_table", request("SELEC 1")), "Database error: Prepare failed: near \"SELEC\": syntax error");
    EXPECT_EQ(error_of("db_query_table", request("SELECT ?1")),
              "Database error: Query failed: wrong number of parameters: the statement takes 1, 0 given");
    EXPECT_EQ(error_of("db_query_table", request("SELECT 1; DELETE FROM beans")),
              "Database error: Prepare failed: only one statement per call is accepted");
}

TEST_F(DatabaseCommands, ExecuteReportsChangesAndTheLastInsertedRow)
{
    execute("INSERT INTO roast_sessions (id, start_time) VALUES ('s1', 'x')");
    const auto first = execute("INSERT INTO roast_events (session_id, event_type, time) VALUES ('s1', 'charge', 0)");
    const auto second = execute("INSERT INTO roast_events (session_id, event_type, time) VALUES ('s1', 'drop', 1)");
    EXPECT_EQ(second["rowsAffected"], 1);
    EXPECT_EQ(second["lastInsertId"], first["lastInsertId"].get<std::int64_t>() + 1);

    // An update touching both events reports 2, and the last insert id is still the second
    // insert's, since an update inserts nothing.
    EXPECT_EQ(execute("UPDATE roast_events SET bt = 1").dump(),
              R"({"rowsAffected":2,"lastInsertId":)" + second["lastInsertId"].dump() + "}");
    EXPECT_EQ(execute("UPDATE roast_events SET bt = 1 WHERE id = -1")["rowsAffected"], 0);
    EXPECT_EQ(execute("UPDATE roast_events SET bt = 1 WHERE id = -1")["lastInsertId"], second["lastInsertId"]);
    // A statement that changes no rows does not repeat the previous statement's count.
    EXPECT_EQ(execute("CREATE TABLE scratch (x)")["rowsAffected"], 0);
}

TEST_F(DatabaseCommands, NothingInsertedSinceOpeningGivesNullLastInsertId)
{
    Backend reopened;
    ASSERT_TRUE(reopened.set_up(m_dir.path()).ok());
    // A second back end on the same directory has a connection of its own that has inserted
    // nothing, so it reports null instead of a row id.
    const auto outcome = reopened.commands().call("db_execute", request("UPDATE beans SET name = 'x'")).get();
    ASSERT_TRUE(outcome.ok()) << outcome.error().text;
    EXPECT_EQ(outcome.value().dump(), R"({"rowsAffected":0,"lastInsertId":null})");
}

TEST_F(DatabaseCommands, FailuresCarryTheStepAndSqlitesMessage)
{
    // db_query fails a bad statement at the prepare step, whereas db_execute reports every failure
    // as an execute failure.
    EXPECT_EQ(error_of("db_query", request("SELEC 1")), "Database error: Prepare failed: near \"SELEC\": syntax error");
    EXPECT_EQ(error_of("db_execute", request("SELEC 1")), "Database error: Execute failed: near \"SELEC\": syntax error");
    EXPECT_EQ(error_of("db_query", request("SELECT ?1", Json::array({1, 2}))),
              "Database error: Query failed: wrong number of parameters: the statement takes 1, 2 given");
    EXPECT_EQ(error_of("db_execute", request("DELETE FROM beans WHERE id = ?1", Json::array({1, 2}))),
              "Database error: Execute failed: wrong number of parameters: the statement takes 1, 2 given");
    EXPECT_EQ(error_of("db_execute", request("INSERT INTO roast_events (session_id, event_type, time) "
                                             "VALUES ('none', 'charge', 0)")),
              "Database error: Execute failed: FOREIGN KEY constraint failed");
    EXPECT_EQ(error_of("db_query", request("SELECT 1; DELETE FROM beans")),
              "Database error: Prepare failed: only one statement per call is accepted");

    // Argument errors come from decoding the arguments, before any SQL runs, and name the argument
    // and the command.
    EXPECT_EQ(error_of("db_query", Json::object()),
              "invalid args `request` for command `db_query`: command db_query missing required key request");
    EXPECT_EQ(error_of("db_execute", {{"request", {{"sql", "SELECT 1"}}}}),
              "invalid args `request` for command `db_execute`: missing field `params`");
    EXPECT_EQ(error_of("db_execute_batch", {{"statements", {{{"sql", 5}, {"params", Json::array()}}}}}),
              "invalid args `statements` for command `db_execute_batch`: invalid type: integer `5`, expected a string");

    // A failed call leaves the connection ready for the next.
    EXPECT_EQ(query("SELECT 1 AS one").dump(), R"([{"one":1}])");
}

TEST_F(DatabaseCommands, BatchCommitsAllOrNothing)
{
    // The update has no WHERE, so it touches the one bean just inserted; the delete matches
    // nothing.
    const auto results = call("db_execute_batch",
                              {{"statements",
                                {statement("INSERT INTO beans (id, name, origin) VALUES (?1, ?2, 'x')", {"b1", "One"}),
                                 statement("UPDATE beans SET notes = 'n'"), statement("DELETE FROM beans WHERE 0")}}});
    ASSERT_TRUE(results.ok()) << results.error().text;
    ASSERT_EQ(results.value().size(), 3u);
    EXPECT_EQ(results.value()[0]["rowsAffected"], 1);
    EXPECT_EQ(results.value()[1]["rowsAffected"], 1);
    EXPECT_EQ(results.value()[2]["rowsAffected"], 0);

    // The duplicate id fails the second statement, so the first insert is rolled back and the
    // delete never runs.
    EXPECT_EQ(error_of("db_execute_batch",
                       {{"statements",
                         {statement("INSERT INTO beans (id, name, origin) VALUES ('b2', 'Two', 'x')"),
                          statement("INSERT INTO beans (id, name, origin) VALUES ('b1', 'Dup', 'x')"),
                          statement("DELETE FROM beans")}}}),
              "Database error: Batch execute failed: UNIQUE constraint failed: beans.id");
    EXPECT_EQ(query("SELECT id FROM beans").dump(), R"([{"id":"b1"}])");

    const auto empty = call("db_execute_batch", {{"statements", Json::array()}});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty.value(), Json::array());
    EXPECT_EQ(query("SELECT * FROM pragma_foreign_keys").dump(), R"([{"foreign_keys":1}])");
}

TEST_F(DatabaseCommands, ForeignKeysAreOffOnlyInsideABatch)
{
    const auto make_profile = [&] {
        execute("INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp, "
                "total_time, drying_phase_end, mailard_phase_end, development_time) "
                "VALUES ('p1', 'P', 200, 90, 196, 210, 600, 240, 420, 90)");
        execute("INSERT INTO profile_triggers (id, profile_id, name) VALUES ('t1', 'p1', 'T')");
    };
    make_profile();
    const auto deleted = call("db_execute_batch", {{"statements", {statement("DELETE FROM roast_profiles")}}});
    ASSERT_TRUE(deleted.ok()) << deleted.error().text;
    EXPECT_EQ(query("SELECT COUNT(*) AS n FROM profile_triggers")[0]["n"], 1) << "no cascade inside a batch";

    // The trigger left orphaned by the batch goes first, so recreating t1 does not collide with
    // it.
    execute("DELETE FROM profile_triggers");
    make_profile();
    execute("DELETE FROM roast_profiles");
    EXPECT_EQ(query("SELECT COUNT(*) AS n FROM profile_triggers")[0]["n"], 0) << "cascade outside a batch";

    // A batch may insert children before (or without) their parent; a failed batch restores enforcement too.
    ASSERT_TRUE(call("db_execute_batch",
                     {{"statements", {statement("INSERT INTO roast_events (session_id, event_type, time) "
                                                "VALUES ('later', 'charge', 0)")}}})
                    .ok());
    (void)error_of("db_execute_batch", {{"statements", {statement("INSERT INTO nowhere VALUES (1)")}}});
    // Enforcement is on again after both the passing and the failing batch.
    EXPECT_EQ(query("SELECT * FROM pragma_foreign_keys").dump(), R"([{"foreign_keys":1}])");
}

TEST_F(DatabaseCommands, ConcurrentCallsNeverInterleave)
{
    // Each batch inserts 300 rows with ids unique across rounds, so a count taken between whole
    // batches is a multiple of 300.
    constexpr int rows = 300;
    std::vector<std::future<CallOutcome>> counts;
    std::vector<std::future<CallOutcome>> writes;
    for (int round = 0; round < 4; ++round) {
        Json inserts = Json::array();
        for (int i = 0; i < rows; ++i) {
            inserts.push_back(statement("INSERT INTO beans (id, name, origin) VALUES (?1, 'n', 'o')",
                                        {std::to_string(round) + "-" + std::to_string(i)}));
        }
        // Nothing is awaited until every call is queued, so all 88 calls, four rounds of 22, are
        // in flight together.
        writes.push_back(m_backend.commands().call("db_execute_batch", {{"statements", inserts}}));
        for (int i = 0; i < 20; ++i)
            counts.push_back(m_backend.commands().call("db_query", request("SELECT COUNT(*) AS n FROM beans")));
        writes.push_back(m_backend.commands().call("db_execute", request("DELETE FROM beans")));
    }
    for (auto &write : writes) {
        const auto outcome = write.get();
        EXPECT_TRUE(outcome.ok()) << outcome.error().text;
    }
    for (auto &count : counts) {
        const auto outcome = count.get();
        ASSERT_TRUE(outcome.ok()) << outcome.error().text;
        const auto n = outcome.value()[0]["n"].get<int>();
        // Calls run in any order, so whole batches may pile up; a part of one never shows.
        EXPECT_EQ(n % rows, 0) << "a query saw " << n << " rows: part of an unfinished batch";
    }
}

// db_get_migrations reads the built-in list, so a back end without set-up serves it.
TEST(MigrationListCommand, ListsTheBuiltInScriptsWithoutADatabase)
{
    Backend backend;  // no set-up step: no database at all
    const auto outcome = backend.commands().call("db_get_migrations", Json::object()).get();
    ASSERT_TRUE(outcome.ok()) << outcome.error().text;
    const auto &list = outcome.value();
    ASSERT_EQ(list.size(), built_in_migrations().size());
    // More than 38 entries, so the indices 37 and 39 below exist.
    ASSERT_GT(list.size(), 38u);
    EXPECT_EQ(list[0][0], "001_initial_schema");
    EXPECT_EQ(list[16].dump(), R"(["017_relax_session_fk","SELECT 1;\n"])");
    EXPECT_EQ(list[37][0], "038_roaster_sampling_intervals");
    EXPECT_EQ(list[39][0], "040_local_builtin_presets");
    // Names rise strictly, so the list is in name order with no repeats.
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LT(list[i - 1][0].get<std::string>(), list[i][0].get<std::string>());
}

}  // namespace
}  // namespace quelvane
