// Our S7 client against the snap7 server, which we did not write.
#include "serial/s7_session.h"
#include "serial/tcp_socket.h"

#include "peer_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

namespace quelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds DB2's 80 bytes: byte i holds (i*3+1) mod 256, then bytes 0–3 take the big-endian bits of
// 12.5 and bytes 4–5 take 0xFF38, the 16-bit two's-complement of -200 that read_db_int(2, 4)
// expects.
Bytes sample_block()
{
    Bytes block(80);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 3 + 1);
    // bit_cast gives 12.5F's IEEE bit pattern, 0x41480000; the shifts store it most significant
    // byte first.
    const auto bits = std::bit_cast<std::uint32_t>(12.5F);
    block[0] = static_cast<std::uint8_t>(bits >> 24);
    block[1] = static_cast<std::uint8_t>(bits >> 16);
    block[2] = static_cast<std::uint8_t>(bits >> 8);
    block[3] = static_cast<std::uint8_t>(bits);
    block[4] = 0xFF;
    block[5] = 0x38;  // -200
    return block;
}

class S7PeerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The peer serves DB2 with the sample block and DB5 as 16 zero bytes; the write test
        // relies on DB5 starting zeroed.
        m_peer = std::make_unique<test::PeerProcess>(test::snap7_server_command({{2, sample_block()}, {5, Bytes(16)}}));
        // The install script installs node-snap7: a missing peer is a failure, not a skip.
        ASSERT_NE(m_peer->port(), 0) << m_peer->error();
    }

    // Opens a new connection for each call with a 3 s connect limit and 2 s read and write limits,
    // then runs the S7 handshake; any failure throws, failing the test.
    S7Session connect() const
    {
        auto endpoints = TcpSocket::resolve("127.0.0.1", m_peer->port());
        auto socket = TcpSocket::connect(endpoints->front(), std::chrono::seconds(3));
        if (!socket.ok())
            throw std::runtime_error(socket.error().message());
        (void)socket->set_read_timeout(std::chrono::seconds(2));
        (void)socket->set_write_timeout(std::chrono::seconds(2));
        auto session = S7Session::connect(std::make_unique<TcpSocket>(std::move(socket).value()));
        if (!session.ok())
            throw std::runtime_error(session.error().message());
        return std::move(session).value();
    }

    std::unique_ptr<test::PeerProcess> m_peer;
};

TEST_F(S7PeerTest, ConnectsAndReadsDataBlocks)
{
    auto session = connect();
    const auto block = sample_block();
    EXPECT_GE(session.pdu_size(), 240);
    EXPECT_EQ(session.read_db(2, 0, 80).value(), block);
    // Offset 70 with length 10 reads the block's last 10 bytes, checking a nonzero start.
    EXPECT_EQ(session.read_db(2, 70, 10).value(), Bytes(block.begin() + 70, block.end()));
    EXPECT_EQ(session.read_db_int(2, 4).value(), -200);
    EXPECT_EQ(session.read_area(s7_area::data_block, 2, 0, 4).value(), Bytes(block.begin(), block.begin() + 4));
}

TEST_F(S7PeerTest, WritesLandWhereTheyShould)
{
    auto session = connect();
    ASSERT_TRUE(session.write_db_int(5, 0, -2).ok());
    ASSERT_TRUE(session.write_db_bool(5, 2, 3, true).ok());
    ASSERT_TRUE(session.write_db_real(5, 4, 1.5F).ok());
    // -2 is 0xFFFE in bytes 0–1; bit 3 of byte 2 is 0x08; 1.5F is 0x3FC00000 in bytes 4–7; byte 3
    // stays zero from DB5's initial contents.
    EXPECT_EQ(session.read_db(5, 0, 8).value(), (Bytes{0xFF, 0xFE, 0x08, 0x00, 0x3F, 0xC0, 0x00, 0x00}));
}

TEST_F(S7PeerTest, RefusedReadsAreReportedAndTheSessionGoesOn)
{
    auto session = connect();
    const auto missing = session.read_db(99, 0, 2);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "S7 read DB99: return 0x0A (Object does not exist)");
    const auto flags = session.read_area(s7_area::flags, 0, 0, 4);
    ASSERT_FALSE(flags.ok());
    EXPECT_EQ(flags.error().message(), "S7 read area: return code 0x0A");
    // DB99 is not served and the flags area is refused, both with 0x0A; this read shows the
    // session still works after two refusals.
    EXPECT_EQ(session.read_db_int(2, 4).value(), -200);
}

}  // namespace
}  // namespace quelvane
