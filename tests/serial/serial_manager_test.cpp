// SerialManager against the simulated roaster and the real peers: connect, probe, disconnect,
// the cached S7 write session and the device operations.
#include "serial/register_map.h"
#include "serial/serial_manager.h"
#include "serial/worker_thread.h"

#include "link_test_support.h"
#include "peer_process.h"
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <future>

namespace quelvane {
namespace {

using test::RecordingPublisher;

std::string error_text(const Result<void> &result)
{
    return result.ok() ? "ok" : result.error().display();
}

template <class T>
std::string error_text(const Result<T> &result)
{
    return result.ok() ? "ok" : result.error().display();
}

RegisterMap simulator_map(std::string_view protocol)
{
    const std::string text = protocol == "s7"
        ? R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "address": 0, "dataType": "f32", "scale": 1}}})"
        : R"({"protocol": "modbus", "sensors": {"bt": {"enabled": true, "address": 0, "dataType": "i16", "scale": 10}}})";
    return parse_register_map(text).value();
}

TEST(SanitizeHost, SchemesBlanksAndTrailingSlashes)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  192.168.0.5 ", "192.168.0.5"},
        {"https://192.168.0.5/", "192.168.0.5"},
        {"http://roaster.local//", "roaster.local"},
        {"https://http://10.0.0.1", "10.0.0.1"},
        {"HTTPS://10.0.0.1", "HTTPS://10.0.0.1"},  // case-sensitive: left for the resolver to reject
        {"http://10.0.0.1:8502/path/", "10.0.0.1:8502/path"},
    };
    for (const auto &[input, expected] : cases)
        EXPECT_EQ(sanitize_host(input), expected) << input;
}

TEST(SerialManager, ConnectsToEitherProtocolAndDisconnectsCleanly)
{
    auto simulator = test::start_simulator();
    RecordingPublisher events;
    SerialManager manager(events);

    auto s7 = manager.connect_tcp(" https://127.0.0.1/", "s7", simulator_map("s7"), simulator->s7_port(), 50);
    ASSERT_TRUE(s7.ok()) << s7.error().display();
    EXPECT_EQ(s7->manufacturer, "S7:127.0.0.1");
    EXPECT_EQ(s7->model, "S7-PLC");
    EXPECT_EQ(s7->firmware, "0.0.0");
    ASSERT_TRUE(events.wait_for_count("roasting:data", 2));
    const auto info = manager.get_conn_info();
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->host, "127.0.0.1");
    EXPECT_EQ(info->protocol, "s7");
    EXPECT_EQ(info->port, simulator->s7_port());

    // A protocol outside "s7" takes the Modbus path; the previous connection goes first.
    auto modbus = manager.connect_tcp("127.0.0.1", "phidget", simulator_map("modbus"), simulator->modbus_port(), 50);
    ASSERT_TRUE(modbus.ok()) << modbus.error().display();
    EXPECT_EQ(modbus->manufacturer, "Modbus:127.0.0.1");
    EXPECT_EQ(modbus->model, "Modbus-TCP");
    EXPECT_EQ(modbus->firmware, "TCP");
    EXPECT_EQ(manager.get_conn_info()->protocol, "modbus");

    ASSERT_TRUE(manager.disconnect().ok());
    const auto published = events.events().size();
    EXPECT_FALSE(manager.connected());
    EXPECT_EQ(error_text(manager.get_conn_info()), "Serial error: Not connected — cannot write to PLC");
    // The reader was joined: nothing is published after disconnect returned.
    simulator->advance(1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(events.events().size(), published);
}

TEST(SerialManager, ModbusCheckFallsBackToHoldingRegisters)
{
    sim::SimulatorOptions options;
    options.modbus.input_registers = false;
    auto simulator = test::start_simulator(options);
    RecordingPublisher events;
    SerialManager manager(events);
    EXPECT_TRUE(manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, simulator->modbus_port(), 1000).ok());

    // pymodbus, a Modbus server we did not write, passes the check on function 4 directly.
    test::PeerProcess pymodbus(test::pymodbus_server_command());
    ASSERT_NE(pymodbus.port(), 0) << pymodbus.error();
    EXPECT_EQ(error_text(manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, pymodbus.port(), 1000)), "ok");
}

TEST(SerialManager, ConnectFailuresLeaveTheManagerDisconnected)
{
    auto simulator = test::start_simulator();
    RecordingPublisher events;
    SerialManager manager(events);
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, simulator->modbus_port(), 1000).ok());

    // A controller that answers nonsense to both checks.
    simulator->faults().set(sim::Fault::Garbage);
    const auto garbage = manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, simulator->modbus_port(), 1000);
    EXPECT_TRUE(error_text(garbage).starts_with("Serial error: Modbus verification read failed: Serial error: Modbus"))
        << error_text(garbage);
    EXPECT_FALSE(manager.connected());
    simulator->faults().set(sim::Fault::None);

    const std::uint16_t closed_port = test::closed_port();
    const auto refused = manager.connect_tcp("127.0.0.1", "s7", std::nullopt, closed_port, 1000);
    EXPECT_EQ(error_text(refused),
              "Serial error: S7 TCP connect to 127.0.0.1:" + std::to_string(closed_port) + " failed: Connection refused");
    const auto upper = manager.connect_tcp("HTTPS://127.0.0.1", "modbus", std::nullopt, 502, 1000);
    EXPECT_TRUE(error_text(upper).starts_with("Serial error: DNS resolve failed for HTTPS://127.0.0.1:502: "))
        << error_text(upper);
    EXPECT_FALSE(manager.connected());
}

TEST(SerialManager, SecondConnectWhileOneRunsIsRejectedAtOnce)
{
    test::Signal first_check_arrived;
    test::Signal release;
    // A Modbus controller that holds its answer to the protocol check until the test lets it go.
    test::ScriptedPeer peer([&](test::PeerConnection &connection) {
        const auto request = connection.read(12);
        first_check_arrived.raise();
        release.wait();
        // Transaction and protocol id, length 5 (unit, function, byte count, two data bytes), unit,
        // function, then one register holding 7.
        const test::Bytes reply{request[0], request[1], 0, 0, 0, 5, request[6], request[7], 2, 0x00, 0x07};
        connection.send(reply);
    });
    RecordingPublisher events;
    SerialManager manager(events);
    auto first = std::async(std::launch::async, [&] {
        return manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, peer.port(), 60'000);
    });
    ASSERT_TRUE(first_check_arrived.wait());
    const auto second = manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, peer.port(), 1000);
    EXPECT_EQ(error_text(second), "Serial error: Connection already in progress");
    release.raise();
    EXPECT_EQ(error_text(first.get()), "ok");
    EXPECT_TRUE(manager.connected());
    ASSERT_TRUE(manager.disconnect().ok());
    EXPECT_EQ(peer.finish(), "");
}

TEST(SerialManager, ProbeOutcomes)
{
    auto simulator = test::start_simulator();
    const std::uint16_t closed_port = test::closed_port();
    struct Case
    {
        std::string protocol;
        std::uint16_t port;
        std::string status;
        std::string detail;  // prefix
        bool reachable, protocol_ok;
    };
    const std::vector<Case> cases{
        {"s7", simulator->s7_port(), "ready", "Roaster is ready", true, true},
        {"modbus", simulator->modbus_port(), "ready", "Roaster is ready", true, true},
        {"modbus", simulator->s7_port(), "standby",
         "TCP reachable but protocol verification failed — roaster may be in standby", true, false},
        {"s7", simulator->modbus_port(), "standby",
         "TCP reachable but protocol verification failed — roaster may be in standby", true, false},
        {"s7", closed_port, "unreachable", "TCP connect failed: Connection refused", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.protocol + " " + std::to_string(c.port));
        const ProbeResult result = SerialManager::probe_tcp("http://127.0.0.1/", c.protocol, c.port);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.detail.starts_with(c.detail)) << result.detail;
        EXPECT_EQ(result.tcp_reachable, c.reachable);
        EXPECT_EQ(result.protocol_ok, c.protocol_ok);
    }
}

TEST(SerialManager, S7WriteSessionIsReusedAndReplacedWhenStale)
{
    sim::SimulatorOptions options;
    auto simulator = test::start_simulator(options);
    const std::uint16_t port = simulator->s7_port();
    RecordingPublisher events;
    SerialManager manager(events);
    EXPECT_EQ(error_text(manager.write_db_int(3, 0, 10)), "Serial error: Not connected — cannot write to PLC");
    // No map: the acquisition loop reads nothing, so every request below is a device command's.
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "s7", std::nullopt, port, 60'000).ok());
    const auto after_connect = simulator->s7()->connections();

    ASSERT_EQ(error_text(manager.write_db_int(3, 0, 55)), "ok");
    ASSERT_EQ(error_text(manager.write_db_bool(3, 8, 1, true)), "ok");
    ASSERT_EQ(error_text(manager.write_db_real(1, 20, 1.5F)), "ok");
    EXPECT_EQ(manager.read_db_int(3, 0).value_or(-1), 55);
    EXPECT_EQ(simulator->s7()->connections(), after_connect + 1);  // one session for all four
    EXPECT_EQ(simulator->memory().controls().burner, 55);
    EXPECT_TRUE(simulator->memory().controls().cooling);

    // The controller restarts on the same port: the cached session is dead, the next write goes
    // through a fresh one on the same call.
    simulator->stop();
    simulator.reset();
    options.s7_port = port;
    options.modbus_port = 0;
    auto restarted = test::start_simulator(options);
    ASSERT_EQ(error_text(manager.write_db_int(3, 2, 33)), "ok");
    EXPECT_EQ(restarted->memory().controls().airflow, 33);
    EXPECT_EQ(restarted->s7()->connections(), 1u);

    // An operation the controller refuses fails without poisoning the next one.
    EXPECT_EQ(error_text(manager.write_db_int(9, 0, 1)), "Serial error: S7 write DB9 return code: 0x0A");
    EXPECT_EQ(error_text(manager.write_db_int(3, 4, 44)), "ok");

    // The controller is gone: the cached session fails, and so does the fresh connection.
    restarted->stop();
    EXPECT_EQ(error_text(manager.write_db_bool(3, 8, 0, true)), "Serial error: S7 write TCP connect failed: Connection refused");
    EXPECT_EQ(error_text(manager.write_coil(0, true, 1)), "Serial error: Modbus write TCP connect failed: Connection refused");
}

TEST(SerialManager, ModbusWritesReuseOneConnectionPerLink)
{
    sim::SimulatorOptions options;
    auto simulator = test::start_simulator(options);
    const std::uint16_t port = simulator->modbus_port();
    RecordingPublisher events;
    SerialManager manager(events);
    EXPECT_EQ(error_text(manager.write_coil(0, true, 1)), "Serial error: Not connected — cannot write to PLC");
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, port, 60'000).ok());
    const auto connections = simulator->modbus()->connections();
    ASSERT_EQ(error_text(manager.write_register(1, 0xFFFF, 1)), "ok");
    ASSERT_EQ(error_text(manager.write_coil(2, true, 1)), "ok");
    EXPECT_EQ(simulator->modbus()->connections(), connections + 1);
    EXPECT_EQ(simulator->memory().controls().airflow, -1);  // 0xFFFF as a signed setpoint
    EXPECT_TRUE(simulator->memory().controls().stirrer);
    EXPECT_EQ(error_text(manager.write_register(5000, 1, 1)), "Serial error: Modbus write register exception: code=0x02");

    // The controller restarts on the same port: the kept connection is dead, and the write goes
    // through a fresh one on the same call.
    simulator->stop();
    simulator.reset();
    options.modbus_port = port;
    options.s7_port = 0;
    auto restarted = test::start_simulator(options);
    ASSERT_EQ(error_text(manager.write_register(1, 12, 1)), "ok");
    EXPECT_EQ(restarted->memory().controls().airflow, 12);

    // A new link gets a connection of its own. Connected over S7, a coil write still goes to the
    // connection's port, which does not speak Modbus: the S7 server drops the frame and the
    // connection.
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "s7", std::nullopt, restarted->s7_port(), 60'000).ok());
    const auto coil_on_s7 = manager.write_coil(0, true, 1);
    EXPECT_TRUE(error_text(coil_on_s7).starts_with("Serial error: Modbus write coil response failed: "))
        << error_text(coil_on_s7);
}

TEST(SerialManager, DisconnectIssuedDuringAConnectWins)
{
    test::Signal check_arrived;
    test::Signal release;
    // A Modbus controller that holds its answer to the protocol check until the test lets it go.
    test::ScriptedPeer peer([&](test::PeerConnection &connection) {
        const auto request = connection.read(12);
        check_arrived.raise();
        release.wait();
        const test::Bytes reply{request[0], request[1], 0, 0, 0, 5, request[6], request[7], 2, 0x00, 0x07};
        connection.send(reply);
    });
    RecordingPublisher events;
    SerialManager manager(events);
    auto connecting = std::async(std::launch::async, [&] {
        return manager.connect_tcp("127.0.0.1", "modbus", simulator_map("modbus"), peer.port(), 10);
    });
    ASSERT_TRUE(check_arrived.wait());
    ASSERT_TRUE(manager.disconnect().ok());
    // The handshake is cut short rather than waited out, and the connect reports that it lost.
    EXPECT_EQ(error_text(connecting.get()), "Serial error: Connect cancelled: disconnected while connecting");
    release.raise();
    (void)peer.finish();  // its answer may find the connection gone
    EXPECT_FALSE(manager.connected());
    EXPECT_TRUE(events.payloads("roasting:data").empty());

    // The manager is not left half-way: the next connect works.
    auto simulator = test::start_simulator();
    EXPECT_EQ(error_text(manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, simulator->modbus_port(), 1000)), "ok");
}

/// Waits (5 s at most) until `done` holds.
bool eventually(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(SerialManager, DisconnectCutsReadsBlockedOnASilentControllerShort)
{
    // Each read below would wait out a 2 s (reader) or 3 s (device command) time-out. What is
    // checked is that the disconnect ended the read rather than the time-out: it returns before the
    // shorter of them could have run out, however slow the machine (no speed target here).
    constexpr auto prompt = std::chrono::milliseconds(1900);
    auto simulator = test::start_simulator();
    RecordingPublisher events;
    SerialManager manager(events);

    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "modbus", simulator_map("modbus"), simulator->modbus_port(), 20).ok());
    ASSERT_TRUE(events.wait_for_count("roasting:data", 1));
    simulator->faults().set(sim::Fault::Silent);
    const auto asked = simulator->modbus()->requests();
    ASSERT_TRUE(eventually([&] { return simulator->modbus()->requests() > asked; }));
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager.disconnect().ok());
    EXPECT_LT(std::chrono::steady_clock::now() - started, prompt);
    // A read failure caused by the stop is not reported as the controller's.
    for (const auto &status : events.payloads("roasting:status"))
        EXPECT_NE(status["status"], "error") << status.dump();
    simulator->faults().set(sim::Fault::None);

    // An S7 device write waiting for a silent controller's reply.
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "s7", std::nullopt, simulator->s7_port(), 60'000).ok());
    ASSERT_EQ(error_text(manager.write_db_int(3, 0, 1)), "ok");
    simulator->faults().set(sim::Fault::Silent);
    const auto s7_asked = simulator->s7()->requests();
    auto writing = std::async(std::launch::async, [&] { return manager.write_db_int(3, 0, 2); });
    ASSERT_TRUE(eventually([&] { return simulator->s7()->requests() > s7_asked; }));
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(manager.disconnect().ok());
    const auto written = writing.get();
    EXPECT_LT(std::chrono::steady_clock::now() - started, prompt);
    EXPECT_FALSE(written.ok());
    EXPECT_FALSE(manager.connected());
}

TEST(WorkerThread, AFailureEscapingTheOperationFailsTheCallNotTheProcess)
{
    const auto names = worker_names("Write thread");
    const auto thrown = run_on_worker<void>(names, []() -> Result<void> { throw std::runtime_error("boom"); });
    EXPECT_EQ(error_text(thrown), "Serial error: Write thread panicked: boom");
    const auto unknown = run_on_worker<int>(names, []() -> Result<int> { throw 7; });
    EXPECT_EQ(error_text(unknown), "Serial error: Write thread panicked (unknown cause)");
    EXPECT_EQ(run_on_worker<int>(names, []() -> Result<int> { return 5; }).value_or(0), 5);
}

}  // namespace
}  // namespace quelvane
