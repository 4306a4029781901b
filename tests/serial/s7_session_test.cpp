/*
 * Drives S7Session against ScriptedPeer scripts that play the controller byte by byte, so cases a
 * real server does not produce can be checked: rejected TSAPs, a failing setup, replies split
 * across segments, stray COTP frames, late replies and truncated frames. Each script reads the
 * client's requests by fixed sizes and answers with frames built by s7_reply. peer.finish() joins
 * the script thread and returns what went wrong in it, which each test expects to be empty. The
 * request sizes below must match what S7Session sends, or a script reads too little or waits until
 * it fails.
 */
#include "serial/s7_session.h"

#include "s7_replies.h"
#include "scripted_peer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quelvane {
namespace {

using test::Bytes;
using test::PeerConnection;
using test::ScriptedPeer;
using test::Signal;
namespace reply = test::s7_reply;
using testing::HasSubstr;
using testing::StartsWith;

// Byte counts of the client's COTP connection request, setup-communication request and single-item
// read request; scripts read exactly these many.
constexpr std::size_t connection_request_size = 22;
constexpr std::size_t setup_request_size = 25;
constexpr std::size_t read_request_size = 31;

// Plays a successful handshake: confirm the COTP connection, then grant a 480-byte PDU.
void accept_handshake(PeerConnection &peer)
{
    peer.read(connection_request_size);
    peer.send(reply::cotp());
    peer.read(setup_request_size);
    peer.send(reply::setup(480));
}

// Wraps a real TcpSocket connected to the scripted peer; only the late-reply test shortens the
// read time-out.
Result<S7Session> connect_to(const ScriptedPeer &peer, std::chrono::milliseconds read_timeout = std::chrono::seconds(2))
{
    return S7Session::connect(std::make_unique<TcpSocket>(peer.connect(read_timeout)));
}

TEST(S7SessionConnect, TriesTheTsapsInOrderOnOneConnection)
{
    // The called TSAP is the last two bytes (offsets 20 and 21) of each 22-byte request; the
    // script checks that the candidates arrive in this order.
    const Bytes called_tsaps[] = {{0x01, 0x00}, {0x01, 0x01}, {0x01, 0x02}, {0x02, 0x00}, {0x03, 0x01}, {0x03, 0x02}};
    // The controller accepts only the candidate at `accepted` (none at 6); every attempt shares
    // the one connection the scripted peer accepts.
    for (std::size_t accepted : {std::size_t{0}, std::size_t{3}, std::size_t{5}, std::size_t{6}}) {
        SCOPED_TRACE(accepted);
        ScriptedPeer peer([&](PeerConnection &c) {
            // For accepted = 3 the script reads four requests, rejects the first three with 0x80
            // and confirms the fourth; for accepted = 6 it rejects all six and expects no setup
            // request.
            for (std::size_t i = 0; i < std::min<std::size_t>(accepted + 1, 6); ++i) {
                const auto request = c.read(connection_request_size);
                if (Bytes(request.begin() + 20, request.end()) != called_tsaps[i])
                    throw std::runtime_error("unexpected TSAP order");
                c.send(reply::cotp(i == accepted ? 0xD0 : 0x80));
            }
            if (accepted < 6) {
                c.read(setup_request_size);
                c.send(reply::setup(960));
            }
            // On success the session is destroyed at the closing brace below; on failure the
            // client must close by itself. Either way the peer must see a close with no extra
            // bytes.
            c.expect_closed();
        });
        {
            auto session = connect_to(peer);
            if (accepted < 6) {
                ASSERT_TRUE(session.ok()) << session.error().message();
                EXPECT_EQ(session->pdu_size(), 960);
                // The setup request used reference 1; the first request after connecting is
                // expected to carry 2.
                EXPECT_EQ(session->pdu_reference(), 1);
            } else {
                EXPECT_EQ(session.error().message(),
                          "S7 COTP: all TSAP combinations failed. Last error: COTP rejected (PDU type 0x80)");
            }
        }
        // finish() joins the script thread, so the session's scope must end first or expect_closed
        // would wait for a close that has not come.
        EXPECT_EQ(peer.finish(), "");
    }
}

TEST(S7SessionConnect, ControllerThatHangsUpAfterARejectionFailsWithTheLastCandidatesError)
{
    // The script returns after one rejection and the peer closes, so the remaining candidates fail
    // on the closed connection and the last of those errors is reported.
    ScriptedPeer peer([](PeerConnection &c) {
        c.read(connection_request_size);
        c.send(reply::cotp(0x80));
    });
    const auto session = connect_to(peer);
    ASSERT_FALSE(session.ok());
    const auto &message = session.error().message();
    EXPECT_THAT(message, StartsWith("S7 COTP: all TSAP combinations failed. Last error: "));
    // The rejection came first; the last candidate failed on the dead connection instead.
    EXPECT_THAT(message, testing::Not(HasSubstr("COTP rejected")));
    EXPECT_EQ(peer.finish(), "");
}

TEST(S7SessionConnect, ConfirmFollowedByFailingSetupStopsAtOnce)
{
    ScriptedPeer peer([](PeerConnection &c) {
        c.read(connection_request_size);
        c.send(reply::cotp());
        c.read(setup_request_size);
        // ROSCTR 0x02 in place of Ack_Data's 0x03, which ends the connect without trying another
        // TSAP.
        c.send(reply::ack_data({0xF0, 0x00}, {}, 0x02));
        c.expect_closed();  // no further candidate, and the connection is closed
    });
    const auto session = connect_to(peer);
    ASSERT_FALSE(session.ok());
    EXPECT_EQ(session.error().message(), "S7 setup: expected Ack_Data (0x03), got 0x02");
    EXPECT_EQ(peer.finish(), "");
}

TEST(S7SessionConnect, ShortSetupReplyDefaultsThePduSize)
{
    ScriptedPeer peer([](PeerConnection &c) {
        c.read(connection_request_size);
        c.send(reply::cotp());
        c.read(setup_request_size);
        // Cut to 20 bytes with the TPKT length patched to match, so the frame is well formed but
        // ends before the granted PDU size; the session falls back to 240 and logs it.
        auto setup = reply::setup();
        setup.resize(20);
        setup[3] = 20;
        c.send(setup);
    });
    testing::internal::CaptureStderr();
    const auto session = connect_to(peer);
    const auto log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(session.ok()) << session.error().message();
    EXPECT_EQ(session->pdu_size(), 240);
    EXPECT_THAT(log, HasSubstr("[s7] could not parse PDU size, defaulting to 240\n"));
}

TEST(S7Session, RequestsCarryTheNextPduReferenceAndRepliesMaySplitAnywhere)
{
    ScriptedPeer peer([](PeerConnection &c) {
        accept_handshake(c);
        const auto request = c.read(read_request_size);
        // Bytes 11 and 12 of a request hold its PDU reference, big-endian.
        if (request[11] != 0x00 || request[12] != 0x02)
            throw std::runtime_error("first request does not carry PDU reference 2");
        // The reply in three segments, the first one cut inside the TPKT header.
        const auto frame = reply::read({0x01, 0x2C, 0x00, 0x07});
        // The first segment ends inside the 4-byte TPKT header, so the client must keep reading
        // until it knows the frame length.
        c.send(Bytes(frame.begin(), frame.begin() + 2));
        c.send(Bytes(frame.begin() + 2, frame.begin() + 20));
        c.send(Bytes(frame.begin() + 20, frame.end()));
        // 39 bytes is the write request for a 4-byte real; only the low byte of its reference is
        // checked.
        const auto write = c.read(39);
        if (write[12] != 0x03)
            throw std::runtime_error("second request does not carry PDU reference 3");
        c.send(reply::write());
    });
    auto session = connect_to(peer);
    ASSERT_TRUE(session.ok()) << session.error().message();
    // The reply's first two bytes 0x01 0x2C are 300 as a big-endian int.
    EXPECT_EQ(session->read_db_int(1, 0).value(), 300);
    EXPECT_TRUE(session->write_db_real(1, 4, 1.5F).ok());
    EXPECT_EQ(peer.finish(), "");
}

TEST(S7Session, SkipsUpToTwoFramesWithoutDataUnits)
{
    ScriptedPeer peer([](PeerConnection &c) {
        accept_handshake(c);
        c.read(read_request_size);
        // The first read gets two non-DT frames (a COTP 0x80 and an empty TPKT) before its reply
        // and succeeds; the second gets three and fails, so two skips are the limit.
        c.send(reply::cotp(0x80));
        c.send({0x03, 0x00, 0x00, 0x04});  // an empty TPKT frame: no COTP type at all
        c.send(reply::read({0x42}));
        c.read(read_request_size);
        for (int i = 0; i < 3; ++i)
            c.send(reply::cotp(0x80));
    });
    auto session = connect_to(peer);
    ASSERT_TRUE(session.ok());
    testing::internal::CaptureStderr();
    const auto accepted = session->read_db(1, 0, 1);
    const auto refused = session->read_db(1, 0, 1);
    const auto log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted.value(), Bytes{0x42});
    EXPECT_EQ(refused.error().message(), "S7 read DB1: no S7 DT response after 3 attempts");
    EXPECT_THAT(log, HasSubstr("[s7] S7 read DB1: skipping non-DT COTP frame (PDU type 0x80, 11 bytes, attempt 1)\n"));
    EXPECT_THAT(log, HasSubstr("[s7] S7 read DB1: skipping non-DT COTP frame (PDU type 0x00, 4 bytes, attempt 2)\n"));
    EXPECT_THAT(log, HasSubstr("(PDU type 0x80, 11 bytes, attempt 3)\n"));
}

TEST(S7Session, LateReplyToATimedOutReadIsNotTakenForTheNextOne)
{
    Signal late_reply_due;
    Signal late_reply_sent;
    ScriptedPeer peer([&](PeerConnection &c) {
        accept_handshake(c);
        c.read(read_request_size);
        // The script holds its reply to DB7 until the test has seen that read time out.
        if (!late_reply_due.wait())
            throw std::runtime_error("the test never timed out");
        c.send(reply::read({0xDE, 0xAD}));
        late_reply_sent.raise();
        c.read(read_request_size);
        c.send(reply::read({0x00, 0x2A}));
    });
    // 100 ms so the first read times out quickly.
    auto session = connect_to(peer, std::chrono::milliseconds(100));
    ASSERT_TRUE(session.ok());
    const auto timed_out = session->read_db(7, 0, 2);
    ASSERT_FALSE(timed_out.ok());
    EXPECT_THAT(timed_out.error().message(), StartsWith("S7 read DB7: read failed: "));
    late_reply_due.raise();
    // The stale reply 0xDEAD is now waiting ahead of the answer to the next read; getting 0x002A =
    // 42 shows the session did not take the late reply as the new one.
    ASSERT_TRUE(late_reply_sent.wait());
    session->set_read_timeout(std::chrono::seconds(2));
    EXPECT_EQ(session->read_db_int(3, 0).value(), 42);
    EXPECT_EQ(peer.finish(), "");
}

TEST(S7Session, FailuresNameTheOperation)
{
    ScriptedPeer peer([](PeerConnection &c) {
        accept_handshake(c);
        c.read(read_request_size);
        c.send(reply::read({0x01}));                       // one byte where two were asked for
        // 36 bytes is the one-bit write request, 37 below the 16-bit int write request.
        c.read(36);
        c.send(reply::ack_data({0x05, 0x01}, {0x0A}));     // item refused
        c.read(37);
        c.send({0x03, 0x00, 0x00, 0x10, 0x02, 0xF0, 0x80, 0x32, 0x03});  // cut short, then hang up
    });
    auto session = connect_to(peer);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->read_db_int(9, 4).error().message(), "S7 read_db_int DB9 byte 4: insufficient data");
    EXPECT_EQ(session->write_db_bool(9, 0, 1, true).error().message(), "S7 write bool DB9 return code: 0x0A");
    // The frame announces 16 bytes (0x10) but only 9 arrive before the peer closes: 12 expected
    // after the 4-byte TPKT header, 5 received.
    EXPECT_EQ(session->write_db_int(9, 0, 1).error().message(), "S7 write DB9: connection closed (read 5/12)");
}

}  // namespace
}  // namespace quelvane
