/*
 * Exercises the TCP transport against a scripted peer that plays the other end of the conversation
 * on its own connection, plus name resolution on its own. Tests that use a peer coordinate with it
 * through signals so that each step happens in a known order, and close by expecting the peer's
 * finish() to return empty text.
 */
#include "serial/tcp_socket.h"

#include "scripted_peer.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using test::Bytes;
using test::PeerConnection;
using test::ScriptedPeer;
using test::Signal;

// Reads with read_exact into an n-byte buffer, then shrinks it to the count actually received, so
// a short read compares as a shorter vector.
Bytes read_n(Transport &stream, std::size_t n)
{
    Bytes bytes(n);
    const auto read = read_exact(stream, bytes);
    bytes.resize(read.received);
    return bytes;
}

TEST(TcpSocket, SecondHandleOutlivesTheFirst)
{
    ScriptedPeer peer([](PeerConnection &c) { c.send(c.read(3)); });
    std::unique_ptr<Transport> clone;
    {
        auto socket = peer.connect();
        auto cloned = socket.try_clone();
        ASSERT_TRUE(cloned.ok());
        // The clone is moved out of the block so the original socket is destroyed first; the later
        // write and echo through the clone show that it keeps a working handle of its own.
        clone = std::move(cloned).value();
    }
    ASSERT_TRUE(clone->write_all(Bytes{1, 2, 3}).ok());
    EXPECT_EQ(read_n(*clone, 3), (Bytes{1, 2, 3}));
    clone.reset();
    EXPECT_EQ(peer.finish(), "");
}

TEST(TcpSocket, DiscardDropsOnlyWhatHasArrived)
{
    Signal first_sent;
    Signal discarded;
    // The second send waits for `discarded`, so the two bytes read afterwards can only be the
    // later send; bytes of the first send that survived the discard would come out ahead of them.
    ScriptedPeer peer([&](PeerConnection &c) {
        c.send({1, 2, 3});
        first_sent.raise();
        if (!discarded.wait())
            throw std::runtime_error("the test never discarded");
        c.send({7, 8});
        c.expect_closed();
    });
    auto socket = peer.connect();
    ASSERT_TRUE(first_sent.wait());
    socket.discard_pending();
    discarded.raise();
    EXPECT_EQ(read_n(socket, 2), (Bytes{7, 8}));
    socket.shutdown();
    EXPECT_EQ(peer.finish(), "");
}

TEST(TcpSocket, SilentPeerTimesOutWithTheSystemsText)
{
    ScriptedPeer peer([](PeerConnection &c) { c.expect_closed(); });
    // A 50 ms time-out on a peer that never sends: the one-byte read must fail with timed_out,
    // carrying the system's own message for that condition.
    auto socket = peer.connect(std::chrono::milliseconds(50));
    std::uint8_t byte = 0;
    const auto read = socket.read_some({&byte, 1});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), std::errc::timed_out);
    EXPECT_EQ(read.error().message(), std::make_error_code(std::errc::timed_out).message());
    socket.shutdown();
    EXPECT_EQ(peer.finish(), "");
}

TEST(TcpSocket, ResolvesLiteralsAndNames)
{
    const auto v6 = TcpSocket::resolve("[::1]", 502);
    ASSERT_TRUE(v6.ok());
    ASSERT_FALSE(v6->empty());
    // The port is written into the address text, with an IPv6 address in brackets.
    EXPECT_EQ(v6->front().to_string(), "[::1]:502");
    const auto v4 = TcpSocket::resolve("127.0.0.1", 102);
    ASSERT_TRUE(v4.ok());
    EXPECT_EQ(v4->front().to_string(), "127.0.0.1:102");
    const auto bad = TcpSocket::resolve("no-such-host.invalid", 1);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(bad.error().message().empty());
    // A port left inside the host text is not a host name.
    EXPECT_FALSE(TcpSocket::resolve("127.0.0.1:102", 102).ok());
}

}  // namespace
}  // namespace quelvane
