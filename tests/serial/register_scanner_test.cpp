// The register scanner: change classes, pass request counts, S7 probing and chunking, and the
// events of a running scan, against the simulated roaster.
#include "serial/register_scanner.h"
#include "serial/s7_session.h"
#include "serial/serial_manager.h"
#include "serial/modbus_session.h"
#include "serial/tcp_socket.h"

#include "link_test_support.h"

#include <gtest/gtest.h>


namespace quelvane {
namespace {

using test::RecordingPublisher;

// Connects to the first resolved endpoint with a 3 s connect timeout and a 2 s read timeout; the
// result of setting the timeout is ignored.
std::unique_ptr<TcpSocket> open_stream(std::uint16_t port)
{
    auto endpoints = TcpSocket::resolve("127.0.0.1", port);
    auto socket = TcpSocket::connect(endpoints->front(), std::chrono::seconds(3));
    (void)socket->set_read_timeout(std::chrono::seconds(2));
    return std::make_unique<TcpSocket>(std::move(socket).value());
}

TEST(RegisterScanner, ChangeClasses)
{
    struct Case
    {
        double old_value, new_value;
        std::string expected;
    };
    // An empty string means no change. Traced: 20→21 is "binary", 20→21.5 and 20→20.5 are
    // "gradual", 20→22 and 1→255 are "significant", and every pair involving 0 or 255 shown here
    // is "binary".
    for (const Case &c : {Case{0, 1, "binary"}, Case{255, 0, "binary"}, Case{0, 65535, "binary"},
                          Case{20, 21, "binary"}, Case{21, 20, "binary"}, Case{20, 21.5, "gradual"},
                          Case{20, 20.5, "gradual"}, Case{20, 22, "significant"}, Case{1, 255, "significant"},
                          Case{20, 20, ""}, Case{0.1, 0.1 + 1e-17, ""}})
        EXPECT_EQ(classify_change(c.old_value, c.new_value), c.expected) << c.old_value << " -> " << c.new_value;
}

TEST(RegisterScanner, ModbusPassesUseRequestsOf125)
{
    auto simulator = test::start_simulator();
    ModbusSession session(open_stream(simulator->modbus_port()), 1);
    struct Case
    {
        std::uint16_t start, end;
        std::uint64_t requests;
        std::uint32_t scanned, errors;
    };
    // Ranges are inclusive: 0…999 is 1000 registers, which is 8 requests of 125, and 0…1000 adds a
    // ninth request for one register. A range whose end comes before its start sends nothing.
    for (const Case &c : {Case{0, 999, 8, 1000, 0}, Case{0, 1000, 9, 1001, 0}, Case{1000, 1100, 1, 0, 1},
                          Case{5, 4, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        const auto before = simulator->modbus()->requests();
        const ScanPass pass = scan_modbus(session, 3, c.start, c.end);
        EXPECT_EQ(simulator->modbus()->requests() - before, c.requests);
        EXPECT_EQ(pass.scanned, c.scanned);
        EXPECT_EQ(pass.errors, c.errors);  // 1000 … 1100 leaves the 1024-register table
        EXPECT_EQ(pass.snapshot.size(), c.scanned);
    }
    // The second argument set to 4 instead of 3 labels the snapshot keys "input".
    const ScanPass inputs = scan_modbus(session, 4, 0, 1);
    EXPECT_EQ(inputs.snapshot.begin()->first.first, "input");
}

TEST(RegisterScanner, S7ProbeFindsTheReadableLengthAndChunksRestartDecoding)
{
    auto simulator = test::start_simulator();
    // Adds DB4 with 500 bytes, so a readable run is longer than one 240-byte PDU.
    simulator->memory().add_block(4, 500);
    auto session = S7Session::connect(open_stream(simulator->s7_port()));
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->pdu_size(), 240);

    // DB1 holds 60 bytes: a 0 … 999 range probes down to exactly 60.
    const auto length = probe_s7_length(*session, 0x84, 1, 0, 999);
    ASSERT_TRUE(length.ok());
    EXPECT_EQ(*length, 60u);
    const auto missing = probe_s7_length(*session, 0x84, 9, 0, 999);
    EXPECT_EQ(missing.ok() ? "ok" : missing.error().display(),
              "Serial error: S7 area 0x84 db=9 has no readable data at offset 0");

    // Larger than one PDU: the probe still finds the whole readable run.
    const auto beyond_pdu = probe_s7_length(*session, 0x84, 4, 0, 999);
    ASSERT_TRUE(beyond_pdu.ok());
    EXPECT_EQ(*beyond_pdu, 500u);
    // From offset 10 through 443 the probe finds 443 − 10 + 1 = 434 bytes.
    EXPECT_EQ(probe_s7_length(*session, 0x84, 4, 10, 443).value_or(0), 434u);

    // Chunks of 240 - 18 = 222 bytes; float decoding restarts at each chunk's first byte.
    const ScanPass pass = scan_s7(*session, 0x84, 4, true, 0, 443);
    EXPECT_EQ(pass.errors, 0u);
    EXPECT_TRUE(pass.snapshot.contains({"db4", 216}));
    EXPECT_FALSE(pass.snapshot.contains({"db4", 220}));
    EXPECT_TRUE(pass.snapshot.contains({"db4", 222}));
    EXPECT_TRUE(pass.snapshot.contains({"db4", 438}));
    EXPECT_EQ(pass.scanned, 55u + 55u);

    // Four bytes of area 0x83 decoded as integers give two entries.
    const ScanPass ints = scan_s7(*session, 0x83, 1, false, 0, 3);  // flags: labelled "m"
    EXPECT_EQ(ints.snapshot.size(), 2u);
    EXPECT_EQ(ints.snapshot.begin()->first.first, "m");
}

TEST(RegisterScanner, DiffReportsChangesOnlyAfterANonEmptyBaseline)
{
    RecordingPublisher events;
    const ScanSnapshot empty;
    ScanSnapshot first{{{"holding", 1}, 0.0}, {{"holding", 2}, 20.0}, {{"holding", 3}, 7.0}};
    ScanSnapshot second{{{"holding", 1}, 1.0}, {{"holding", 2}, 22.0}, {{"holding", 3}, 7.0}, {{"holding", 4}, 9.0}};
    // An empty baseline emits nothing, so the first pass only sets the baseline.
    diff_and_emit(events, empty, first, std::nullopt);
    EXPECT_TRUE(events.events().empty());
    // Only addresses 1 (0→1, binary) and 2 (20→22, significant) are reported; address 3 is
    // unchanged, and address 4, which appears only in the newer snapshot, gets no event.
    diff_and_emit(events, first, second, std::nullopt);
    const auto changes = events.payloads("register-scan:change");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]["address"], 1);
    EXPECT_EQ(changes[0]["area"], "holding");
    EXPECT_TRUE(changes[0]["dbNumber"].is_null());
    EXPECT_EQ(changes[0]["changeType"], "binary");
    EXPECT_EQ(changes[1]["changeType"], "significant");
    std::vector<std::string> keys;
    for (const auto &[key, value] : changes[0].items())
        keys.push_back(key);
    // The member order of the change payload is fixed as listed here.
    EXPECT_EQ(keys, (std::vector<std::string>{"address", "area", "dbNumber", "oldValue", "newValue", "changeType",
                                              "timestamp"}));
    // Identical snapshots emit nothing, even with a DB number given.
    diff_and_emit(events, second, second, 1);
    EXPECT_EQ(events.payloads("register-scan:change").size(), 2u);
}

TEST(RegisterScanner, ScanThroughTheManagerReportsChangesAfterTheBaseline)
{
    auto simulator = test::start_simulator();
    RecordingPublisher events;
    SerialManager manager(events);
    ScanRequest request{.protocol = "modbus", .start_address = 0, .end_address = 999, .scan_interval_ms = 20};
    // Starting a scan needs a live connection; stopping a scan that is not running succeeds at
    // once.
    auto not_connected = manager.start_scan(request);
    EXPECT_EQ(not_connected.ok() ? "ok" : not_connected.error().display(), "Serial error: Not connected to a roaster");
    EXPECT_TRUE(manager.stop_scan().ok());  // nothing running: returns at once

    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, simulator->modbus_port(), 60'000).ok());
    ASSERT_TRUE(manager.start_scan(request).ok());
    // Waiting for the first snapshot makes sure the baseline exists before the register changes,
    // so the write is reported as a change.
    ASSERT_TRUE(events.wait_for_count("register-scan:snapshot", 1));
    simulator->memory().write_register(500, 300);  // a holding register jumps
    ASSERT_TRUE(events.wait_for_count("register-scan:change", 1));
    // The scan outlives a disconnect; only stop ends it.
    ASSERT_TRUE(manager.disconnect().ok());
    const auto snapshots = events.payloads("register-scan:snapshot").size();
    ASSERT_TRUE(events.wait_for_count("register-scan:snapshot", snapshots + 1));
    ASSERT_TRUE(manager.stop_scan().ok());

    const auto statuses = events.payloads("register-scan:status");
    // Exactly two statuses, "scanning" and then "stopped"; the disconnect added none.
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0].dump(), R"({"status":"scanning","message":null})");
    EXPECT_EQ(statuses[1].dump(), R"({"status":"stopped","message":null})");
    const auto snapshot = events.payloads("register-scan:snapshot").front();
    // total counts the requested range 0…999, and scanned counts the registers that were read.
    EXPECT_EQ(snapshot.dump(), R"({"total":1000,"scanned":1000,"errors":0})");
    const auto change = events.payloads("register-scan:change").front();
    EXPECT_EQ(change["address"], 500);
    EXPECT_EQ(change["oldValue"], 0.0);
    EXPECT_EQ(change["newValue"], 300.0);
    EXPECT_EQ(change["changeType"], "significant");
}

TEST(RegisterScanner, S7ScanEndsWithAnErrorWhenTheAreaIsUnreadable)
{
    auto simulator = test::start_simulator();
    RecordingPublisher events;
    SerialManager manager(events);
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "s7", std::nullopt, simulator->s7_port(), 60'000).ok());
    // The request says Modbus; the connection's protocol wins.
    ASSERT_TRUE(manager.start_scan(ScanRequest{.protocol = "modbus", .db_number = 9, .start_address = 0,
                                               .end_address = 999}).ok());
    // The second status is the error, which ends the scan; the error comes from the S7 probe of
    // the missing DB9.
    ASSERT_TRUE(events.wait_for_count("register-scan:status", 2));
    EXPECT_EQ(events.payloads("register-scan:status")[1].dump(),
              R"({"status":"error","message":"Serial error: S7 area 0x84 db=9 has no readable data at offset 0"})");
    EXPECT_TRUE(manager.stop_scan().ok());
}

}  // namespace
}  // namespace quelvane
