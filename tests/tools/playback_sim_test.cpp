// Profile playback and triggers against the simulated roaster over real Modbus TCP and S7: what the
// simulator's write log shows is what reached the PLC.
#include "simulator.h"
#include "support/temp_dir.h"
#include "write_log.h"

#include "backend/backend.h"
#include "roasting/registry_device_writer.h"
#include "roasting/setpoint_scheduler.h"
#include "roasting/trigger_engine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace quelvane;
using quelvane::sim::Simulator;
using quelvane::sim::SimulatorOptions;

namespace {

// Returns the file's whole content as one string.
std::string read_text(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// For example, protocol "modbus" and kind "register_map" give QUELVANE_SIM_MAPS +
// "/modbus_register_map.json".
std::string map_path(const std::string &protocol, const char *kind)
{
    return std::string(QUELVANE_SIM_MAPS) + "/" + protocol + "_" + kind + ".json";
}

// Each test runs once for "modbus" and once for "s7". The fixture starts a simulator that serves
// only that protocol, connects the backend to it, and builds the command maps from the same map
// files.
class PlaybackOnSimulator : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        log_path = (dir.path() / "writes.jsonl").string();
        ASSERT_EQ(write_log.open(log_path), "");
        SimulatorOptions options;
        (protocol() == "modbus" ? options.modbus_port : options.s7_port) = 0;
        options.run_clock = false;
        sim = std::make_unique<Simulator>(options);
        // The observer is installed before start, so every write the simulated memory receives is
        // appended to the JSONL log. Tests compare what reached the PLC, not what was sent.
        sim->memory().set_write_observer([this](const sim::WriteRecord &record) { write_log.append(record); });
        ASSERT_EQ(sim->start(), "");

        ASSERT_TRUE(backend.set_up(dir.path() / "data").ok());
        // The connection is over TCP: the serial fields are empty and zero, and the address is
        // loopback with the port the simulator chose.
        const Json connect{{"request",
                            {{"portName", ""},
                             {"baudRate", 0},
                             {"protocol", protocol()},
                             {"ipAddress", "127.0.0.1"},
                             {"port", protocol() == "modbus" ? sim->modbus_port() : sim->s7_port()},
                             {"pollIntervalMs", 1000},
                             {"registerMap", read_text(map_path(protocol(), "register_map"))}}}};
        const auto connected = backend.commands().call("serial_connect", connect).get();
        ASSERT_TRUE(connected.ok()) << connected.error().text;
        maps = RoasterCommandMaps::from_columns(read_text(map_path(protocol(), "switch_command_map")),
                                                read_text(map_path(protocol(), "control_command_map")), nullptr);
        // Both maps must parse; playback looks them up through the context.
        ASSERT_TRUE(maps.control_map && maps.switch_map);
    }

    // The disconnect result is ignored, and the simulator is stopped only after the backend has
    // let go of it.
    void TearDown() override
    {
        (void)backend.commands().call("serial_disconnect", Json::object()).get();
        sim->stop();
    }

    const std::string &protocol() const { return GetParam(); }

    /// Lets every write started so far finish and hands its outcome back.
    void settle()
    {
        // Waits at most 100 rounds of 100 ms, about 10 s, and delivers each finished outcome to
        // its caller. A write still pending after that fails the assertion.
        for (int i = 0; writer.pending() > 0 && i < 100; ++i) {
            writer.wait_for_outcome(std::chrono::milliseconds(100));
            writer.deliver();
        }
        ASSERT_EQ(writer.pending(), 0U);
    }

    /// The logged writes since the last call, without their time.
    std::vector<Json> new_writes()
    {
        std::ifstream file(log_path);
        std::vector<Json> lines;
        std::size_t n = 0;
        // Lines already returned by an earlier call (index below seen) are skipped, so each call
        // yields only new records. The "time" field is dropped because it varies from run to run.
        for (std::string line; std::getline(file, line); ++n) {
            if (n < seen)
                continue;
            Json json = Json::parse(line);
            json.erase("time");
            lines.push_back(json);
        }
        seen = n;
        return lines;
    }

    /// A setpoint write as the log shows it on this protocol.
    Json setpoint(int index, int value) const
    {
        // On Modbus the index is the holding-register address. On S7 it is a 16-bit word in DB3 at
        // byte offset index*2, logged as big-endian hex bytes: 61 gives "00 3D" and 5 gives "00
        // 05".
        if (protocol() == "modbus")
            return Json{{"protocol", "modbus"}, {"area", "holding"}, {"address", index}, {"value", value}};
        return Json{{"protocol", "s7"}, {"area", "DB3"}, {"address", index * 2}, {"value", value},
                    {"bytes", std::string(value < 16 ? "00 0" : "00 ") + [&] {
                         char hex[8];
                         std::snprintf(hex, sizeof hex, "%X", value);
                         return std::string(hex);
                     }()}};
    }

    // A context t seconds into a recorded roast, using the fixture's maps.
    PlaybackContext at(double t) { return PlaybackContext{.elapsed = t, .recording = true, .maps = &maps}; }

    test::TempDir dir;
    std::string log_path;
    sim::WriteLog write_log;
    std::unique_ptr<Simulator> sim;
    Backend backend;
    RoasterCommandMaps maps;
    // Declared after backend so that it is constructed after it, because members initialise in
    // declaration order. Writes go through the backend's command registry.
    RegistryDeviceWriter writer{backend.commands()};
    std::vector<ControlEvent> events;
    // Number of log lines new_writes has already returned.
    std::size_t seen = 0;
};

TEST_P(PlaybackOnSimulator, ScheduleReachesThePlcInFiveSecondStepsAndRestartsOnChargeReset)
{
    SetpointScheduler scheduler(writer, [this](const ControlEvent &e) { events.push_back(e); }, nullptr);
    scheduler.load(SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}},
                                                {"air_set", {{{"time", 0}, {"value", 40}}}}}));
    // With no elapsed time or recording set, each channel's first value is sent: burner 60 and air
    // 40.
    scheduler.write_initial(PlaybackContext{.maps = &maps});
    settle();
    EXPECT_EQ(new_writes(), (std::vector<Json>{setpoint(0, 60), setpoint(1, 40)}));

    scheduler.reset();  // recording starts
    for (double t = 1; t <= 4; ++t)
        scheduler.tick(at(t));
    settle();
    // Ticks from 1 to 4 s write nothing; the first scheduled write comes at 5 s.
    EXPECT_TRUE(new_writes().empty()) << "nothing before 5 s of roast time";

    // At 5 s the burner is 60+20*5/120 = 60.83, rounded to 61, and air is sent once at 40. A
    // burner write is then expected every 5 s up to 120 s even where rounding repeats a value:
    // t=15 gives 62.5 and t=20 gives 63.3, both 63. The flat air channel is not written again.
    std::vector<Json> expected{setpoint(0, 61), setpoint(1, 40)};
    for (int t = 10; t <= 120; t += 5)
        expected.push_back(setpoint(0, static_cast<int>(std::llround(60 + 20.0 * t / 120))));
    // Ticks run every second up to 140 s and settle after each. The ticks after 120 s add nothing,
    // since the burner stays at 80.
    for (double t = 5; t <= 140; ++t) {
        scheduler.tick(at(t));
        settle();
    }
    EXPECT_EQ(new_writes(), expected);
    // Each write that reached the PLC raises exactly one control event.
    EXPECT_EQ(events.size(), expected.size());
    EXPECT_EQ(sim->memory().controls().burner, 80);

    // After this reset the first 5 s repeat the earlier values, 61 and 40, because the timeline
    // starts again from zero.
    scheduler.reset();  // a charge reset: the timeline starts over
    for (double t = 1; t <= 5; ++t)
        scheduler.tick(at(t));
    settle();
    EXPECT_EQ(new_writes(), (std::vector<Json>{setpoint(0, 61), setpoint(1, 40)}));
}

TEST_P(PlaybackOnSimulator, TriggersFireOnceAndSwitchesReachThePlc)
{
    SteadyClock clock;
    TriggerEngine engine(writer, clock, [this](const ControlEvent &e) { events.push_back(e); }, nullptr, nullptr);
    // The time value "0:30" is read as 30 s, which events[1].timestamp confirms below.
    const Json time_at_30{{{"id", "c1"}, {"condition", "time"}, {"operation", "gte"}, {"value", "0:30"}}};
    const Json bt_low{{{"id", "c2"}, {"condition", "bt"}, {"operation", "lte"}, {"value", "150"}}};
    // Builds a trigger from a database-style row: the flags are integers, and the conditions and
    // actions are stored as JSON text.
    const auto row = [](const char *id, const Json &conditions, const Json &actions, bool before_tp) {
        return ProfileTrigger::from_row(Json{{"id", id}, {"name", id}, {"enabled", 1}, {"before_tp", before_tp ? 1 : 0},
                                             {"conditions", conditions.dump()}, {"actions", actions.dump()}});
    };
    // "machine_off" is an inverted switch on Modbus; on S7 the charge is a pulse.
    const char *switch_id = protocol() == "modbus" ? "machine_off" : "charge";
    // The before-TP trigger sets air to 55 once BT is at or below 150. The after-TP trigger throws
    // the switch at 30 s.
    engine.load({row("before-tp", bt_low, Json{{{"id", "a"}, {"action", "air_set"}, {"value", 55}}}, true),
                 row("after-tp", time_at_30, Json{{{"id", "b"}, {"action", switch_id}, {"value", 0}}}, false)});
    RoastEventList roast_events;
    DataPoint latest;
    latest.bt = 120;
    auto context = at(10);
    context.latest = &latest;
    context.events = &roast_events;
    // Two ticks at 10 s with BT 120 produce one air write, so a trigger fires only once. The
    // after-TP trigger stays quiet because no TP event exists yet.
    engine.tick(context);
    engine.tick(context);
    settle();
    EXPECT_EQ(new_writes(), (std::vector<Json>{setpoint(1, 55)}));

    // The TP event enables the after-TP trigger, which then fires at 30 s within the 20 to 40 s
    // sweep.
    roast_events.add(make_event(EventType::tp, 60, 95, 200, true));
    for (double t = 20; t <= 40; ++t) {
        context.elapsed = t;
        engine.tick(context);
        settle();
    }
    const auto writes = new_writes();
    // Modbus logs a single coil-0 write of 0. S7 logs two writes to bit 3 of DB3 byte 8, first 0
    // and then 1.
    if (protocol() == "modbus") {
        EXPECT_EQ(writes, (std::vector<Json>{Json{{"protocol", "modbus"}, {"area", "coil"}, {"address", 0}, {"value", 0}}}));
    } else {
        ASSERT_EQ(writes.size(), 2U);
        EXPECT_EQ(writes[0], (Json{{"protocol", "s7"}, {"area", "DB3"}, {"address", 8}, {"bit", 3}, {"value", 0}}));
        EXPECT_EQ(writes[1], (Json{{"protocol", "s7"}, {"area", "DB3"}, {"address", 8}, {"bit", 3}, {"value", 1}}));
    }
    // The two events are the air write at 10 s and the switch at 30 s. The switch event is
    // labelled with "T:" followed by the trigger id.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[1].timestamp, 30);
    EXPECT_EQ(events[1].label, "T:after-tp");
}

TEST_P(PlaybackOnSimulator, TickDoesNotWaitForASilentPlcAndTheFailedWriteIsRetried)
{
    SetpointScheduler scheduler(writer, [this](const ControlEvent &e) { events.push_back(e); }, nullptr);
    scheduler.load(SetpointSchedule::parse(Json{{"air_set", {{{"time", 0}, {"value", 45}}}}}));
    // With the Silent fault the simulator does not answer requests.
    sim->faults().set(sim::Fault::Silent);
    scheduler.tick(at(5));
    // The tick returned while the PLC has not answered.
    EXPECT_EQ(writer.pending(), 1U);
    // No value counts as sent until the PLC has confirmed the write.
    EXPECT_TRUE(scheduler.last_sent_values().empty());
    // settle waits until the unanswered write has finished; no event is recorded for it.
    settle();
    EXPECT_TRUE(events.empty()) << "an unanswered write is not recorded as sent";
    sim->faults().set(sim::Fault::None);

    // The retry is not immediate: the only event lands at 10 s, the next 5 s step, not at 6 s.
    for (double t = 6; t <= 10; ++t) {
        scheduler.tick(at(t));
        settle();
    }
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].timestamp, 10);
    EXPECT_EQ(sim->memory().controls().airflow, 45);
}

// The parameter becomes the test-name suffix, for example Protocols/PlaybackOnSimulator.X/modbus.
INSTANTIATE_TEST_SUITE_P(Protocols, PlaybackOnSimulator, ::testing::Values("modbus", "s7"),
                         [](const auto &protocol) { return std::string(protocol.param); });

}  // namespace
