// `quelvane-cli roast` end to end: the client records from the simulated roaster over real Modbus TCP
// and S7 on loopback, plays a profile, and saves into a real SQLite file. The simulator's write log
// shows what reached the PLC. Each run is a few tens of seconds: the simulator roasts sixty times
// faster than real time.
#include "child_process.h"

#include "support/process.h"
#include "support/temp_dir.h"

#include "backend/backend.h"
#include "logs/artisan_import.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

using namespace quelvane;
using namespace std::chrono_literals;

namespace {

const Json burner_and_air_schedule{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}},
                                   {"air_set", {{{"time", 0}, {"value", 40}}}}};

std::string map_text(const std::string &protocol, const char *kind)
{
    return test::read_file(std::string(QUELVANE_SIM_MAPS) + "/" + protocol + "_" + kind + ".json");
}

Json rows(Backend &backend, const std::string &sql, Json params = Json::array())
{
    auto result = backend.commands().call_here("db_query", Json{{"request", {{"sql", sql}, {"params", std::move(params)}}}});
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().text);
    return result.ok() ? result.value() : Json::array();
}

void execute(Backend &backend, const std::string &sql, Json params)
{
    auto result =
        backend.commands().call_here("db_execute", Json{{"request", {{"sql", sql}, {"params", std::move(params)}}}});
    ASSERT_TRUE(result.ok()) << result.error().text;
}

/// The simulator on a free loopback port, and a data directory with a roaster record for it.
class RoastFromSimulator : public ::testing::TestWithParam<std::string>
{
protected:
    const std::string &protocol() const { return GetParam(); }

    /// Starts the simulator (`sim_flags` such as --auto and --speed) and points the roaster at it. The
    /// database is set up first, so that a simulator roasting on its own is at the start of its first
    /// batch when the roast begins.
    void start_simulator(const std::vector<std::string> &sim_flags)
    {
        std::vector<std::string> argv{QUELVANE_SIM_PATH, protocol() == "modbus" ? "--modbus" : "--s7", "0",
                                      "--log-writes", (dir / "writes.jsonl").string()};
        argv.insert(argv.end(), sim_flags.begin(), sim_flags.end());
        sim = std::make_unique<test::ChildProcess>(argv, dir / "sim.out", dir / "sim.err");
        const auto listening =
            test::wait_for_line(dir / "sim.out", [](const std::string &line) { return line.find("listening") != std::string::npos; }, 10s);
        ASSERT_TRUE(listening) << test::read_file(dir / "sim.err");
        port = std::stoi(listening->substr(listening->rfind(':') + 1));
        execute(*backend, "UPDATE roasters SET default_port = ?1 WHERE id = 'r1'", Json::array({port}));
        backend.reset();
    }

    /// The roaster "r1" (sampling every `interval_ms`), the profile "p1" and automatic export.
    void set_up_database(int interval_ms)
    {
        backend = std::make_unique<Backend>();
        ASSERT_TRUE(backend->set_up(data_dir()).ok());
        execute(*backend,
                "INSERT INTO roasters (id, name, manufacturer, model, capacity, protocol, connection_type, ip_address, "
                "default_port, sampling_interval, register_map, switch_command_map, control_command_map, is_active) "
                "VALUES ('r1', 'Lab roaster', 'Quelvane', 'Sim-1', 5, ?1, 'tcp', '127.0.0.1', ?2, ?3, ?4, ?5, ?6, 1)",
                Json::array({protocol(), 0, interval_ms, map_text(protocol(), "register_map"),
                             map_text(protocol(), "switch_command_map"), map_text(protocol(), "control_command_map")}));
        execute(*backend,
                "INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp, "
                "total_time, drying_phase_end, mailard_phase_end, development_time, setpoints_json) "
                "VALUES ('p1', 'Ramp', 190, 95, 200, 210, 900, 300, 540, 360, ?1)",
                Json::array({burner_and_air_schedule.dump()}));
        // After the turning point, 3 s into the roast: drum to full speed.
        execute(*backend,
                "INSERT INTO profile_triggers (id, profile_id, name, enabled, before_tp, conditions, actions) "
                "VALUES ('t1', 'p1', 'Drum up', 1, 0, ?1, ?2)",
                Json::array({Json{{{"id", "c1"}, {"condition", "time"}, {"operation", "gte"}, {"value", "0:03"}}}.dump(),
                             Json{{{"id", "a1"}, {"action", "drum_set"}, {"value", 100}}}.dump()}));
        execute(*backend, "INSERT INTO general_settings (id, auto_export_alog, export_dir) VALUES ('local', 1, ?1)",
                Json::array({(dir / "export").string()}));
        std::filesystem::create_directories(dir / "export");
    }

    std::filesystem::path data_dir() const { return dir / "data"; }

    std::vector<std::string> roast_command(std::vector<std::string> extra) const
    {
        std::vector<std::string> argv{QUELVANE_CLI_PATH, "roast", "--roaster", "r1", "--data-dir", data_dir().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

    /// The writes the simulator logged.
    std::vector<Json> writes() const
    {
        std::vector<Json> out;
        std::istringstream lines(test::read_file(dir / "writes.jsonl"));
        for (std::string line; std::getline(lines, line);)
            out.push_back(Json::parse(line));
        return out;
    }

    /// A holding register (Modbus) or DB3 word (S7) setpoint write: {index, value}.
    std::pair<int, int> setpoint(const Json &write) const
    {
        const int address = write["address"].get<int>();
        return {protocol() == "modbus" ? address : address / 2, write["value"].get<int>()};
    }

    test::TempDir dir;
    std::unique_ptr<Backend> backend;  // the database while the test sets it up
    std::unique_ptr<test::ChildProcess> sim;
    int port = 0;
};

TEST_P(RoastFromSimulator, PlaysTheProfileAndSavesTheBatchWithItsExportedLog)
{
    ASSERT_NO_FATAL_FAILURE(set_up_database(250));
    ASSERT_NO_FATAL_FAILURE(start_simulator({"--auto", "--speed", "60"}));
    const auto run = test::run_process(roast_command({"--profile", "p1", "--stop-at-drop", "2", "--name", "Lab 7",
                                                      "--charge-weight", "1000", "--drop-weight", "840"}));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const Json out = Json::parse(run.out);
    const std::string batch_id = out["batchId"];
    std::vector<std::string> keys;
    for (const auto &[key, value] : out.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"batchId", "points", "events", "controlEvents", "roastingTime",
                                              "developmentTime", "developmentRatio"}));
    std::map<std::string, double> event_time;
    for (const auto &event : out["events"])
        event_time[event["type"]] = event["time"];
    for (const char *type : {"charge", "tp", "fc_start", "drop"})
        EXPECT_TRUE(event_time.contains(type)) << type << " not detected:\n" << run.err;
    ASSERT_TRUE(out["roastingTime"].is_number() && out["developmentTime"].is_number());
    EXPECT_NEAR(out["roastingTime"].get<double>(), event_time["drop"] - event_time["charge"], 1e-9);
    EXPECT_NE(run.err.find("[roast] FC at"), std::string::npos) << "events are reported as they happen";

    // At load: burner 60, then air 40. Then, for the timeline and again whenever it restarts at the
    // charge fall: 61 and 40 at 5 s of roast time, then the burner alone as its ramp moves on.
    const auto logged = writes();
    ASSERT_GE(logged.size(), 4U);
    EXPECT_EQ(setpoint(logged[0]), std::make_pair(0, 60));
    EXPECT_EQ(setpoint(logged[1]), std::make_pair(1, 40));
    EXPECT_GE(logged[2]["time"].get<double>() - logged[1]["time"].get<double>(), 4.9) << "nothing before 5 s";
    int last_burner = 0;
    std::vector<int> drum;
    for (std::size_t i = 2; i < logged.size(); ++i) {
        const auto [index, value] = setpoint(logged[i]);
        if (index == 2) {
            drum.push_back(value);
            continue;
        }
        if (value == 61 && index == 0) {
            ASSERT_LT(i + 1, logged.size());
            EXPECT_EQ(setpoint(logged[i + 1]), std::make_pair(1, 40)) << "every value again at a new timeline";
            last_burner = 61;
            ++i;
            continue;
        }
        EXPECT_EQ(index, 0) << "air is written only with the timeline's first send";
        EXPECT_GE(value, last_burner);
        EXPECT_LE(value, last_burner + 1) << "5 s steps of a 1/6 %/s ramp";
        last_burner = value;
    }
    EXPECT_EQ(drum, std::vector<int>{100}) << "the profile's trigger fires once, after the turning point";

    Backend backend;
    ASSERT_TRUE(backend.set_up(data_dir()).ok());
    const Json session = rows(backend, "SELECT * FROM roast_sessions WHERE id = ?1", Json::array({batch_id}))[0];
    EXPECT_EQ(session["name"], "Lab 7");
    EXPECT_EQ(session["profile_id"], "p1");
    EXPECT_EQ(session["roaster_id"], "r1");
    EXPECT_EQ(session["charge_weight"], 1000.0);
    EXPECT_EQ(session["drop_weight"], 840.0);
    EXPECT_EQ(session["weight_loss_amount"], 160.0);
    EXPECT_FALSE(session["end_time"].is_null());
    EXPECT_EQ(session["roasting_time"], out["roastingTime"]);
    EXPECT_EQ(session["development_ratio"], out["developmentRatio"]);
    const Json points = Json::parse(session["data_points_json"].get<std::string>());
    EXPECT_EQ(points.size(), out["points"].get<std::size_t>());
    const Json controls = Json::parse(session["control_events_json"].get<std::string>());
    EXPECT_EQ(controls.size(), out["controlEvents"].get<std::size_t>());
    bool scheduled_burner = false, triggered_drum = false;
    for (const auto &control : controls) {
        scheduled_burner = scheduled_burner || (control[1] == 3 && control[2] == 60.8);
        triggered_drum = triggered_drum || (control[1] == 1 && control[2] == 100);
    }
    EXPECT_TRUE(scheduled_burner) << "the scheduled write is recorded as burner (3) at its rounded value";
    EXPECT_TRUE(triggered_drum) << "the trigger's write is recorded as drum (1)";
    EXPECT_EQ(rows(backend, "SELECT * FROM roast_events WHERE session_id = ?1", Json::array({batch_id})).size(),
              out["events"].size());
    EXPECT_EQ(rows(backend, "SELECT phase FROM roast_phases WHERE session_id = ?1", Json::array({batch_id})).size(), 3U);
    EXPECT_TRUE(rows(backend, "SELECT * FROM recording_journals").empty()) << "the save retires the journal";

    // The exported log reads back in our import and in Python.
    std::vector<std::filesystem::path> logs;
    for (const auto &entry : std::filesystem::directory_iterator(dir / "export"))
        logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1U);
    EXPECT_TRUE(std::regex_match(logs[0].filename().string(), std::regex(R"(\d{8}_\d{6}_Quelvane_Sim-1\.alog)")));
    auto imported = import_artisan_file(logs[0]);
    ASSERT_TRUE(imported.ok()) << imported.error().display();
    ASSERT_TRUE(imported->first_crack_time && imported->drop_time);
    // The log's DROP mark sits at the drop, not at the end of the recording seconds later.
    EXPECT_NEAR(*imported->drop_time, event_time["drop"] - event_time["charge"], 0.5);
    EXPECT_LT(*imported->drop_time, points.back()[0].get<double>() - event_time["charge"] - 1);
    EXPECT_NEAR(*imported->first_crack_time, event_time["fc_start"] - event_time["charge"], 0.5);
    const auto python = test::run_process(
        {"/usr/bin/python3", "-c",
         "import ast, sys; log = ast.literal_eval(open(sys.argv[1]).read()); print(len(log['timex']), log['roastertype'])",
         logs[0].string()});
    ASSERT_EQ(python.exit_status, 0) << python.err;
    EXPECT_EQ(python.out, std::to_string(points.size()) + " Quelvane Sim-1\n");
}

INSTANTIATE_TEST_SUITE_P(Protocols, RoastFromSimulator, ::testing::Values("modbus", "s7"),
                         [](const auto &protocol) { return std::string(protocol.param); });

/// The last roast time the client reported on stderr, in seconds.
std::optional<double> last_progress_time(const std::string &err)
{
    static const std::regex progress(R"(\[roast\] (\d\d):(\d\d)  BT)");
    std::optional<double> last;
    for (std::sregex_iterator it(err.begin(), err.end(), progress), end; it != end; ++it)
        last = std::stoi((*it)[1]) * 60 + std::stoi((*it)[2]);
    return last;
}

class RoastStopped : public RoastFromSimulator
{
};

TEST_P(RoastStopped, SigtermStopsTheRoastAndSavesIt)
{
    ASSERT_NO_FATAL_FAILURE(set_up_database(250));
    ASSERT_NO_FATAL_FAILURE(start_simulator({}));
    test::ChildProcess roast(roast_command({"--profile", "p1"}), dir / "roast.out", dir / "roast.err");
    ASSERT_TRUE(test::wait_for_line(dir / "roast.err", [](const std::string &l) { return l.find("[roast] 00:03") == 0; }, 20s))
        << test::read_file(dir / "roast.err");
    roast.signal(SIGTERM);
    ASSERT_EQ(roast.wait(15s), 0) << test::read_file(dir / "roast.err");
    const Json out = Json::parse(test::read_file(dir / "roast.out"));

    Backend backend;
    ASSERT_TRUE(backend.set_up(data_dir()).ok());
    const Json session = rows(backend, "SELECT end_time, data_points_json FROM roast_sessions WHERE id = ?1",
                              Json::array({out["batchId"]}))[0];
    EXPECT_FALSE(session["end_time"].is_null());
    const Json points = Json::parse(session["data_points_json"].get<std::string>());
    EXPECT_EQ(points.size(), out["points"].get<std::size_t>());
    // How many samples arrive in three seconds depends on the machine's load; what matters is that
    // every point the client had shown (one progress line each) before the signal was saved.
    const std::string err = test::read_file(dir / "roast.err");
    static const std::regex progress_line(R"(\[roast\] \d\d:\d\d  BT)");
    const auto shown = static_cast<std::size_t>(
        std::distance(std::sregex_iterator(err.begin(), err.end(), progress_line), std::sregex_iterator()));
    EXPECT_GE(shown, 1U) << err;
    EXPECT_GE(points.size(), shown) << err;
}

TEST_P(RoastStopped, ConnectsAgainWhenTheControllerDropsTheLinkAndRecordsOn)
{
    // The 21st and 22nd requests get their connection closed: the live link breaks, and the first
    // attempt to connect again fails too.
    ASSERT_NO_FATAL_FAILURE(set_up_database(500));
    ASSERT_NO_FATAL_FAILURE(start_simulator({"--fault", "close", "--fault-after", "20", "--fault-count", "2"}));
    const auto run = test::run_process(roast_command({"--stop-after", "14"}));
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.err.find("[roast] roaster error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[roast] reconnected"), std::string::npos) << run.err;

    Backend backend;
    ASSERT_TRUE(backend.set_up(data_dir()).ok());
    const Json out = Json::parse(run.out);
    const Json points = Json::parse(
        rows(backend, "SELECT data_points_json FROM roast_sessions WHERE id = ?1", Json::array({out["batchId"]}))[0]
            ["data_points_json"]
                .get<std::string>());
    ASSERT_FALSE(points.empty());
    EXPECT_GE(points.back()[0].get<double>(), 10) << "the roast went on after the outage";
}

// A roast whose client dies (SIGKILL) is found at the next start, and only then, and recovered as the
// same batch a normal save of the journaled points gives.
TEST_P(RoastStopped, KilledRoastIsOfferedOnceItsClientIsGoneAndRecoveredUpToTwoSecondsBeforeTheKill)
{
    ASSERT_NO_FATAL_FAILURE(set_up_database(250));
    ASSERT_NO_FATAL_FAILURE(start_simulator({}));
    test::ChildProcess roast(roast_command({"--profile", "p1"}), dir / "roast.out", dir / "roast.err");
    ASSERT_TRUE(test::wait_for_line(dir / "roast.err", [](const std::string &l) { return l.find("[roast] 00:06") == 0; }, 20s))
        << test::read_file(dir / "roast.err");
    // While the client lives, its roast is its own: not offered, and not to be ended from here.
    const auto while_alive =
        test::run_process({QUELVANE_CLI_PATH, "call", "recovery_list", "--data-dir", data_dir().string()});
    ASSERT_EQ(while_alive.exit_status, 0) << while_alive.err;
    EXPECT_EQ(Json::parse(while_alive.out), Json::array());
    roast.signal(SIGKILL);
    ASSERT_EQ(roast.wait(5s), -SIGKILL);
    const auto killed_at = last_progress_time(test::read_file(dir / "roast.err"));
    ASSERT_TRUE(killed_at);

    const auto list = test::run_process({QUELVANE_CLI_PATH, "call", "recovery_list", "--data-dir", data_dir().string()});
    ASSERT_EQ(list.exit_status, 0) << list.err;
    const Json unfinished = Json::parse(list.out);
    ASSERT_EQ(unfinished.size(), 1U);
    const std::string session_id = unfinished[0]["sessionId"];
    EXPECT_GE(unfinished[0]["lastTime"].get<double>(), *killed_at - 2) << "journaled at most 2 s behind";
    EXPECT_GE(unfinished[0]["points"].get<int>(), 16);

    // The same database twice: one recovers, the other saves the journaled points as a stop would.
    const auto copy = dir / "copy";
    std::filesystem::copy(data_dir(), copy, std::filesystem::copy_options::recursive);
    const auto recovered = test::run_process({QUELVANE_CLI_PATH, "call", "recovery_save",
                                              Json{{"sessionId", session_id}}.dump(), "--data-dir", data_dir().string()});
    ASSERT_EQ(recovered.exit_status, 0) << recovered.err;
    EXPECT_EQ(Json::parse(recovered.out), session_id);
    {
        Backend backend;
        ASSERT_TRUE(backend.set_up(copy).ok());
        Json points = Json::array(), controls = Json::array();
        for (const auto &chunk : rows(backend,
                                      "SELECT points_json, control_events_json FROM recording_journal_chunks "
                                      "WHERE session_id = ?1 ORDER BY chunk",
                                      Json::array({session_id}))) {
            for (const auto &point : Json::parse(chunk["points_json"].get<std::string>()))
                points.push_back(point);
            for (const auto &control : Json::parse(chunk["control_events_json"].get<std::string>()))
                controls.push_back(control);
        }
        const Json journal = rows(backend, "SELECT events_json FROM recording_journals WHERE session_id = ?1",
                                  Json::array({session_id}))[0];
        const Json recovered_name = [&] {
            Backend other;
            EXPECT_TRUE(other.set_up(data_dir()).ok());
            return rows(other, "SELECT name FROM roast_sessions WHERE id = ?1", Json::array({session_id}))[0]["name"];
        }();
        const Json save{{"request",
                         {{"sessionId", session_id},
                          {"points", points},
                          {"controlEvents", controls},
                          {"events", Json::parse(journal["events_json"].get<std::string>())},
                          {"name", recovered_name}}}};
        ASSERT_TRUE(backend.commands().call_here("session_save", save).ok());
    }

    Backend recovered_db, saved_db;
    ASSERT_TRUE(recovered_db.set_up(data_dir()).ok());
    ASSERT_TRUE(saved_db.set_up(copy).ok());
    const std::string batch_sql =
        "SELECT name, profile_id, roaster_id, charge_temp, drop_temp, roasting_time, development_time, "
        "development_ratio, data_points_json, control_events_json FROM roast_sessions WHERE id = ?1";
    const Json batch = rows(recovered_db, batch_sql, Json::array({session_id}));
    EXPECT_EQ(batch, rows(saved_db, batch_sql, Json::array({session_id})));
    EXPECT_EQ(Json::parse(batch[0]["data_points_json"].get<std::string>()).size(), unfinished[0]["points"]);
    for (const char *sql : {"SELECT event_type, time, bt, et, auto FROM roast_events WHERE session_id = ?1 ORDER BY id",
                            "SELECT phase, start_time, end_time, duration, percentage FROM roast_phases "
                            "WHERE session_id = ?1 ORDER BY id"})
        EXPECT_EQ(rows(recovered_db, sql, Json::array({session_id})), rows(saved_db, sql, Json::array({session_id}))) << sql;
    EXPECT_EQ(rows(recovered_db, "SELECT recovered FROM roast_sessions WHERE id = ?1", Json::array({session_id}))[0]["recovered"], 1);
}

// The journal is written at most once a second while the roast goes; the stop writes it once more,
// so a save that fails (or a crash right after the stop) loses none of the roast.
TEST_P(RoastStopped, ASaveThatFailsLeavesEveryRecordedPointRecoverable)
{
    ASSERT_NO_FATAL_FAILURE(set_up_database(100));
    execute(*backend, "CREATE TRIGGER full_disk BEFORE UPDATE OF end_time ON roast_sessions "
                      "BEGIN SELECT RAISE(ABORT, 'disk full'); END", Json::array());
    ASSERT_NO_FATAL_FAILURE(start_simulator({}));
    const auto run = test::run_process(roast_command({"--stop-after", "3"}));
    ASSERT_EQ(run.exit_status, 1) << run.err;
    EXPECT_NE(run.err.find("session_save failed (the recording stays recoverable): Database error: Saving the batch "
                           "failed: disk full"),
              std::string::npos)
        << run.err;
    static const std::regex progress_line(R"(\[roast\] \d\d:\d\d  BT)");
    const auto shown = static_cast<std::size_t>(
        std::distance(std::sregex_iterator(run.err.begin(), run.err.end(), progress_line), std::sregex_iterator()));
    ASSERT_GE(shown, 10U) << run.err;

    const auto list = test::run_process({QUELVANE_CLI_PATH, "call", "recovery_list", "--data-dir", data_dir().string()});
    ASSERT_EQ(list.exit_status, 0) << list.err;
    const Json unfinished = Json::parse(list.out);
    ASSERT_EQ(unfinished.size(), 1U);
    // One progress line per sample taken, and every sample is a point of the roast.
    EXPECT_EQ(unfinished[0]["points"].get<std::size_t>(), shown) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Protocols, RoastStopped, ::testing::Values("modbus"),
                         [](const auto &protocol) { return std::string(protocol.param); });

// The errors a script must tell apart, each before anything is recorded.
TEST(RoastCli, ExitStatusesNameTheFailure)
{
    test::TempDir dir;
    {
        Backend backend;
        ASSERT_TRUE(backend.set_up(dir / "data").ok());
        // A roaster whose controller is not there: a port nothing listens on.
        execute(backend,
                "INSERT INTO roasters (id, name, manufacturer, model, capacity, protocol, connection_type, ip_address, "
                "default_port, register_map, is_active) VALUES ('r1', 'Gone', 'Q', 'M', 5, 'modbus', 'tcp', "
                "'127.0.0.1', 1, ?1, 1)",
                Json::array({map_text("modbus", "register_map")}));
    }
    const std::string data = (dir / "data").string();
    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char *message;
    };
    const Case cases[] = {
        {{"roast", "--roaster", "nope", "--data-dir", data}, 3, "no roaster with id \"nope\""},
        {{"roast", "--roaster", "r1", "--profile", "nope", "--data-dir", data}, 3, "no profile with id \"nope\""},
        {{"roast", "--roaster", "r1", "--data-dir", data}, 4, "cannot reach the roaster"},
        {{"roast", "--roaster", "r1", "--stop-after", "soon", "--data-dir", data}, 2, "--stop-after needs a number"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv{QUELVANE_CLI_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto run = test::run_process(argv);
        EXPECT_EQ(run.exit_status, c.status) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty());
    }
    Backend backend;
    ASSERT_TRUE(backend.set_up(dir / "data").ok());
    EXPECT_TRUE(rows(backend, "SELECT id FROM roast_sessions").empty()) << "no session is started before the roaster answers";
}

}  // namespace
