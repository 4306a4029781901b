#include "db_fixture.h"

#include "db/migration.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace quelvane {
namespace {

using Columns = std::vector<std::string>;

/// "name TYPE [nn] [=default] [pk]" for each column, in table order.
Columns columns_of(DbConnection &db, const std::string &table)
{
    // Builds one string per column, so a whole table compares with a single EXPECT_EQ and a
    // difference points at the exact column.
    Columns out;
    for (const auto &c : test::select(db, "SELECT * FROM pragma_table_info('" + table + "')")) {
        std::string text = c["name"].get<std::string>() + " " + c["type"].get<std::string>();
        if (c["notnull"] == 1)
            text += " nn";
        // dflt_value is the default's SQL text, so string defaults keep their quotes: a default of
        // 'washed' becomes " ='washed'", while a default of 1 becomes " =1".
        if (!c["dflt_value"].is_null())
            text += " =" + c["dflt_value"].get<std::string>();
        // pk holds the column's position in the primary key, so each column of a composite key is
        // marked, as in recording_journal_chunks.
        if (c["pk"] != 0)
            text += " pk";
        // Example: a non-null text column with default 'gas' comes out as "heat_source TEXT nn
        // ='gas'".
        out.push_back(text);
    }
    return out;
}

// Suffix for columns whose default is the SQL expression datetime('now'); the text must match the
// declared default exactly, spacing included.
const std::string now = " =datetime('now')";

// The schema the application's SQL is written against, table by table.
const std::map<std::string, Columns> expected_tables = {
    {"beans",
     {"id TEXT pk", "name TEXT nn", "origin TEXT nn", "farm TEXT", "variety TEXT", "process TEXT nn ='washed'",
      "grade TEXT", "altitude INTEGER", "harvest_date TEXT", "moisture REAL", "density REAL", "screen_size REAL",
      "supplier TEXT", "purchase_price REAL", "notes TEXT =''", "created_at TEXT nn" + now,
      "updated_at TEXT nn" + now}},
    {"roasters",
     {"id TEXT pk", "name TEXT nn", "manufacturer TEXT nn", "model TEXT nn", "capacity REAL nn",
      "heat_source TEXT nn ='gas'", "connection_type TEXT nn ='usb-serial'", "port_name TEXT",
      "baud_rate INTEGER =19200", "protocol TEXT nn ='modbus'", "is_active INTEGER nn =1",
      "created_at TEXT nn" + now, "updated_at TEXT nn" + now, "ip_address TEXT", "use_external_access INTEGER nn =0",
      "register_map TEXT", "external_access_url TEXT", "command_map TEXT", "external_port INTEGER",
      "switch_command_map TEXT", "control_command_map TEXT", "preset_id TEXT", "synced_at TEXT",
      "default_port INTEGER", "wifi_address TEXT", "wifi_port INTEGER", "sampling_interval INTEGER",
      "wifi_sampling_interval INTEGER", "external_sampling_interval INTEGER"}},
    {"roaster_presets",
     {"id TEXT pk", "name TEXT nn", "manufacturer TEXT nn", "model TEXT nn", "capacity REAL nn =0",
      "heat_source TEXT nn ='gas'", "connection_type TEXT nn ='usb-serial'", "port_name TEXT",
      "baud_rate INTEGER =19200", "ip_address TEXT", "protocol TEXT nn ='modbus'", "source TEXT nn ='user'",
      "created_at TEXT nn" + now, "updated_at TEXT nn" + now, "register_map TEXT", "switch_command_map TEXT",
      "control_command_map TEXT", "default_port INTEGER", "sampling_interval INTEGER"}},
    {"roast_profiles",
     {"id TEXT pk", "name TEXT nn", "description TEXT =''", "bean_id TEXT", "roaster_id TEXT",
      "is_ai_generated INTEGER nn =0", "target_roast_level TEXT nn ='medium'", "charge_temp REAL nn",
      "turning_point_temp REAL nn", "first_crack_temp REAL nn", "drop_temp REAL nn", "total_time INTEGER nn",
      "drying_phase_end INTEGER nn", "mailard_phase_end INTEGER nn", "development_time INTEGER nn",
      "created_at TEXT nn" + now, "updated_at TEXT nn" + now, "start_weight REAL", "expected_weight_loss REAL",
      "end_weight REAL", "use_rpm INTEGER =0", "is_favorite INTEGER nn =0", "reference_roast_id TEXT",
      "synced_at TEXT", "curve_points_json TEXT", "setpoints_json TEXT", "events_json TEXT", "product_id TEXT",
      "product_name TEXT"}},
    {"profile_triggers",
     {"id TEXT pk", "profile_id TEXT nn", "name TEXT nn", "enabled INTEGER nn =1", "before_tp INTEGER nn =0",
      "persist_after_stop INTEGER nn =0", "conditions TEXT nn ='[]'", "actions TEXT nn ='[]'",
      "display_order INTEGER nn =0", "created_at TEXT nn" + now, "updated_at TEXT nn" + now}},
    {"roast_sessions",
     {"id TEXT pk", "bean_id TEXT nn =''", "profile_id TEXT", "roaster_id TEXT nn =''", "start_time TEXT nn",
      "end_time TEXT", "charge_temp REAL nn =0", "charge_weight REAL nn =0", "drop_temp REAL", "drop_weight REAL",
      "weight_loss REAL", "weight_loss_amount REAL", "development_ratio REAL", "development_time REAL",
      "first_crack_time REAL", "first_crack_temp REAL", "second_crack_time REAL", "roast_level TEXT",
      "notes TEXT =''", "rating INTEGER", "ambient_temp REAL", "ambient_humidity REAL", "name TEXT", "operator TEXT",
      "roasting_time REAL", "dry_end_time REAL", "dry_end_temp REAL", "created_at TEXT nn" + now,
      "updated_at TEXT nn" + now, "deleted_at TEXT", "synced_at TEXT", "pending_sync INTEGER =0", "bean_name TEXT",
      "profile_name TEXT", "roaster_name TEXT", "data_points_json TEXT", "control_events_json TEXT",
      "product_id TEXT", "product_name TEXT", "recovered INTEGER nn =0"}},
    {"recording_journals",
     {"session_id TEXT pk", "events_json TEXT nn ='[]'", "chunks INTEGER nn =0", "points INTEGER nn =0",
      "last_time REAL", "last_bt REAL", "last_et REAL", "updated_at TEXT nn"}},
    {"recording_journal_chunks",
     {"session_id TEXT nn pk", "chunk INTEGER nn pk", "points_json TEXT nn", "control_events_json TEXT nn"}},
    {"roast_events",
     {"id INTEGER pk", "session_id TEXT nn", "event_type TEXT nn", "time REAL nn", "bt REAL", "et REAL",
      "auto INTEGER nn =1", "created_at TEXT nn" + now}},
    {"roast_phases",
     {"id INTEGER pk", "session_id TEXT nn", "phase TEXT nn", "start_time REAL nn", "end_time REAL nn",
      "duration REAL nn", "percentage REAL nn"}},
    {"roast_setpoints",
     {"id INTEGER pk", "session_id TEXT nn", "time REAL nn", "name TEXT nn", "value REAL nn"}},
    {"general_settings",
     {"id TEXT ='local' pk", "theme_mode TEXT nn ='system'", "ignore_errors INTEGER nn =0",
      "auto_save_session INTEGER nn =0", "offset_tracking INTEGER nn =0", "reset_setpoints_on_load INTEGER nn =1",
      "start_delay_enabled INTEGER nn =1", "start_delay_seconds INTEGER nn =5",
      "default_playback_mode TEXT nn ='playback'", "reset_setpoints_on_complete INTEGER nn =1",
      "show_profile_preview_on_load INTEGER nn =1", "software_bean_ror INTEGER nn =1",
      "air_ror_enabled INTEGER nn =1", "ror_period TEXT nn ='20s'", "duplicate_interpolation REAL nn =0",
      "spike_filter_level REAL nn =0", "base_smooth_window REAL nn =3", "charge_detection_enabled INTEGER nn =0",
      "charge_detection_temp_drop REAL nn =5", "charge_detection_timeout REAL nn =15",
      "discharge_detection_enabled INTEGER nn =1", "discharge_detection_countdown REAL nn =15",
      R"(drying_phase TEXT nn ='{"min":30,"max":160,"color":"#4ade80"}')",
      R"(maillard_phase TEXT nn ='{"min":160,"max":190,"color":"#d4a017"}')",
      R"(development_phase TEXT nn ='{"min":190,"max":230,"color":"#f97316"}')",
      "temperature_unit TEXT nn ='celsius'", "weight_unit TEXT nn ='kg'", "live_handoff_enabled INTEGER nn =0",
      "auto_export_alog INTEGER nn =0", "export_dir TEXT nn =''", "updated_at TEXT nn" + now,
      "chart_settings TEXT nn ='{}'", "event_settings TEXT nn ='{}'", "auto_sync_enabled INTEGER nn =1"}},
    {"schema_migrations", {"version TEXT pk", "applied_at TEXT nn" + now}},
    {"sync_owner", {"id INTEGER pk", "user_id TEXT nn", "claimed_at TEXT nn"}},
    {"sync_deletions", {"table_name TEXT nn pk", "row_id TEXT nn pk", "deleted_at TEXT nn"}},
};

// Each test constructs a new fixture, so every test starts from a freshly migrated database in its
// own temporary directory.
class FreshDatabase : public ::testing::Test
{
protected:
    // Declared before m_db so the directory exists when m_db's initializer runs; members are built
    // in declaration order.
    test::TempDir m_dir;
    // The nested/data subdirectories are not created beforehand; the file check in the first test
    // shows that opening creates them.
    std::shared_ptr<DbConnection> m_db = test::open_database(m_dir / "nested" / "data");
};

TEST_F(FreshDatabase, AppliesAllMigrationsInOrderAndRecordsThem)
{
    ASSERT_TRUE(m_db);
    // The database file name is fixed; only its directory comes from the caller.
    EXPECT_TRUE(std::filesystem::exists(m_dir / "nested" / "data" / "quelvane.db"));
    // rowid order is insertion order here, so the comparison checks the order in which migrations
    // were applied, not just the set.
    const auto recorded = test::select(*m_db, "SELECT version FROM schema_migrations ORDER BY rowid");
    const auto migrations = built_in_migrations();
    // Both counts are pinned, so adding a migration means updating these numbers and the expected
    // schema below.
    ASSERT_EQ(recorded.size(), 42u);
    ASSERT_EQ(migrations.size(), 42u);
    for (std::size_t i = 0; i < migrations.size(); ++i)
        EXPECT_EQ(recorded[i]["version"], std::string(migrations[i].name));
    EXPECT_EQ(recorded.front()["version"], "001_initial_schema");
    EXPECT_EQ(recorded.back()["version"], "042_batch_list_index");

    const auto pragmas = test::select(*m_db, "SELECT * FROM pragma_journal_mode, pragma_foreign_keys");
    EXPECT_EQ(pragmas[0]["journal_mode"], "wal");
    // Foreign-key enforcement is a per-connection setting, so this shows that the connection
    // itself turns it on.
    EXPECT_EQ(pragmas[0]["foreign_keys"], 1);
}

TEST_F(FreshDatabase, HasExactlyTheExpectedTablesAndColumns)
{
    ASSERT_TRUE(m_db);
    std::vector<std::string> tables;
    // sqlite_sequence is created by SQLite when a table uses AUTOINCREMENT, so it is left out of
    // the comparison.
    for (const auto &row : test::select(*m_db, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                               "AND name <> 'sqlite_sequence' ORDER BY name"))
        tables.push_back(row["name"]);
    // std::map iterates in byte-wise key order, which matches SQLite's default BINARY collation in
    // ORDER BY name, so the two lists line up without sorting.
    std::vector<std::string> expected_names;
    for (const auto &[name, _] : expected_tables)
        expected_names.push_back(name);
    EXPECT_EQ(tables, expected_names);

    // The table name is streamed into the failure message so a mismatch says which table differs.
    for (const auto &[table, columns] : expected_tables)
        EXPECT_EQ(columns_of(*m_db, table), columns) << table;
}

TEST_F(FreshDatabase, HasTheExpectedIndexesAndForeignKeys)
{
    ASSERT_TRUE(m_db);
    const auto indexes = test::select(
        *m_db, "SELECT m.name || ' ON ' || m.tbl_name || '(' || group_concat(x.name || "
               "CASE WHEN x.desc THEN ' DESC' ELSE '' END, ', ') || ')' AS ix "
               "FROM sqlite_master m, pragma_index_xinfo(m.name) x "
               "WHERE m.type = 'index' AND m.sql IS NOT NULL AND x.key = 1 GROUP BY m.name ORDER BY m.name");
    std::vector<std::string> actual;
    for (const auto &row : indexes)
        actual.push_back(row["ix"]);
    // Direction matters: created_at is expected as DESC in two indexes, and a plain index on the
    // same column would not match.
    EXPECT_EQ(actual, (std::vector<std::string>{
                          "idx_profile_triggers_profile_id ON profile_triggers(profile_id)",
                          "idx_roast_events_session ON roast_events(session_id)",
                          "idx_roast_phases_session ON roast_phases(session_id)",
                          "idx_roast_setpoints_session ON roast_setpoints(session_id)",
                          "idx_roaster_presets_source ON roaster_presets(source)",
                          "idx_sessions_bean ON roast_sessions(bean_id)",
                          "idx_sessions_created_at ON roast_sessions(created_at DESC)",
                          "idx_sessions_deleted_at ON roast_sessions(deleted_at)",
                          "idx_sessions_list ON roast_sessions(deleted_at, created_at DESC, id, bean_id, profile_id, "
                          "roaster_id, start_time, end_time, charge_temp, charge_weight, drop_temp, drop_weight, "
                          "weight_loss, weight_loss_amount, development_ratio, development_time, first_crack_time, "
                          "first_crack_temp, second_crack_time, roast_level, notes, rating, ambient_temp, "
                          "ambient_humidity, name, operator, roasting_time, dry_end_time, dry_end_temp, updated_at, "
                          "synced_at, pending_sync, bean_name, profile_name, roaster_name)",
                          "idx_sessions_roaster ON roast_sessions(roaster_id)",
                          "idx_sessions_start ON roast_sessions(start_time)",
                      }));

    const auto keys = test::select(
        *m_db, "SELECT m.name || '.' || f.\"from\" || ' -> ' || f.\"table\" || '(' || f.\"to\" || ') ' || f.on_delete "
               "AS fk FROM sqlite_master m, pragma_foreign_key_list(m.name) f WHERE m.type = 'table' ORDER BY 1");
    actual.clear();
    for (const auto &row : keys)
        actual.push_back(row["fk"]);
    // Only these nine references exist; the bean and roaster columns of roast_sessions are absent,
    // which the next test relies on.
    EXPECT_EQ(actual, (std::vector<std::string>{
                          "profile_triggers.profile_id -> roast_profiles(id) CASCADE",
                          "recording_journal_chunks.session_id -> roast_sessions(id) CASCADE",
                          "recording_journals.session_id -> roast_sessions(id) CASCADE",
                          "roast_events.session_id -> roast_sessions(id) CASCADE",
                          "roast_phases.session_id -> roast_sessions(id) CASCADE",
                          "roast_profiles.bean_id -> beans(id) SET NULL",
                          "roast_profiles.reference_roast_id -> roast_sessions(id) SET NULL",
                          "roast_profiles.roaster_id -> roasters(id) SET NULL",
                          "roast_setpoints.session_id -> roast_sessions(id) CASCADE",
                      }));
}

TEST_F(FreshDatabase, ChecksAndDefaultsHold)
{
    ASSERT_TRUE(m_db);
    // Runs a script under the connection's lock and returns its result, so failures can be
    // inspected instead of aborting the test.
    auto run = [&](const std::string &sql) {
        return m_db->with_lock([&](SqliteConnection &c) { return c.execute_script(sql); });
    };
    // Succeeds because roast_sessions.bean_id has no foreign key; an unknown bean is stored as
    // given.
    EXPECT_TRUE(run("INSERT INTO roast_sessions (id, bean_id, start_time) VALUES ('s1', 'no-such-bean', 'x')").ok());
    // Also serves as the parent session for this insert: the row would pass the foreign key, so
    // only the CHECK on phase can refuse it.
    auto cooling = run("INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage) "
                       "VALUES ('s1', 'cooling', 0, 1, 1, 1)");
    ASSERT_FALSE(cooling.ok());
    // The message quotes the CHECK expression, so rewording the constraint changes what this line
    // expects.
    EXPECT_EQ(cooling.error().message, "CHECK constraint failed: phase IN ('drying', 'maillard', 'development')");
    // 'factory' is refused by a rule on source, while leaving source out falls back to the default
    // 'user' checked just below.
    EXPECT_FALSE(run("INSERT INTO roaster_presets (id, name, manufacturer, model, source) "
                     "VALUES ('p0', 'n', 'm', 'x', 'factory')").ok());
    ASSERT_TRUE(run("INSERT INTO roaster_presets (id, name, manufacturer, model) VALUES ('p1', 'n', 'm', 'x')").ok());
    EXPECT_EQ(test::select(*m_db, "SELECT source FROM roaster_presets WHERE id = 'p1'")[0]["source"], "user");
    // Migrations create general_settings but seed no row; a settings row has to be inserted by
    // other code.
    EXPECT_TRUE(test::select(*m_db, "SELECT * FROM general_settings").empty());

    // The library has one owner at most, and deletions are kept only for the synced tables.
    ASSERT_TRUE(run("INSERT INTO sync_owner (id, user_id, claimed_at) VALUES (1, 'u1', 'now')").ok());
    // A second owner fails even with a different id.
    EXPECT_FALSE(run("INSERT INTO sync_owner (id, user_id, claimed_at) VALUES (2, 'u2', 'now')").ok());
    // beans is refused as a table_name while roasters is accepted.
    EXPECT_FALSE(run("INSERT INTO sync_deletions (table_name, row_id, deleted_at) VALUES ('beans', 'b', 'now')").ok());
    ASSERT_TRUE(run("INSERT INTO sync_deletions (table_name, row_id, deleted_at) VALUES ('roasters', 'r', 'now')").ok());
    // Refused because (table_name, row_id) is the primary key; a differing deleted_at does not
    // make the row new.
    EXPECT_FALSE(run("INSERT INTO sync_deletions (table_name, row_id, deleted_at) VALUES ('roasters', 'r', 'x')").ok());
}

// Builds of SQLite differ in their default for WAL databases (some sync only at checkpoints, which
// may lose the last commits at a power cut). A library that defaults to NORMAL is stood in for by an
// extension that sets it on every connection as it opens.
int default_to_normal_sync(sqlite3 *db, const char **, const sqlite3_api_routines *)
{
    // Runs for every connection opened while registered; returning SQLITE_OK lets the open go on
    // with synchronous already at NORMAL.
    return sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
}

TEST(DbConnectionSync, EveryCommitIsSyncedWhateverTheLibraryDefault)
{
    test::TempDir dir;
    // sqlite3_auto_extension takes a generic function pointer, so the real entry point is cast to
    // that type.
    const auto entry = reinterpret_cast<void (*)()>(&default_to_normal_sync);
    ASSERT_EQ(sqlite3_auto_extension(entry), SQLITE_OK);
    auto opened = DbConnection::open(dir.path());
    // Unregistered straight after the open so connections opened later in the process are not
    // touched.
    sqlite3_cancel_auto_extension(entry);
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    const auto pragmas = test::select(*opened.value(), "SELECT * FROM pragma_journal_mode, pragma_synchronous");
    EXPECT_EQ(pragmas[0]["journal_mode"], "wal");
    // In SQLite's numbering 2 is FULL and 1 is NORMAL, so this shows DbConnection::open overrides
    // what the extension set.
    EXPECT_EQ(pragmas[0]["synchronous"], 2) << "FULL";
}

}  // namespace
}  // namespace quelvane
