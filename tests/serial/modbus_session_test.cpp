/*
 * Runs ModbusSession against a ScriptedPeer, a server that runs a script on the connection,
 * reading the client's requests and sending scripted bytes. The tests pin how the session
 * reassembles split replies, drops frames meant for other requests, and reports exceptions,
 * time-outs and hang-ups, and that a write succeeds only on a complete echo. Reply frames are
 * built by hand with the helpers below, and every test checks that peer.finish() returns an empty
 * string once the script is done.
 */
#include "serial/modbus_session.h"

#include "scripted_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace quelvane {
namespace {

using test::Bytes;
using test::PeerConnection;
using test::ScriptedPeer;
using test::Signal;
using testing::StartsWith;

// The length field counts the unit, the function, the byte count and two bytes per value, so three
// values give 9 and a 15-byte frame; the protocol id is 0.
Bytes read_reply(std::uint16_t transaction, std::uint8_t function, const std::vector<std::uint16_t> &values,
                 std::uint8_t unit = 1)
{
    const auto length = static_cast<std::uint16_t>(3 + 2 * values.size());
    Bytes reply{static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction), 0, 0,
                static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length), unit, function,
                static_cast<std::uint8_t>(2 * values.size())};
    for (auto v : values) {
        reply.push_back(static_cast<std::uint8_t>(v >> 8));
        reply.push_back(static_cast<std::uint8_t>(v));
    }
    return reply;
}

// The length is fixed at 3 (unit, function, code); the default transaction 1 is the one the
// session's first request carries.
Bytes exception_reply(std::uint8_t function, std::uint8_t code, std::uint16_t transaction = 1)
{
    return {static_cast<std::uint8_t>(transaction >> 8), static_cast<std::uint8_t>(transaction), 0, 0, 0, 3, 1,
            function, code};
}

// Lets several frames go out in a single send, so they reach the client as one segment.
Bytes joined(std::initializer_list<Bytes> frames)
{
    Bytes all;
    for (const auto &frame : frames)
        all.insert(all.end(), frame.begin(), frame.end());
    return all;
}

// The session talks to unit 1; the read time-out defaults to 2 s.
ModbusSession session_on(const ScriptedPeer &peer, std::chrono::milliseconds read_timeout = std::chrono::seconds(2))
{
    return ModbusSession(std::make_unique<TcpSocket>(peer.connect(read_timeout)), 1);
}

// A session whose read time-out starts short; the returned handle on its connection lengthens it
// once the test has seen a time-out, so a loaded machine cannot turn later replies into time-outs.
std::pair<ModbusSession, TcpSocket> impatient_session_on(const ScriptedPeer &peer)
{
    // 100 ms makes the first read time out quickly; the cloned handle is a second socket on the
    // same connection, so the test can change the time-out after the session has taken ownership
    // of the first.
    auto socket = peer.connect(std::chrono::milliseconds(100));
    auto handle = socket.clone_socket();
    return {ModbusSession(std::make_unique<TcpSocket>(std::move(socket)), 1), std::move(handle).value()};
}

TEST(ModbusSession, ReadsRepliesSplitAnywhere)
{
    ScriptedPeer peer([](PeerConnection &c) {
        const auto request = c.read(12);
        // Transaction 1, protocol 0, length 6, unit 1, function 3, address 10, count 3: the first
        // request the session sends carries transaction 1.
        if (request != Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x0A, 0x00, 0x03})
            throw std::runtime_error("unexpected first request");
        // The header itself arrives in two segments, then the data in two more.
        const auto reply = read_reply(1, 3, {0x0102, 0x0304, 0xFFFF});
        // The cuts fall at 5 (inside the MBAP header), 9 (the end of the header) and 12 (between
        // the data bytes).
        c.send(Bytes(reply.begin(), reply.begin() + 5));
        c.send(Bytes(reply.begin() + 5, reply.begin() + 9));
        c.send(Bytes(reply.begin() + 9, reply.begin() + 12));
        c.send(Bytes(reply.begin() + 12, reply.end()));
    });
    auto session = session_on(peer);
    EXPECT_EQ(session.read_registers(3, 10, 3).value(), (std::vector<std::uint16_t>{0x0102, 0x0304, 0xFFFF}));
    // After a single request the id is still the one that request used.
    EXPECT_EQ(session.transaction_id(), 1);
    EXPECT_EQ(peer.finish(), "");
}

// Frames that answer other requests (late replies to ones that timed out, another unit's, not
// Modbus) come before the reply, whole or split, with the same function and size as the reply:
// each is dropped by its length, for reads and writes alike.
TEST(ModbusSession, FramesOfOtherRequestsAreDroppedWhileTheReplyIsAwaited)
{
    ScriptedPeer peer([](PeerConnection &c) {
        c.read(12);
        // Transaction 0 (an earlier request), cut after eight bytes, so its header ends in the
        // next send.
        const Bytes stale = read_reply(0, 3, {0xDEAD, 0xBEEF});
        c.send(Bytes(stale.begin(), stale.begin() + 8));
        // An exception whose transaction 0x0101 shares only the low byte with the request, then a
        // reply for transaction 1 from unit 2.
        c.send(joined({Bytes(stale.begin() + 8, stale.end()), exception_reply(0x83, 0x02, 0x0101),
                       read_reply(1, 3, {0xBAD, 0xBAD}, 2)}));
        Bytes other_protocol = read_reply(1, 3, {0xBAD, 0xBAD});
        // Byte 3 is the low byte of the protocol id, which becomes 1.
        other_protocol[3] = 1;
        c.send(joined({other_protocol, read_reply(1, 3, {1, 2})}));

        // The write is transaction 2; two frames of transaction 1 precede the echo of address 7
        // and value 9.
        c.read(12);
        const Bytes register_echo{0, 2, 0, 0, 0, 6, 1, 6, 0, 7, 0, 9};
        c.send(joined({exception_reply(0x86, 0x04, 1), read_reply(1, 3, {0xBAD}), register_echo}));
        c.read(12);
        // The coil write is transaction 3, so the echo still tagged 2 is dropped and the exception
        // 0x85 (function 5 with 0x80) is taken as the answer.
        c.send(joined({Bytes{0, 2, 0, 0, 0, 6, 1, 5, 0, 7, 0xFF, 0x00}, exception_reply(0x85, 0x02, 3)}));
    });
    auto session = session_on(peer);
    EXPECT_EQ(session.read_registers(3, 0, 2).value(), (std::vector<std::uint16_t>{1, 2}));
    const auto register_written = session.write_single_register(7, 9);
    EXPECT_TRUE(register_written.ok()) << register_written.error().message();
    EXPECT_EQ(session.write_single_coil(7, true).error().message(), "Modbus write coil exception: code=0x02");
    EXPECT_EQ(peer.finish(), "");
}

// Frames of other requests arriving every few tens of milliseconds do not stretch the wait for the
// reply past the read time-out, and the stream keeps its own time-out for later calls.
TEST(ModbusSession, OtherFramesDoNotStretchTheWaitPastTheTimeOut)
{
    ScriptedPeer peer([](PeerConnection &c) {
        c.read(12);
        // Thirty frames 30 ms apart take about 900 ms, three times the read time-out, and the real
        // reply comes only after them, so a wait that restarted on each frame would never fail.
        for (std::uint16_t late = 0; late < 30; ++late) {
            c.send(read_reply(static_cast<std::uint16_t>(0x100 + late), 3, {0xBAD}));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        c.send(read_reply(1, 3, {1}));
    });
    auto socket = peer.connect(std::chrono::milliseconds(300));
    auto handle = socket.clone_socket().value();
    ModbusSession session(std::make_unique<TcpSocket>(std::move(socket)), 1);
    EXPECT_EQ(session.read_registers(3, 0, 1).error().message(), "Modbus read header failed: Connection timed out");
    // Read through the second handle, the time-out is still 300 ms after the failed read.
    EXPECT_EQ(handle.read_timeout(), std::chrono::milliseconds(300));
    EXPECT_EQ(peer.finish(), "");
}

TEST(ModbusSession, ReadFailures)
{
    ScriptedPeer peer([](PeerConnection &c) {
        c.read(12);
        c.send(exception_reply(0x83, 0x02));
        c.read(12);
        c.send({0, 2, 0, 0, 0, 7, 1, 0x03, 0x04, 0x00});  // one of the four data bytes, then the peer hangs up
    });
    auto session = session_on(peer);
    EXPECT_EQ(session.read_registers(3, 0, 2).error().message(),
              "Modbus exception: function=0x83 code=0x02 (Illegal Data Address)");
    EXPECT_EQ(session.read_registers(3, 0, 2).error().message(), "Modbus: connection closed during read");
    EXPECT_EQ(peer.finish(), "");
}

TEST(ModbusSession, HeaderCutShortByTheSilentPeerOrItsHangingUp)
{
    // The script goes on only once the test raises it, so the second reply is sent after the first
    // read has timed out.
    Signal hang_up;
    ScriptedPeer peer([&](PeerConnection &c) {
        c.read(12);
        // Five header bytes and then silence, so the first read times out inside the header.
        c.send({0, 1, 0, 0, 0});
        if (!hang_up.wait())
            throw std::runtime_error("the test never timed out");
        c.read(12);
        c.send({0, 2, 0, 0});
    });
    auto [session, handle] = impatient_session_on(peer);
    EXPECT_THAT(session.read_registers(3, 0, 1).error().message(), StartsWith("Modbus read header failed: "));
    (void)handle.set_read_timeout(std::chrono::seconds(2));
    hang_up.raise();
    // The five bytes left over from the first request do not count: the message names only the
    // four sent for this one.
    EXPECT_EQ(session.read_registers(3, 0, 1).error().message(), "Modbus response too short: 4 bytes (expected >= 9)");
    EXPECT_EQ(peer.finish(), "");
}

TEST(ModbusSession, LateReplyToATimedOutReadIsNotTakenForTheNextOne)
{
    Signal late_reply_due;
    Signal late_reply_sent;
    ScriptedPeer peer([&](PeerConnection &c) {
        c.read(12);
        // The reply to the first request is held back until that request has timed out on the
        // client.
        if (!late_reply_due.wait())
            throw std::runtime_error("the test never timed out");
        // It still carries transaction 1, while the next request carries 2; the session must drop
        // it by its id.
        c.send(read_reply(1, 3, {0xDEAD, 0xBEEF}));
        late_reply_sent.raise();
        c.read(12);
        c.send(read_reply(2, 3, {1, 2}));
    });
    auto [session, handle] = impatient_session_on(peer);
    ASSERT_FALSE(session.read_registers(3, 0, 2).ok());
    (void)handle.set_read_timeout(std::chrono::seconds(2));
    late_reply_due.raise();
    // Waiting here puts the late frame on the connection before the second request is sent.
    ASSERT_TRUE(late_reply_sent.wait());
    EXPECT_EQ(session.read_registers(3, 100, 2).value(), (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(peer.finish(), "");
}

TEST(ModbusSession, BytesArrivingWithAReplyAreNotTakenForTheNextOne)
{
    ScriptedPeer peer([](PeerConnection &c) {
        c.read(12);
        auto reply = read_reply(1, 3, {7});
        // Length 5 is one register (11 bytes in all), tagged transaction 9.
        const Bytes stray{0, 9, 0, 0, 0, 5, 1, 3, 2, 0xDE, 0xAD};  // a frame nobody asked for, same segment
        reply.insert(reply.end(), stray.begin(), stray.end());
        c.send(reply);
        c.read(12);
        c.send(read_reply(2, 3, {8}));
    });
    auto session = session_on(peer);
    EXPECT_EQ(session.read_registers(3, 0, 1).value(), std::vector<std::uint16_t>{7});
    // The second read gets 8, so the stray frame left over from the first reply was not taken for
    // this one.
    EXPECT_EQ(session.read_registers(3, 0, 1).value(), std::vector<std::uint16_t>{8});
    EXPECT_EQ(peer.finish(), "");
}

TEST(ModbusSession, WriteSucceedsOnlyOnACompleteEcho)
{
    struct Case
    {
        const char *name;
        bool coil;
        Bytes reply;  // what the peer sends back before it hangs up
        std::string error;
    };
    // The echo of a coil write at address 7 with value 0xFF00, and of a register write at address
    // 7 with 0xFFFF; both are twelve bytes.
    const Bytes coil_echo{0, 1, 0, 0, 0, 6, 1, 5, 0, 7, 0xFF, 0x00};
    const Bytes register_echo{0, 1, 0, 0, 0, 6, 1, 6, 0, 7, 0xFF, 0xFF};
    const Case cases[] = {
        {"echo", true, coil_echo, ""},
        {"register echo", false, register_echo, ""},
        {"echo in two segments", true, coil_echo, ""},
        {"no reply", true, {}, "Modbus write coil response failed: connection closed (read 0/12)"},
        {"short reply", false, Bytes(register_echo.begin(), register_echo.begin() + 10),
         "Modbus write register response failed: connection closed (read 10/12)"},
        {"coil exception", true, exception_reply(0x85, 0x02), "Modbus write coil exception: code=0x02"},
        {"register exception", false, exception_reply(0x86, 0x03), "Modbus write register exception: code=0x03"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only this case sends its echo as three bytes and then the rest.
        const bool split = std::string(c.name) == "echo in two segments";
        ScriptedPeer peer([&](PeerConnection &conn) {
            const auto request = conn.read(12);
            const Bytes expected = c.coil ? Bytes{0, 1, 0, 0, 0, 6, 1, 5, 0, 7, 0xFF, 0x00}
                                          : Bytes{0, 1, 0, 0, 0, 6, 1, 6, 0, 7, 0xFF, 0xFF};
            if (request != expected)
                throw std::runtime_error("unexpected write request");
            if (split) {
                conn.send(Bytes(c.reply.begin(), c.reply.begin() + 3));
                conn.send(Bytes(c.reply.begin() + 3, c.reply.end()));
            } else if (!c.reply.empty()) {
                conn.send(c.reply);
            }
        });
        auto session = session_on(peer);
        const auto written = c.coil ? session.write_single_coil(7, true) : session.write_single_register(7, 0xFFFF);
        if (c.error.empty())
            EXPECT_TRUE(written.ok()) << written.error().message();
        else
            EXPECT_EQ(written.error().message(), c.error);
        EXPECT_EQ(peer.finish(), "");
    }
}

TEST(ModbusSession, CoilOffIsZero)
{
    ScriptedPeer peer([](PeerConnection &c) {
        const auto request = c.read(12);
        // A coil switched off is encoded as 0x0000; the peer then sends the request back as its
        // echo.
        if (request[10] != 0x00 || request[11] != 0x00)
            throw std::runtime_error("coil off is not 0x0000");
        c.send(request);
    });
    auto session = session_on(peer);
    EXPECT_TRUE(session.write_single_coil(7, false).ok());
    EXPECT_EQ(peer.finish(), "");
}

TEST(OpenModbusStream, ReportsConnectAndResolveFailures)
{
    // A port that was just free: nothing listens there.
    std::uint16_t closed_port = 0;
    {
        // The listener takes a free port and closes when the block ends, so a connect there is
        // refused.
        ScriptedPeer listener([](PeerConnection &) {}, 0);
        closed_port = listener.port();
    }
    const auto refused = open_modbus_stream("127.0.0.1", closed_port);
    EXPECT_EQ(refused.error().message(), "Modbus write TCP connect failed: Connection refused");
    // The .invalid top-level domain is reserved and never resolves.
    EXPECT_THAT(open_modbus_stream("no-such-host.invalid", 502).error().message(), StartsWith("DNS resolve failed: "));
}

}  // namespace
}  // namespace quelvane
