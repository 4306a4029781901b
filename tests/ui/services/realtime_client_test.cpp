/*
 * Tests RealtimeClient, a websocket client that joins named channels, broadcasts events to the
 * other members and keeps its link alive, against FakeRealtimeServer. The server records each
 * frame it receives under its event name and counts members per topic and connections made. Each
 * test joins, waits with QTest::qWaitFor on the client's signals or on the server's log, then
 * reads the recorded frames to check topics, refs and payloads. Reconnection delays are short
 * throughout, and heartbeats are so far apart that they never fire, except in the one test about
 * them. The last test checks only how the socket address is built from the service URL.
 */
#include "services/realtime_client.h"
#include "support/fake_realtime_server.h"
#include "support/signed_in_account.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using namespace std::chrono_literals;
using test::FakeRealtimeServer;
using test::SignedInAccount;

// The client is given the channel name; the server reports the same channel under this topic,
// which adds a "realtime:" prefix.
const QString channel = QStringLiteral("live-session:s1");
const QString topic = QStringLiteral("realtime:live-session:s1");

// Reconnections follow at once; heartbeats only where a test is about them (a loaded machine must not
// take a slow answer for a lost link).
const RealtimeClient::Timing fast{1h, {10ms, 20ms}};
// A 300 ms heartbeat lets the heartbeat test see several answered beats within its wait, and a
// missed answer soon forces a reconnect.
const RealtimeClient::Timing beating{300ms, {10ms, 20ms}};

// Records every broadcast the client emits, event name and payload in arrival order; the client is
// the connection's context, so the connection goes away with it.
struct Inbox
{
    explicit Inbox(RealtimeClient &client)
    {
        QObject::connect(&client, &RealtimeClient::broadcastReceived, &client,
                         [this](const QString &, const QString &event, const QJsonObject &payload) {
                             events.push_back(event);
                             payloads.push_back(payload);
                         });
    }
    std::vector<QString> events;
    std::vector<QJsonObject> payloads;
};

class RealtimeClientTest : public ::testing::Test
{
protected:
    // Builds a client on the fake server with the fast timing, for tests that do not need
    // heartbeats.
    RealtimeClient make_client(SignedInAccount &account)
    {
        return RealtimeClient(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, account.auth, fast);
    }

    FakeRealtimeServer server;
    // Supplies the token "token-a" that joins carry; the refresh test replaces it through this
    // account's auth.
    SignedInAccount ana{QStringLiteral("user-a"), QStringLiteral("token-a")};
};

TEST_F(RealtimeClientTest, JoinsPrivatelyWithTheUsersTokenAndBroadcastsToTheOtherMembersOnly)
{
    // Two clients on the same account show that a broadcast reaches other connections but not its
    // own sender.
    RealtimeClient sender(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, ana.auth, fast);
    RealtimeClient receiver(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, ana.auth, fast);
    Inbox sender_inbox(sender);
    Inbox receiver_inbox(receiver);
    sender.join(channel);
    receiver.join(channel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.isJoined(channel) && receiver.isJoined(channel); }, 5000));

    // The last request the server saw is the websocket upgrade, so its query holds the client key
    // and the protocol version.
    const QUrlQuery query(server.last_request_url());
    EXPECT_EQ(server.last_request_url().path(), QStringLiteral("/realtime/v1/websocket"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("apikey")), QStringLiteral("client-key"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("vsn")), QStringLiteral("1.0.0"));
    const auto joins = server.received(QStringLiteral("phx_join"));
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_EQ(joins[0].topic, topic);
    // A join carries its own ref as join_ref; later frames on that channel reuse this ref, which
    // the broadcast check below relies on.
    EXPECT_EQ(joins[0].join_ref, joins[0].ref);
    EXPECT_EQ(joins[0].payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("token-a"));
    const auto config = joins[0].payload.value(QStringLiteral("config")).toObject();
    EXPECT_TRUE(config.value(QStringLiteral("private")).toBool());
    // broadcast.self is false, which is why the sender's own inbox stays empty below.
    EXPECT_FALSE(config.value(QStringLiteral("broadcast")).toObject().value(QStringLiteral("self")).toBool());

    sender.send(channel, QStringLiteral("data_point"), {{QStringLiteral("bt"), 180.5}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receiver_inbox.events.empty(); }, 5000));
    EXPECT_EQ(receiver_inbox.events, std::vector<QString>{QStringLiteral("data_point")});
    EXPECT_EQ(receiver_inbox.payloads[0].value(QStringLiteral("bt")).toDouble(), 180.5);
    EXPECT_TRUE(sender_inbox.events.empty());
    // The server records the broadcast under its event name, once, tagged with the join it was
    // sent on.
    const auto sent = server.received(QStringLiteral("data_point"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].join_ref, joins[0].ref);

    // Leaving the last channel closes the socket.
    sender.leave(channel);
    // Waiting for the member count to fall to one makes sure the leave was handled before the
    // state is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.members(topic) == 1; }, 5000));
    EXPECT_EQ(sender.state(), RealtimeClient::State::disconnected);
    EXPECT_EQ(server.received(QStringLiteral("phx_leave")).size(), 1u);
}

TEST_F(RealtimeClientTest, ARefusedJoinIsReportedAndNothingArrives)
{
    // Only token-a may join, so the second account's join is refused.
    server.set_policy([](const QString &, const QString &token) { return token == QStringLiteral("token-a"); });
    SignedInAccount bob{QStringLiteral("user-b"), QStringLiteral("token-b")};
    RealtimeClient owner = make_client(ana);
    RealtimeClient stranger = make_client(bob);
    Inbox stranger_inbox(stranger);
    QSignalSpy refused(&stranger, &RealtimeClient::channelRefused);
    owner.join(channel);
    stranger.join(channel);

    ASSERT_TRUE(QTest::qWaitFor([&] { return refused.size() == 1 && owner.isJoined(channel); }, 5000));
    EXPECT_EQ(refused.at(0).at(0).toString(), channel);
    EXPECT_FALSE(stranger.isJoined(channel));
    owner.send(channel, QStringLiteral("data_point"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received(QStringLiteral("data_point")).size() == 1; }, 5000));
    // The owner's frame reaching the server is the sync point; a further 20 ms gives a wrongly
    // delivered broadcast time to arrive before the inbox is checked.
    QTest::qWait(20);
    EXPECT_TRUE(stranger_inbox.events.empty());
    // The refused client never counts as a member.
    EXPECT_EQ(server.members(topic), 1);
}

TEST_F(RealtimeClientTest, AnUnansweredHeartbeatReconnectsAndRejoins)
{
    RealtimeClient client(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, ana.auth, beating);
    QSignalSpy joined(&client, &RealtimeClient::channelJoined);
    client.join(channel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined.size() == 1; }, 5000));
    // Two or more heartbeats on a single connection show that answered beats keep the socket open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received(QStringLiteral("heartbeat")).size() >= 2; }, 5000));
    EXPECT_EQ(server.total_connections(), 1) << "answered heartbeats keep the connection";

    // With replies off the next heartbeat goes unanswered, so the client drops the link and opens
    // a second connection.
    server.set_heartbeat_replies(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.total_connections() == 2; }, 5000));
    // Replies come back on so the new connection stays up long enough to rejoin.
    server.set_heartbeat_replies(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined.size() == 2; }, 5000));
    // Still one member: the old connection's membership ended and the rejoin replaced it.
    EXPECT_EQ(server.members(topic), 1);
    const auto heartbeat = server.received(QStringLiteral("heartbeat")).front();
    // Heartbeats belong to the socket, not to a channel: they use the "phoenix" topic and carry no
    // join_ref.
    EXPECT_EQ(heartbeat.topic, QStringLiteral("phoenix"));
    EXPECT_FALSE(heartbeat.join_ref);
}

TEST_F(RealtimeClientTest, SendsWhileTheLinkIsDownWaitInOrderAndGoOutAfterTheRejoin)
{
    RealtimeClient sender = make_client(ana);
    QSignalSpy states(&sender, &RealtimeClient::stateChanged);
    QSignalSpy joined(&sender, &RealtimeClient::channelJoined);
    sender.join(channel);
    ASSERT_TRUE(QTest::qWaitFor([&] { return joined.size() == 1; }, 5000));
    sender.send(channel, QStringLiteral("data_point"), {{QStringLiteral("n"), 0}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received(QStringLiteral("data_point")).size() == 1; }, 5000));

    // The server closes every connection from its side, which the client must notice on its own.
    server.drop_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.state() != RealtimeClient::State::connected; }, 5000));
    // These three sends happen while the client is not connected, so the client has to hold them.
    for (int n = 1; n <= 3; ++n)
        sender.send(channel, QStringLiteral("data_point"), {{QStringLiteral("n"), n}});

    // Four in all: the one sent before the drop plus the three held back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received(QStringLiteral("data_point")).size() == 4; }, 5000));
    EXPECT_EQ(joined.size(), 2);
    const auto sent = server.received(QStringLiteral("data_point"));
    const auto rejoin = server.received(QStringLiteral("phx_join")).back();
    for (int n = 0; n < 4; ++n) {
        const auto &frame = sent[static_cast<std::size_t>(n)];
        // The event's own fields sit under "payload"; n running 0 to 3 shows the held sends kept
        // their order.
        EXPECT_EQ(frame.payload.value(QStringLiteral("payload")).toObject().value(QStringLiteral("n")).toInt(), n);
        if (n > 0) {
            // Held frames carry the new join's ref, so they went out after the rejoin and not on
            // the link's reconnect alone.
            EXPECT_EQ(frame.join_ref, rejoin.ref) << "sent on the channel joined again";
        }
    }
    EXPECT_EQ(server.total_connections(), 2);
    bool reported_down = false;
    for (const auto &change : states)
        reported_down |= change.at(0).value<RealtimeClient::State>() == RealtimeClient::State::disconnected;
    EXPECT_TRUE(reported_down);
}

TEST_F(RealtimeClientTest, ARefreshedTokenGoesToEveryJoinedChannel)
{
    RealtimeClient client = make_client(ana);
    client.join(channel);
    client.join(QStringLiteral("other"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.isJoined(channel) && client.isJoined(QStringLiteral("other")); }, 5000));

    // Refreshing the account's session is all the test does; the client must pick up the new token
    // by itself.
    ASSERT_TRUE(test::wait(ana.auth.refresh()).ok());

    // One "access_token" frame per joined channel, hence two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received(QStringLiteral("access_token")).size() == 2; }, 5000));
    for (const auto &frame : server.received(QStringLiteral("access_token"))) {
        EXPECT_EQ(frame.payload.value(QStringLiteral("access_token")).toString(), QStringLiteral("refreshed-token"));
        // Each frame has a join_ref, so it was sent on a channel rather than on the socket.
        EXPECT_TRUE(frame.join_ref);
    }
}

TEST(RealtimeSocketUrl, FollowsTheServiceScheme)
{
    // https maps to wss and http to ws; a trailing slash on the base does not double the path, and
    // the key and version go into the query.
    EXPECT_EQ(realtime_socket_url(QUrl(QStringLiteral("https://p.example.co")), QStringLiteral("k")).toString(),
              QStringLiteral("wss://p.example.co/realtime/v1/websocket?apikey=k&vsn=1.0.0"));
    EXPECT_EQ(realtime_socket_url(QUrl(QStringLiteral("http://127.0.0.1:54321/")), QStringLiteral("k")).toString(),
              QStringLiteral("ws://127.0.0.1:54321/realtime/v1/websocket?apikey=k&vsn=1.0.0"));
}

}  // namespace
}  // namespace quelvane::ui
