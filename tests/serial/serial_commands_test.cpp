// The serial commands through the command registry: request checks, results and error texts.
#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "serial/serial_commands.h"
#include "serial/serial_manager.h"

#include "link_test_support.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// Fixture wiring a RecordingPublisher, a SerialManager that publishes into it, an 8-thread pool
// and a registry holding the serial commands; members are declared in the order each needs the
// earlier ones built.
class SerialCommands : public testing::Test
{
protected:
    SerialCommands() { register_serial_commands(registry, manager); }

    // Waits for the command and returns its result dumped as JSON, or the raw error text, so
    // either compares against one string.
    std::string call_text(std::string_view name, const Json &arguments)
    {
        const auto outcome = registry.call(name, arguments).get();
        return outcome.ok() ? outcome.value().dump() : outcome.error().text;
    }

    static Json connect_request(Json overrides)
    {
        Json request = {{"portName", ""}, {"baudRate", 0}, {"protocol", "modbus"}, {"ipAddress", "127.0.0.1"}};
        request.update(overrides);
        return {{"request", request}};
    }

    test::RecordingPublisher events;
    std::shared_ptr<SerialManager> manager = std::make_shared<SerialManager>(events);
    ThreadPool workers{"serial-test", 8};
    CommandRegistry registry{workers};
};

TEST_F(SerialCommands, RequestChecksComeBeforeAnyWork)
{
    struct Case
    {
        std::string command;
        Json arguments;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"serial_list_ports", Json::object(), "[]"},
        {"serial_connect", connect_request({{"protocol", "rs485"}}), "\"Serial error: Unsupported protocol: rs485\""},
        {"serial_connect", connect_request({{"ipAddress", "   "}}),
         "\"Serial error: IP address is required. Configure it in roaster settings.\""},
        {"serial_connect", connect_request({{"ipAddress", nullptr}}),
         "\"Serial error: IP address is required. Configure it in roaster settings.\""},
        {"serial_probe", {{"request", {{"ip", " "}, {"protocol", "s7"}}}}, "\"Serial error: IP address is required for probe\""},
        {"serial_write_db", {{"request", {{"dbNumber", 3}, {"start", 0}, {"value", 10}}}},
         "\"Serial error: Not connected — cannot write to PLC\""},
        {"start_register_scan", {{"request", {{"protocol", "modbus"}, {"startAddress", 0}, {"endAddress", 9}}}},
         "\"Serial error: Not connected to a roaster\""},
        {"stop_register_scan", Json::object(), "null"},
        {"serial_disconnect", Json::object(), "null"},
        // A map is checked as a connection would read it, before it is stored.
        {"serial_check_register_map", {{"registerMap", "{\"protocol\": \"modbus\", \"sensors\": {}}"}},
         "{\"protocol\":\"modbus\"}"},
        {"serial_check_register_map", {{"registerMap", "{\"protocol\": 1}"}},
         "\"Serial error: Register map: invalid type: integer `1`, expected a string\""},
        {"serial_check_register_map", {{"registerMap", "{\"protocol\": \"opc\"}"}},
         "\"Serial error: Register map: unknown variant `opc`, expected `modbus` or `s7`\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command + " " + c.arguments.dump());
        const auto outcome = registry.call(c.command, c.arguments).get();
        // Error texts are dumped as JSON strings so both kinds of outcome compare as JSON text
        // against `expected`.
        EXPECT_EQ(outcome.ok() ? outcome.value().dump() : Json(outcome.error().text).dump(), c.expected);
    }
    // A number outside its member's range is rejected by the argument decoding.
    const auto out_of_range = registry.call("serial_write_register", {{"request", {{"address", 1}, {"value", 40000}}}}).get();
    ASSERT_FALSE(out_of_range.ok());
    EXPECT_TRUE(out_of_range.error().text.starts_with("invalid args `request` for command `serial_write_register`"))
        << out_of_range.error().text;
}

TEST_F(SerialCommands, ConnectProbeWriteAgainstTheSimulator)
{
    // The 60000 ms poll interval below leaves only the first roasting:data event within this
    // test's run, which is the one checked.
    auto simulator = test::start_simulator();
    const auto port = simulator->modbus_port();

    // A map that does not parse is dropped; the connection goes on without one.
    const auto connected = registry.call("serial_connect", connect_request({{"port", port}, {"registerMap", "{\"protocol\": 1}"},
                                                                          {"pollIntervalMs", 60000}})).get();
    // The unparsable map still lets the connect succeed; the first roasting:data payload then
    // carries no dbBlocks key.
    ASSERT_TRUE(connected.ok()) << connected.error().text;
    EXPECT_EQ(connected.value().dump(),
              R"({"success":true,"deviceInfo":{"manufacturer":"Modbus:127.0.0.1","model":"Modbus-TCP","firmware":"TCP"}})");
    ASSERT_TRUE(events.wait_for_count("roasting:data", 1));
    EXPECT_FALSE(events.payloads("roasting:data").front().contains("dbBlocks"));

    // -1 goes out as the 16-bit pattern 0xFFFF; the unit id defaults to 1.
    EXPECT_EQ(call_text("serial_write_register", {{"request", {{"address", 7}, {"value", -1}}}}), "null");
    std::vector<std::uint16_t> registers;
    ASSERT_TRUE(simulator->memory().read_registers(true, 7, 1, registers));
    // 0xFFFF is the 16-bit two's-complement pattern of -1.
    EXPECT_EQ(registers[0], 0xFFFF);
    EXPECT_EQ(call_text("serial_write_coil", {{"request", {{"address", 0}, {"value", false}, {"unitId", 3}}}}), "null");
    // Writing false to coil 0 turns machine_on off in the simulator, with unit id 3 accepted.
    EXPECT_FALSE(simulator->memory().controls().machine_on);

    // S7 commands use the current connection's host and port whatever its protocol: here a Modbus
    // server, which does not speak S7.
    const auto s7_on_modbus = registry.call("serial_read_db_int", {{"request", {{"dbNumber", 3}, {"start", 0}}}}).get();
    ASSERT_FALSE(s7_on_modbus.ok());
    // The S7 handshake runs against the Modbus port and every TSAP candidate fails there.
    EXPECT_TRUE(s7_on_modbus.error().text.starts_with("Serial error: S7 COTP: all TSAP combinations failed. Last error: "))
        << s7_on_modbus.error().text;

    const auto probe = registry.call("serial_probe", {{"request", {{"ip", "127.0.0.1"}, {"protocol", "modbus"}, {"port", port}}}}).get();
    ASSERT_TRUE(probe.ok());
    std::vector<std::string> keys;
    for (const auto &[key, value] : probe.value().items())
        keys.push_back(key);
    // The key order is checked too, so the probe result's field order is part of its output.
    EXPECT_EQ(keys, (std::vector<std::string>{"status", "detail", "tcpReachable", "protocolOk", "latencyMs"}));
    EXPECT_EQ(probe.value()["status"], "ready");

    EXPECT_EQ(call_text("serial_disconnect", Json::object()), "null");
    EXPECT_FALSE(manager->connected());
}

TEST_F(SerialCommands, DeviceWritesReachTheControllerInTheOrderIssuedOverOneConnection)
{
    auto simulator = test::start_simulator();
    ASSERT_EQ(call_text("serial_connect", connect_request({{"port", simulator->modbus_port()}, {"pollIntervalMs", 60'000}})),
              R"({"success":true,"deviceInfo":{"manufacturer":"Modbus:127.0.0.1","model":"Modbus-TCP","firmware":"TCP"}})");
    // Counted before the writes; exactly one more afterwards means all 24 writes shared one new
    // connection.
    const auto connections = simulator->modbus()->connections();

    // Issued back to back without waiting, as a setpoint scheduler and a slider do.
    std::vector<std::future<CallOutcome>> calls;
    std::vector<std::string> expected;
    // Every third call (i = 2, 5, 8, …) writes coil 2, true when i is even: i = 2 gives 1, i = 5
    // gives 0; the others write i into holding register 1.
    for (int i = 0; i < 24; ++i) {
        if (i % 3 == 2) {
            calls.push_back(registry.call("serial_write_coil", {{"request", {{"address", 2}, {"value", i % 2 == 0}}}}));
            expected.push_back("coil 2=" + std::string(i % 2 == 0 ? "1" : "0"));
        } else {
            calls.push_back(registry.call("serial_write_register", {{"request", {{"address", 1}, {"value", i}}}}));
            expected.push_back("holding 1=" + std::to_string(i));
        }
    }
    // Every future is awaited before memory is checked, so all writes have finished.
    for (auto &call : calls) {
        const auto outcome = call.get();
        EXPECT_TRUE(outcome.ok()) << outcome.error().text;
    }
    // The simulator's write log must match the issue order exactly even though the registry runs
    // calls on an 8-thread pool.
    EXPECT_EQ(simulator->memory().writes(), expected);
    EXPECT_EQ(simulator->modbus()->connections(), connections + 1);
}

}  // namespace
}  // namespace quelvane
