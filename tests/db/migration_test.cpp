/*
 * Builds databases as an older version would have left them, stopped after a given number of
 * built-in migrations and seeded with rows, then opens them so the remaining migrations run, and
 * checks the rows, schema and foreign key rules that result. Other cases check that every
 * migration runs once and in order, that a failing one is rolled back whole and retried at the
 * next open, and that open failures name the step that failed.
 */
#include "db_fixture.h"

#include "db/migration.h"
#include "db/migration_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <fstream>
#include <vector>

namespace quelvane {
namespace {

// Rows an older version of the application would have written: a bean, a roaster, a profile that
// uses a recorded session as its reference roast, and that session with its curve and events.
const std::string rows_before_018 = R"(
INSERT INTO beans (id, name, origin) VALUES ('b1', 'Yirgacheffe', 'Ethiopia');
INSERT INTO roasters (id, name, manufacturer, model, capacity) VALUES ('r1', 'Shop', 'Acme', 'R5', 5);
INSERT INTO roast_profiles (id, name, bean_id, roaster_id, charge_temp, turning_point_temp, first_crack_temp,
                            drop_temp, total_time, drying_phase_end, mailard_phase_end, development_time)
VALUES ('p1', 'Light', 'b1', 'r1', 200, 90, 196, 210, 600, 240, 420, 90);
INSERT INTO roast_sessions (id, bean_id, profile_id, roaster_id, start_time, charge_temp, charge_weight,
                            first_crack_time, name, created_at)
VALUES ('s1', 'b1', 'p1', 'r1', '2024-03-01T10:00:00Z', 200, 1000, 400, 'Batch 1', '2024-03-01 10:00:00');
UPDATE roast_profiles SET reference_roast_id = 's1' WHERE id = 'p1';
INSERT INTO roast_data_points (session_id, timestamp, bt, et, ror, power, airflow, drum_speed, pressure)
VALUES ('s1', 2, 150.5, 200, 3, NULL, NULL, NULL, NULL), ('s1', 1, 100, 200.0, 0, 50, NULL, 60, 1.5);
INSERT INTO roast_events (session_id, event_type, time, bt) VALUES ('s1', 'charge', 0, 200);
INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage)
VALUES ('s1', 'drying', 0, 240, 240, 40);
)";

// Stopping after 17 steps makes the next open run the rebuild of the sessions table and everything
// after it.
TEST(Migrations, RebuildOfSessionsKeepsTheirRowsAndEveryReferenceToThem)
{
    test::TempDir dir;
    test::build_database_at_step(dir.path(), 17, rows_before_018);
    auto db = test::open_database(dir.path());
    ASSERT_TRUE(db);

    const auto session = test::select(*db, "SELECT * FROM roast_sessions")[0];
    EXPECT_EQ(session["bean_id"], "b1");
    EXPECT_EQ(session["name"], "Batch 1");
    // The integer 1000 comes back as 1000.0.
    EXPECT_EQ(session["charge_weight"], 1000.0);
    EXPECT_TRUE(session["first_crack_time"].is_number_float()) << "first crack time is REAL after the rebuild";
    // Dropping the old table with foreign keys on would have cascaded into these and cleared the link.
    EXPECT_EQ(test::select(*db, "SELECT reference_roast_id FROM roast_profiles")[0]["reference_roast_id"], "s1");
    EXPECT_EQ(test::select(*db, "SELECT COUNT(*) AS n FROM roast_events")[0]["n"], 1);
    EXPECT_EQ(test::select(*db, "SELECT COUNT(*) AS n FROM roast_phases")[0]["n"], 1);
    // The two curve rows, inserted out of order, come back sorted by timestamp, each as eight
    // values in the order timestamp, bt, et, ror, power, airflow, drum speed, pressure, with
    // numbers as reals and NULL as null.
    EXPECT_EQ(session["data_points_json"], "[[1.0,100.0,200.0,0.0,50.0,null,60.0,1.5],"
                                           "[2.0,150.5,200.0,3.0,null,null,null,null]]");

    // The children still point at the rebuilt table, and foreign keys are back on.
    EXPECT_EQ(test::select(*db, "SELECT * FROM pragma_foreign_keys")[0]["foreign_keys"], 1);
    // Deleting the session must cascade to its events and clear the profile's reference, which
    // holds only if the children point at the rebuilt table.
    test::execute(*db, "DELETE FROM roast_sessions WHERE id = 's1'");
    EXPECT_EQ(test::select(*db, "SELECT COUNT(*) AS n FROM roast_events")[0]["n"], 0);
    EXPECT_TRUE(test::select(*db, "SELECT reference_roast_id FROM roast_profiles")[0]["reference_roast_id"].is_null());
}

TEST(Migrations, SetpointRebuildDropsTheCategoryCheckAndKeepsRows)
{
    test::TempDir dir;
    // Stopped after 19 steps, with one setpoint row to carry across the rebuild.
    test::build_database_at_step(dir.path(), 19, R"(
        INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp,
                                    total_time, drying_phase_end, mailard_phase_end, development_time)
        VALUES ('p1', 'Light', 200, 90, 196, 210, 600, 240, 420, 90);
        INSERT INTO profile_setpoints (id, profile_id, category, time_seconds, value) VALUES ('a', 'p1', 'air', 30, 40);
    )");
    // Opened directly, without DbConnection, so exactly the first 20 migrations are applied and
    // the test sees the schema as the twentieth left it.
    auto opened = SqliteConnection::open(dir / "quelvane.db", SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(opened.ok());
    auto connection = std::move(opened).value();
    // Turned on first so the check below shows the migration leaves them on.
    test::execute(connection, "PRAGMA foreign_keys=ON");
    ASSERT_TRUE(apply_migrations(connection, built_in_migrations().first(20)).ok());

    // A category different from the one inserted before is accepted now the check is gone.
    test::execute(connection, "INSERT INTO profile_setpoints (id, profile_id, category, time_seconds, value) "
                              "VALUES ('b', 'p1', 'drum', 0, 55)");
    EXPECT_EQ(test::select(connection, "SELECT group_concat(category) AS c FROM profile_setpoints")[0]["c"],
              "air,drum");
    EXPECT_EQ(test::select(connection, "SELECT * FROM pragma_foreign_keys")[0]["foreign_keys"], 1);
    // The rebuilt table still belongs to its profile.
    test::execute(connection, "DELETE FROM roast_profiles");
    EXPECT_EQ(test::select(connection, "SELECT COUNT(*) AS n FROM profile_setpoints")[0]["n"], 0);
}

TEST(Migrations, FromStep20TheRestRunInOrderAndASecondStartRunsNothing)
{
    test::TempDir dir;
    // At step 20 the database lacks every migration from index 20 on, so the first open applies
    // them all.
    test::build_database_at_step(dir.path(), 20);
    ASSERT_TRUE(test::open_database(dir.path()));
    // Reopening would fail on "duplicate column name" if any migration ran again.
    auto db = test::open_database(dir.path());
    ASSERT_TRUE(db);

    // Recorded versions, in insertion order, match the built-in names from index 20 on, so the
    // remaining migrations ran in list order, each once.
    const auto recorded = test::select(*db, "SELECT version FROM schema_migrations ORDER BY rowid");
    ASSERT_EQ(recorded.size(), built_in_migrations().size());
    for (std::size_t i = 20; i < recorded.size(); ++i)
        EXPECT_EQ(recorded[i]["version"], std::string(built_in_migrations()[i].name));
}

TEST(Migrations, UtcDatesOfSessionsAreNormalised)
{
    test::TempDir dir;
    // The rows cover a space-separated time with seconds, one already in the T and Z form, one
    // without seconds, and a NULL.
    test::build_database_at_step(dir.path(), 27, R"(
        INSERT INTO roast_sessions (id, start_time, created_at, updated_at, synced_at) VALUES
            ('a', 'x', '2024-03-01 10:00:00', '2024-03-01T10:00:00Z', NULL),
            ('b', 'x', '2024-03-01 10:00', '2024-03-02 11:30:05', '2024-03-03 00:00:01');
    )");
    auto db = test::open_database(dir.path());
    ASSERT_TRUE(db);
    // Space-separated times with seconds gain the T separator and a trailing Z; the form without
    // seconds is left as it was, and NULL stays NULL.
    EXPECT_EQ(test::select(*db, "SELECT id, created_at, updated_at, synced_at FROM roast_sessions ORDER BY id"),
              Json::parse(R"([
                  {"created_at": "2024-03-01T10:00:00Z", "id": "a", "synced_at": null, "updated_at": "2024-03-01T10:00:00Z"},
                  {"created_at": "2024-03-01 10:00", "id": "b", "synced_at": "2024-03-03T00:00:01Z", "updated_at": "2024-03-02T11:30:05Z"}
              ])"));
}

TEST(Migrations, RowTablesMoveIntoJsonColumns)
{
    test::TempDir dir;
    // Stopped after 33 steps, so the next open moves the rows of the curve, control, setpoint and
    // event tables into JSON columns of sessions and profiles.
    test::build_database_at_step(dir.path(), 33, R"(
        INSERT INTO roast_sessions (id, start_time) VALUES ('s1', 'x'), ('s2', 'x'), ('s3', 'x');
        UPDATE roast_sessions SET data_points_json = '[[0,1,2,3,null,null,null,null]]' WHERE id = 's3';
        INSERT INTO roast_data_points (session_id, timestamp, bt, et) VALUES ('s3', 5, 1, 2);
        INSERT INTO roast_control_events (session_id, time, power, drum_speed, pressure, air_setpoint) VALUES
            ('s1', 5, NULL, NULL, NULL, NULL), ('s1', 3, NULL, NULL, 2.5, 40), ('s1', 4, NULL, 55, NULL, 30),
            ('s1', 1, 80, 60, 1, 20), ('s1', 2, NULL, NULL, NULL, 45);
        INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp,
                                    total_time, drying_phase_end, mailard_phase_end, development_time)
        VALUES ('p1', 'A', 200, 90, 196, 210, 600, 240, 420, 90), ('p2', 'B', 200, 90, 196, 210, 600, 240, 420, 90),
               ('p3', 'C', 200, 90, 196, 210, 600, 240, 420, 90);
        INSERT INTO profile_curve_points (profile_id, timestamp, target_bt, target_ror, power, airflow)
        VALUES ('p1', 30, 100.0, NULL, 80, NULL), ('p1', 0, 200, 10.5, NULL, NULL);
        INSERT INTO profile_setpoints (id, profile_id, category, time_seconds, value)
        VALUES ('a', 'p1', 'power', 60, 70), ('b', 'p1', 'air', 30, 40.5), ('c', 'p1', 'power', 0, 80);
        INSERT INTO profile_events (id, profile_id, event_type, crack_type, note_text, phase_name, time_seconds,
                                    end_time_seconds) VALUES
            ('e1', 'p1', 'crack', 'first_crack', NULL, NULL, 400, NULL),
            ('e2', 'p1', 'phase', NULL, NULL, 'Dry "end"', 0, NULL),
            ('e3', 'p1', 'phase', NULL, NULL, NULL, 10, 20),
            ('n1', 'p2', 'note', NULL, 'say "hi" \ bye', NULL, 30, NULL),
            ('n2', 'p2', 'note', NULL, NULL, NULL, 10, NULL);
    )");
    auto db = test::open_database(dir.path());
    ASSERT_TRUE(db);

    const auto sessions =
        test::select(*db, "SELECT id, data_points_json, control_events_json FROM roast_sessions ORDER BY id");
    // One entry per control row, sorted by time, each of time, an integer and one value; the row
    // at time 1 has four values set and keeps only its power of 80, and the all-NULL row at time 5
    // still gives an entry with value 0.
    EXPECT_EQ(sessions[0]["control_events_json"], "[[1.0,3,80.0],[2.0,2,45.0],[3.0,0,2.5],[4.0,1,55.0],[5.0,3,0]]");
    EXPECT_TRUE(sessions[0]["data_points_json"].is_null()) << "no source rows, nothing written";
    EXPECT_TRUE(sessions[1]["control_events_json"].is_null());
    EXPECT_EQ(sessions[2]["data_points_json"], "[[0,1,2,3,null,null,null,null]]") << "existing JSON is kept";

    const auto profiles =
        test::select(*db, "SELECT id, curve_points_json, setpoints_json, events_json FROM roast_profiles ORDER BY id");
    // Sorted by timestamp; the timestamp stays integer while the targets and power become reals.
    EXPECT_EQ(profiles[0]["curve_points_json"], "[[0,200.0,10.5,null,null],[30,100.0,null,80.0,null]]");
    // Setpoints are grouped by category with keys in sorted order and each list sorted by time.
    EXPECT_EQ(profiles[0]["setpoints_json"],
              R"({"air":[{"time":30,"value":40.5}],"power":[{"time":0,"value":80.0},{"time":60,"value":70.0}]})");
    // A phase with no end gets endTime 0, a phase with no name gets an empty name, and quotes in
    // names are escaped.
    EXPECT_EQ(profiles[0]["events_json"], R"({"cracks":[{"type":"first_crack","time":400}],"notes":[],)"
                                          R"("phases":[{"name":"Dry \"end\"","startTime":0,"endTime":0},)"
                                          R"({"name":"","startTime":10,"endTime":20}]})");
    // Notes are sorted by time, and a NULL text becomes an empty string.
    EXPECT_EQ(profiles[1]["events_json"],
              R"({"cracks":[],"notes":[{"text":"","time":10},{"text":"say \"hi\" \\ bye","time":30}],"phases":[]})");
    // Every stored form is valid JSON, also with a backslash in a note.
    EXPECT_TRUE(Json::accept(profiles[1]["events_json"].get<std::string>()));
    // A profile with no rows in any source table keeps NULL columns.
    EXPECT_TRUE(profiles[2]["events_json"].is_null());
    EXPECT_TRUE(profiles[2]["setpoints_json"].is_null());

    // The source tables are gone after the move.
    EXPECT_TRUE(test::select(*db, "SELECT name FROM sqlite_master WHERE name IN ('roast_data_points', "
                                  "'roast_control_events', 'profile_curve_points', 'profile_setpoints', "
                                  "'profile_events')")
                    .empty());
}

TEST(Migrations, AFailedMigrationLeavesNothingOfItselfAndRunsAgainNextStart)
{
    test::TempDir dir;
    // The first open creates the database and applies every built-in migration.
    ASSERT_TRUE(test::open_database(dir.path()));
    {
        auto db = test::open_database(dir.path());
        // A session with an event gives the later failing rebuild dependent rows to lose.
        test::execute(*db, "INSERT INTO roast_sessions (id, start_time) VALUES ('s1', 'x');"
                           "INSERT INTO roast_events (session_id, event_type, time) VALUES ('s1', 'charge', 0);");
    }

    std::vector<Migration> list(built_in_migrations().begin(), built_in_migrations().end());
    // Half of the script succeeds before it fails: the added column must not survive.
    list.push_back({"999_broken", "ALTER TABLE beans ADD COLUMN extra TEXT;\nINSERT INTO no_such_table VALUES (1);\n"});
    auto failed = DbConnection::open(dir.path(), list);
    ASSERT_FALSE(failed.ok());
    // The error names the migration and carries SQLite's message.
    EXPECT_EQ(failed.error().display(), "Database error: Migration 999_broken failed: no such table: no_such_table");

    auto db = test::open_database(dir.path());
    // The column added by the first half of the broken script is gone, and no version was recorded
    // for it.
    EXPECT_TRUE(test::select(*db, "SELECT * FROM pragma_table_info('beans') WHERE name = 'extra'").empty());
    EXPECT_EQ(test::select(*db, "SELECT COUNT(*) AS n FROM schema_migrations")[0]["n"], built_in_migrations().size());
    db.reset();

    // A rebuild that runs with foreign keys off and fails after dropping the parent table leaves
    // the parent and its dependent rows in place, and enforcement back on.
    list.back() = {"999_broken", "PRAGMA foreign_keys=OFF;\nDROP TABLE roast_sessions;\nSELECT nope FROM beans;\n"};
    ASSERT_FALSE(DbConnection::open(dir.path(), list).ok());
    db = test::open_database(dir.path());
    // The session and its event are both still there.
    EXPECT_EQ(test::select(*db, "SELECT COUNT(*) AS n FROM roast_sessions")[0]["n"], 1);
    EXPECT_EQ(test::select(*db, "SELECT COUNT(*) AS n FROM roast_events")[0]["n"], 1);
    db.reset();

    // Mended, the same name now applies once and is recorded.
    list.back() = {"999_broken", "ALTER TABLE beans ADD COLUMN extra TEXT;\n"};
    // The same name, left unrecorded by the failures, now applies.
    auto mended = DbConnection::open(dir.path(), list);
    ASSERT_TRUE(mended.ok()) << mended.error().display();
    EXPECT_EQ(test::select(*mended.value(), "SELECT COUNT(*) AS n FROM schema_migrations")[0]["n"],
              built_in_migrations().size() + 1);
    // Foreign keys are on after the mended run.
    EXPECT_EQ(test::select(*mended.value(), "SELECT * FROM pragma_foreign_keys")[0]["foreign_keys"], 1);
}

TEST(Migrations, OpenFailuresNameTheStep)
{
    test::TempDir dir;
    // A regular file where a directory is needed makes creating the data directory fail; only the
    // message prefix is checked, since the operating system's text follows.
    std::ofstream(dir / "file") << "not a directory";
    auto no_dir = DbConnection::open(dir / "file" / "data");
    ASSERT_FALSE(no_dir.ok());
    EXPECT_EQ(no_dir.error().display().rfind("Database error: Failed to create data dir: ", 0), 0u)
        << no_dir.error().display();

    // A directory in place of the database file lets the directory step pass but makes SQLite's
    // open fail.
    std::filesystem::create_directories(dir / "data" / "quelvane.db");
    auto no_file = DbConnection::open(dir / "data");
    ASSERT_FALSE(no_file.ok());
    EXPECT_EQ(no_file.error().display(), "Database error: Failed to open DB: unable to open database file");

    std::filesystem::create_directories(dir / "junk");
    std::ofstream(dir / "junk" / "quelvane.db") << std::string(4096, 'x');
    auto not_a_database = DbConnection::open(dir / "junk");
    ASSERT_FALSE(not_a_database.ok());
    EXPECT_EQ(not_a_database.error().display(), "Database error: PRAGMA failed: file is not a database");
}

}  // namespace
}  // namespace quelvane
