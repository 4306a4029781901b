// Our Modbus client against Modbus servers we did not write: libmodbus and pymodbus. Both serve
// holding register i = 100 + i and input register i = 5000 + i for i < 300, unit id 1.
#include "serial/modbus_session.h"

#include "peer_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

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

INSTANTIATE_TEST_SUITE_P(Peers, ModbusPeerTest,
                         testing::Values(Peer{"libmodbus", test::libmodbus_server_command},
                                         Peer{"pymodbus", test::pymodbus_server_command}),
                         [](const testing::TestParamInfo<Peer> &peer) { return std::string(peer.param.name); });

}  // namespace
}  // namespace quelvane
