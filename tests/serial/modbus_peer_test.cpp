// Our Modbus client against Modbus servers we did not write: libmodbus and pymodbus. Both serve
// holding register i = 100 + i and input register i = 5000 + i for i < 300, unit id 1; pymodbus
// also serves unit 2, each value 20000 higher.
#include "serial/acquisition_reads.h"
#include "serial/modbus_session.h"

#include "peer_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numeric>
#include <thread>

namespace quelvane {
namespace {

struct Peer
{
    const char *name;
    std::function<std::vector<std::string>()> command;
};

// Names the peer in test listings instead of dumping the object's bytes.
void PrintTo(const Peer &peer, std::ostream *out)
{
    *out << peer.name;
}

class ModbusPeerTest : public testing::TestWithParam<Peer>
{
protected:
    void SetUp() override
    {
        m_peer = std::make_unique<test::PeerProcess>(GetParam().command());
        // The install script installs every peer: a missing one is a failure, not a skip.
        ASSERT_NE(m_peer->port(), 0) << m_peer->error();
    }

    ModbusSession session() const
    {
        auto stream = open_modbus_stream("127.0.0.1", m_peer->port());
        if (!stream.ok())
            throw std::runtime_error(stream.error().message());
        return ModbusSession(std::make_unique<TcpSocket>(std::move(stream).value()), 1);
    }

    std::unique_ptr<test::PeerProcess> m_peer;
};

TEST_P(ModbusPeerTest, ReadsFullBlocksOfBothRegisterKinds)
{
    auto client = session();
    std::vector<std::uint16_t> holding(125);
    std::iota(holding.begin(), holding.end(), 100);
    EXPECT_EQ(client.read_registers(3, 0, 125).value(), holding);
    EXPECT_EQ(client.read_registers(4, 10, 3).value(), (std::vector<std::uint16_t>{5010, 5011, 5012}));
    EXPECT_EQ(client.transaction_id(), 2);
}

TEST_P(ModbusPeerTest, WritesAreEchoedAndReadBack)
{
    auto client = session();
    const auto written = client.write_single_register(20, 0xBEEF);
    ASSERT_TRUE(written.ok()) << written.error().message();
    ASSERT_TRUE(client.write_single_coil(3, true).ok());
    ASSERT_TRUE(client.write_single_coil(3, false).ok());
    EXPECT_EQ(client.read_registers(3, 19, 3).value(), (std::vector<std::uint16_t>{119, 0xBEEF, 121}));
}

TEST_P(ModbusPeerTest, ExceptionRepliesLeaveTheSessionUsable)
{
    auto client = session();
    EXPECT_EQ(client.read_registers(3, 290, 20).error().message(),
              "Modbus exception: function=0x83 code=0x02 (Illegal Data Address)");
    EXPECT_EQ(client.write_single_register(400, 1).error().message(), "Modbus write register exception: code=0x02");
    EXPECT_EQ(client.read_registers(4, 0, 1).value(), std::vector<std::uint16_t>{5000});
}

// A machine without one of pymodbus's own imports fails the peer tests with the module and the
// package that brings it, not with a traceback ending in "No module named ...".
TEST(ModbusPeerStart, AMissingPythonModuleIsNamedWithItsPackage)
{
    for (const auto &[module, package] : {std::pair{"serial", "python3-serial"},
                                          std::pair{"serial_asyncio", "python3-serial-asyncio"}}) {
        const std::string hide_module = std::string("import runpy, sys; sys.modules['") + module +
                                        "'] = None; runpy.run_path(sys.argv[1], run_name='__main__')";
        test::PeerProcess peer({"/usr/bin/python3", "-c", hide_module, test::peers_dir() + "/pymodbus_server.py"});
        EXPECT_EQ(peer.port(), 0);
        EXPECT_NE(peer.error().find(std::string("MISSING Python module '") + module + "'"), std::string::npos) << peer.error();
        EXPECT_NE(peer.error().find(std::string("Debian package ") + package + ";"), std::string::npos) << peer.error();
    }
}

// Two controllers behind one address, read as two groups on the acquisition's 1 s grid. Unit 2's
// first reply comes 2.6 s late, after the 2 s time-out, and holds up the replies after it: the next
// poll's unit 1 request is answered first by that late frame. Neither unit's value may ever show
// in the other's channel, in that poll or any later one.
TEST(ModbusPeerLateReply, ALateReplyIsNeverReadAsTheNextRequestsReply)
{
    auto command = test::pymodbus_server_command();
    command.insert(command.end(), {"--late-unit", "2", "--late-by", "2.6"});
    test::PeerProcess peer(command);
    ASSERT_NE(peer.port(), 0) << peer.error();
    auto endpoints = TcpSocket::resolve("127.0.0.1", peer.port());
    auto socket = TcpSocket::connect(endpoints->front(), std::chrono::seconds(3));
    ASSERT_TRUE(socket.ok()) << socket.error().message();
    (void)socket->set_read_timeout(std::chrono::seconds(2));
    ModbusSession session(std::make_unique<TcpSocket>(std::move(socket).value()), 1);

    ModbusRegisterMap map;
    map.function_code = 3;
    for (const auto &[key, unit] : {std::pair{"bt", 1}, std::pair{"et", 2}}) {
        SensorMapping &sensor = map.sensors[key];
        sensor.enabled = true;
        sensor.address = 10;
        sensor.data_type = "u16";
        sensor.unit_id = static_cast<std::uint8_t>(unit);
    }

    const auto poll_once = [&]() -> std::string {
        const auto range = read_modbus_grouped(session, map);
        if (!range.ok())
            return range.error().message();
        const DbBlock block = modbus_block(map, *range);
        const auto reading = [&](const char *key) { return std::to_string(std::lround(block.get(key).value_or(-1))); };
        return "bt " + reading("bt") + ", et " + reading("et");
    };
    constexpr int polls = 3;
    std::vector<std::string> outcomes;
    auto next_poll = std::chrono::steady_clock::now();
    for (int poll = 0; poll < polls; ++poll) {
        std::this_thread::sleep_until(next_poll);
        outcomes.push_back(poll_once());
        next_poll = std::max(next_poll + std::chrono::seconds(1), std::chrono::steady_clock::now());
    }
    EXPECT_EQ(outcomes[0], "Modbus read header failed: Connection timed out");
    for (int poll = 1; poll < polls; ++poll)
        EXPECT_EQ(outcomes[poll], "bt 110, et 20110") << "poll " << poll;
}

INSTANTIATE_TEST_SUITE_P(Peers, ModbusPeerTest,
                         testing::Values(Peer{"libmodbus", test::libmodbus_server_command},
                                         Peer{"pymodbus", test::pymodbus_server_command}),
                         [](const testing::TestParamInfo<Peer> &peer) { return std::string(peer.param.name); });

}  // namespace
}  // namespace quelvane
