// The command-line client's serve mode connected to the simulated roaster: live samples come out
// as JSON event lines.
#include "simulator.h"
#include "support/process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using namespace quelvane::sim;
using nlohmann::ordered_json;

TEST(SimCliServe, ServeStreamsLiveSamplesFromTheSimulator)
{
    // This simulator serves Modbus with the machine on and is advanced 200 s before start, so ET
    // is already above 25 when sampling begins.
    SimulatorOptions data_options;
    data_options.modbus_port = 0;
    Simulator roaster(data_options);
    roaster.memory().set_controls(Controls{.burner = 70, .airflow = 40, .drum = 60, .machine_on = true});
    roaster.advance(200.0);
    ASSERT_EQ(roaster.start(), "");
    // A second controller that confirms the S7 connection but never answers the setup: probing it
    // takes the 2 s read time-out, during which the first connection streams samples.
    SimulatorOptions silent_options;
    silent_options.s7_port = 0;
    silent_options.run_clock = false;
    Simulator silent(silent_options);
    ASSERT_EQ(silent.start(), "");
    silent.faults().set(Fault::Silent);

    // QUELVANE_SIM_MAPS is joined to the file name by string-literal concatenation.
    std::ifstream map_file(QUELVANE_SIM_MAPS "/modbus_register_map.json");
    std::stringstream map_text;
    map_text << map_file.rdbuf();
    // ordered_json keeps keys in insertion order. pollIntervalMs is 0 here.
    ordered_json connect = {
        {"id", 1},
        {"command", "serial_connect"},
        {"args", {{"request", {{"portName", ""}, {"baudRate", 0}, {"protocol", "modbus"}, {"ipAddress", "127.0.0.1"},
                               {"port", roaster.modbus_port()}, {"pollIntervalMs", 0},
                               {"registerMap", map_text.str()}}}}}};
    ordered_json probe = {{"id", 2},
                          {"command", "serial_probe"},
                          {"args", {{"request", {{"ip", "127.0.0.1"}, {"protocol", "s7"}, {"port", silent.s7_port()}}}}}};

    quelvane::test::TempDir data;
    // Both requests go in a single stdin; the client must still exit with status 0 once both are
    // answered.
    const auto result = quelvane::test::run_process({QUELVANE_CLI_PATH, "serve", "--data-dir", data.path().string()},
                                                    connect.dump() + "\n" + probe.dump() + "\n");
    ASSERT_EQ(result.exit_status, 0) << result.err;

    std::istringstream lines(result.out);
    std::string line;
    std::vector<ordered_json> samples;
    ordered_json connected, probed;
    while (std::getline(lines, line)) {
        auto json = ordered_json::parse(line);
        // Event lines with event "roasting:data" supply the samples. Answers are matched by id,
        // and value("id", 0) gives 0 for lines that have none.
        if (json.contains("event") && json["event"] == "roasting:data")
            samples.push_back(json["payload"]);
        else if (json.value("id", 0) == 1)
            connected = json;
        else if (json.value("id", 0) == 2)
            probed = json;
    }
    EXPECT_EQ(connected["ok"]["deviceInfo"]["model"], "Modbus-TCP");
    EXPECT_EQ(probed["ok"]["status"], "standby");
    // At least two samples must arrive while the probe waits out the silent controller.
    ASSERT_GE(samples.size(), 2u);
    const auto &sample = samples.back();
    EXPECT_EQ(sample["sessionId"], "live");
    EXPECT_GT(sample["et"].get<double>(), 25.0);
    // The setpoint (holding register 0) and BT (input register 0) share an address, not a value.
    EXPECT_EQ(sample["dbBlocks"][0]["parsed"]["burner_set"], 70.0);
    // Because the line was parsed as ordered_json, items() follows the order the client wrote the
    // keys, and that order is checked exactly.
    std::vector<std::string> keys;
    for (const auto &[key, value] : sample.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "timestamp", "bt", "et", "ror", "airRor", "power",
                                              "airflow", "drumSpeed", "pressure", "dbBlocks"}));
}
