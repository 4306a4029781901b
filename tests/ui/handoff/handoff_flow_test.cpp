/*
 * Drives the live handoff end to end between several simulated devices that share one
 * FakeRealtimeServer and one in-memory live session table. Each Device holds its own temporary
 * storage, settings, RoastingStore, signed-in account and RealtimeClient, and the fixture builds a
 * HandoffSender or HandoffReceiver on a device, wired to the shared table. A test records points
 * on the sender and calls initiate. It then runs the receiver's search rounds by hand until a
 * request can be accepted, and finally accepts, rejects, cancels or closes. Along the way it
 * checks the handoff mode on both devices, the roast the receiver takes over and the row status in
 * the table. The server's channel policy, set in the fixture, decides which device may join a
 * session's channel.
 */
#include "handoff/handoff_receiver.h"
#include "handoff/handoff_sender.h"
#include "services/local_storage.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/fake_realtime_server.h"
#include "support/memory_live_session_table.h"
#include "support/signed_in_account.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

namespace quelvane::ui {
namespace {

using namespace std::chrono_literals;
using test::FakeRealtimeServer;

// Two users; each device's token is "token-" plus the user id, which is what the channel policy
// compares against.
const QString ana = QStringLiteral("user-a");
const QString bob = QStringLiteral("user-b");

/// One device of a user: its settings with the handoff on, its roast, its realtime link.
struct Device
{
    // Members are built in declaration order, not in the order of this list. dir comes first, so
    // its path exists before storage uses it, and realtime comes after account because it takes
    // account.auth.
    explicit Device(FakeRealtimeServer &server, const QString &user)
        : storage(QString::fromStdString(dir.path().string())), settings(storage),
          roasting(settings, storage, nullptr), account(user, QStringLiteral("token-") + user),
          realtime(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, account.auth,
                   RealtimeTiming{1h, {10ms}})
    {
        // Every device starts with the live handoff setting switched on.
        settings.set(Json{{"liveHandoffEnabled", true}});
    }

    // Read anew on each call through the lambdas in the sender and receiver options. It gives
    // nullopt when the account has no session.
    std::optional<QString> user_id() const
    {
        const auto &session = account.auth.session();
        return session ? std::optional<QString>(session->user.id) : std::nullopt;
    }

    /// One live sample at back-end time `t` on a steadily rising curve.
    void sample(double t)
    {
        RoastDataEvent event;
        event.session_id = "live";
        event.timestamp = t;
        // The curve rises by 0.5 per second: t = 250 gives bt 225. Later checks that compare bt
        // values rely on the points telling apart.
        event.bt = 100 + t * 0.5;
        event.et = 220;
        event.power = 60;
        roasting.receive(event);
    }

    quelvane::test::TempDir dir;
    LocalStorage storage;
    GeneralSettingsStore settings;
    RoastingStore roasting;
    test::SignedInAccount account;
    RealtimeClient realtime;
};

class HandoffFlowTest : public ::testing::Test
{
protected:
    // The topic is split at ':' and field 2 is the session id, so "realtime:live-session:s1" gives
    // "s1". A join is allowed only when that session's row exists and the token is "token-" plus
    // the row's user id, which keeps another user off the channel.
    HandoffFlowTest()
    {
        // The private-channel policy: a live session's channel is open to the user who owns its row.
        server.set_policy([this](const QString &topic, const QString &token) {
            const QString session_id = topic.section(QLatin1Char(':'), 2);
            const auto *row = table.find(session_id);
            return row && QStringLiteral("token-") + row->user_id == token;
        });
    }

    // By default the sender gives up only after an hour, so only a test that passes a short
    // give_up sees it give up. The sources are fixed, and the tests check the bean name and
    // profile id on the receiving side.
    std::unique_ptr<HandoffSender> make_sender(Device &device, std::chrono::milliseconds give_up = 1h)
    {
        HandoffSender::Options options;
        options.user_id = [&device] { return device.user_id(); };
        options.sources = [] {
            HandoffSources sources;
            sources.session = Json{{"beanName", "Sidamo"}};
            sources.profile = Json{{"id", "p1"}, {"name", "House"}};
            return sources;
        };
        options.timing = HandoffSenderTiming{10ms, give_up};
        return std::make_unique<HandoffSender>(device.roasting, device.settings, table, device.realtime, options);
    }

    std::unique_ptr<HandoffReceiver> make_receiver(Device &device)
    {
        HandoffReceiver::Options options;
        options.user_id = [&device] { return device.user_id(); };
        // The chosen profile is kept in the fixture so a test can check which profile the receiver
        // selected on accept.
        options.select_profile = [this](const Json &profile) { selected_profile = profile; };
        // The receiver's clock is the table's clock, so moving table.now makes sessions look older
        // to the search.
        options.now = [this] { return table.now; };
        options.timing.search = 1h;  // the tests run the rounds
        return std::make_unique<HandoffReceiver>(device.roasting, device.settings, table, device.realtime, options);
    }

    /// `count` points recorded on `device`, a charge marked and one control change.
    void record(Device &device, int count)
    {
        // The charge is marked after the first sample, and one control event follows the last
        // sample.
        device.roasting.startRoasting();
        for (int t = 0; t < count; ++t) {
            device.sample(t);
            if (t == 0)
                device.roasting.toggleEvent(EventType::charge);
        }
        device.roasting.addControlEvent(make_control_event(5, 3, 60));
    }

    /// Runs receiver rounds until it shows a request whose recording is complete.
    void wait_for_request(HandoffReceiver &receiver)
    {
        // Each poll runs one complete search round before asking canAccept, for up to 5000 ms. A
        // request shows only once its recording has fully arrived.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                test::wait(receiver.searchRound());
                return receiver.canAccept();
            },
            5000));
    }

    QString session_id(Device &device) const
    {
        // An empty string when the roast has no session id yet.
        return QString::fromStdString(device.roasting.state().session_id().value_or(std::string()));
    }

    FakeRealtimeServer server;
    test::MemoryLiveSessionTable table;
    Json selected_profile = Json::object();
};

TEST_F(HandoffFlowTest, TheReceiverTakesOverTheWholeRoastAndFollowsItAfterAccept)
{
    Device desktop(server, ana);
    Device tablet(server, ana);
    auto sender = make_sender(desktop);
    auto receiver = make_receiver(tablet);
    record(desktop, 250);
    ASSERT_TRUE(sender->isAvailable());
    sender->initiate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::waiting; }, 5000));
    std::vector<int> progress;
    QObject::connect(&desktop.roasting, &RoastingStore::handoffChanged, &desktop.roasting, [&] {
        if (desktop.roasting.handoff().mode == HandoffMode::sending)
            progress.push_back(desktop.roasting.handoff().sendProgress);
    });
    // While the sender waits, the session's row is active.
    EXPECT_EQ(table.find(session_id(desktop))->status, live_status::active);
    wait_for_request(*receiver);
    // 250 points go out in three chunks of 100, 100 and 50. Progress is 0 as sending begins, then
    // 33, 67 and 100 after each chunk.
    EXPECT_EQ(progress, (std::vector<int>{0, 33, 67, 100}));
    ASSERT_TRUE(receiver->pendingContext());
    EXPECT_EQ(receiver->pendingContext()->session.value("beanName", ""), "Sidamo");

    // The desktop goes on recording before the tablet accepts, its back end's clock restarting once:
    // those points wait on the tablet and are not lost.
    desktop.sample(250);
    desktop.sample(251);
    desktop.sample(3);
    // The third extra point has timestamp 3, as if the back end's clock had restarted. The wait
    // lasts until the server has received three data_point messages, and the short pause lets them
    // reach the tablet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received(QStringLiteral("data_point")).size() >= 3; }, 5000));
    QTest::qWait(20);

    receiver->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::monitoring; }, 5000));
    const RoastState &taken = tablet.roasting.state();
    EXPECT_EQ(tablet.roasting.handoff().mode, HandoffMode::receiving);
    EXPECT_EQ(taken.session_id(), desktop.roasting.state().session_id());
    EXPECT_TRUE(taken.is_roasting());
    // The 250 recorded points plus the 3 sent before accept make 253.
    ASSERT_EQ(taken.points().size(), 253u);
    EXPECT_EQ(taken.points().back().timestamp, desktop.roasting.state().points().back().timestamp);
    EXPECT_TRUE(taken.events().has(EventType::charge));
    EXPECT_EQ(taken.control_events().size(), desktop.roasting.state().control_events().size());
    EXPECT_EQ(selected_profile.value("id", ""), "p1");
    // Accepting marks the row handed_off and clears the pending request.
    EXPECT_EQ(table.find(session_id(desktop))->status, live_status::handed_off);
    EXPECT_FALSE(receiver->pendingContext());

    // Live points follow; the tablet's own roaster is not mixed in.
    desktop.sample(253);
    // The tablet's own sample at t = 900 must not be added to the taken roast. Only the desktop's
    // point makes the count 254, and the pause and second check would show a late extra point.
    tablet.sample(900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.points().size() == 254u; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(taken.points().size(), 254u);
    EXPECT_EQ(taken.points().back().bt, desktop.roasting.state().points().back().bt);

    // Saving on the desktop ends the live session.
    sender->close();
    // Closing resets the desktop's handoff to the default state and completes the row.
    EXPECT_EQ(desktop.roasting.handoff(), HandoffState{});
    EXPECT_EQ(table.find(session_id(desktop))->status, live_status::completed);
}

TEST_F(HandoffFlowTest, WithoutAReceiverTheSenderGivesUpAndCompletesTheSession)
{
    Device desktop(server, ana);
    // give_up is 50 ms: the sender reaches waiting and, with no receiver, drops back to normal on
    // its own.
    auto sender = make_sender(desktop, 50ms);
    record(desktop, 5);
    sender->initiate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::waiting; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::normal; }, 5000));
    EXPECT_EQ(table.find(session_id(desktop))->status, live_status::completed);
    // Giving up also clears the channel id and disconnects the realtime link.
    EXPECT_EQ(desktop.roasting.handoff().channelId, QString());
    EXPECT_EQ(desktop.realtime.state(), RealtimeClient::State::disconnected);
}

TEST_F(HandoffFlowTest, AFailedAnnouncementDoesNotPretendThatAReceiverListens)
{
    Device desktop(server, ana);
    auto sender = make_sender(desktop);
    record(desktop, 5);
    // The row of an earlier handoff of this roast is there; writing it again fails.
    table.rows.push_back({session_id(desktop), ana, QStringLiteral("desktop"), live_status::completed, table.now});
    table.fail_announce = true;
    sender->initiate();
    // Three status reads show the sender has polled several times. It stays waiting, yet no
    // handoff_context may have been sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table.status_reads >= 3; }, 5000));
    EXPECT_EQ(desktop.roasting.handoff().mode, HandoffMode::waiting);
    EXPECT_EQ(table.find(session_id(desktop))->status, live_status::active);
    EXPECT_TRUE(server.received(QStringLiteral("handoff_context")).empty());
}

TEST_F(HandoffFlowTest, OnlyOneOfTwoReceiversWinsTheClaimAndTheOtherWithdrawsItsBanner)
{
    Device desktop(server, ana);
    Device tablet(server, ana);
    Device laptop(server, ana);
    auto sender = make_sender(desktop);
    auto first = make_receiver(tablet);
    auto second = make_receiver(laptop);
    record(desktop, 20);
    sender->initiate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::waiting; }, 5000));
    // Both listen before the sender sends, so both show the request.
    table.hide_pending = true;
    // With pending sessions hidden, both receivers join the channel before the sender sends. The
    // member count 3 is the sender plus both receivers.
    test::wait(first->searchRound());
    test::wait(second->searchRound());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.members(QStringLiteral("realtime:live-session:") + session_id(desktop)) == 3; }, 5000));
    table.hide_pending = false;
    wait_for_request(*first);
    wait_for_request(*second);
    // The spy is set up before the accepts so it catches the one withdrawal of the losing
    // receiver.
    QSignalSpy withdrawn(second.get(), &HandoffReceiver::withdrawn);

    first->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tablet.roasting.handoff().mode == HandoffMode::receiving; }, 5000));
    // The second accept comes after the tablet already receives, so its claim loses and it
    // withdraws with the claimedElsewhere reason.
    second->accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return withdrawn.size() == 1; }, 5000));
    EXPECT_EQ(withdrawn.at(0).at(0).toString(), QStringLiteral("handoff:withdrawn.claimedElsewhere"));
    EXPECT_FALSE(second->pendingContext());
    // The loser neither starts a roast nor leaves normal mode.
    EXPECT_FALSE(laptop.roasting.state().is_roasting());
    EXPECT_EQ(laptop.roasting.handoff().mode, HandoffMode::normal);
    // It does not offer the same roast again.
    test::wait(second->searchRound());
    // A further search round does not show the claimed roast again.
    EXPECT_FALSE(second->pendingContext());
}

TEST_F(HandoffFlowTest, ARoastStartedHereWhileTheClaimIsAnsweredKeepsTheWorkspaceAndTheSenderItsRoast)
{
    Device desktop(server, ana);
    Device tablet(server, ana);
    auto sender = make_sender(desktop);
    auto receiver = make_receiver(tablet);
    record(desktop, 20);
    sender->initiate();
    wait_for_request(*receiver);
    QSignalSpy withdrawn(receiver.get(), &HandoffReceiver::withdrawn);
    QSignalSpy pending(receiver.get(), &HandoffReceiver::pendingChanged);

    // The claim is held for 100 ms so the tablet can start its own roast before the answer comes.
    table.claim_delay = 100ms;
    receiver->accept();
    tablet.roasting.startRoasting();  // the operator records here meanwhile
    // canAccept turns false at once, and pendingChanged fires so the banner can update.
    EXPECT_FALSE(receiver->canAccept()) << "Accept goes away at once";
    EXPECT_GE(pending.size(), 1) << "so the banner hears of it";
    tablet.sample(1);
    tablet.sample(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return withdrawn.size() == 1; }, 5000));
    // The claim is refused with the roastRecording reason. The tablet keeps its own roaster
    // recording, its two points and its own session id.
    EXPECT_EQ(withdrawn.at(0).at(0).toString(), QStringLiteral("roasting:session.roastRecording"));
    EXPECT_TRUE(tablet.roasting.state().session().is_recording_from(RoastSource::roaster));
    EXPECT_EQ(tablet.roasting.state().points().size(), 2U) << "the local roast is not wiped";
    EXPECT_NE(tablet.roasting.state().session_id(), desktop.roasting.state().session_id());
    // The sender hears the refusal and goes on as before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::normal; }, 5000));
    EXPECT_TRUE(desktop.roasting.state().is_roasting());
}

TEST_F(HandoffFlowTest, ACancelledHandoffWithdrawsTheRequestAndARejectedOneEndsOnBothSides)
{
    Device desktop(server, ana);
    Device tablet(server, ana);
    auto sender = make_sender(desktop);
    auto receiver = make_receiver(tablet);
    QSignalSpy withdrawn(receiver.get(), &HandoffReceiver::withdrawn);

    record(desktop, 10);
    sender->initiate();
    wait_for_request(*receiver);
    sender->cancel();
    // Cancel takes effect at once on the sender and completes the row. The receiver only learns of
    // it in its next search round.
    EXPECT_EQ(desktop.roasting.handoff().mode, HandoffMode::normal);
    EXPECT_EQ(table.find(session_id(desktop))->status, live_status::completed);
    test::wait(receiver->searchRound());
    ASSERT_EQ(withdrawn.size(), 1);
    EXPECT_EQ(withdrawn.at(0).at(0).toString(), QStringLiteral("handoff:withdrawn.senderGaveUp"));
    EXPECT_FALSE(receiver->pendingContext());

    // A new roast, handed over again, is rejected this time.
    desktop.roasting.stopRoasting();
    // The previous roast is stopped first, so record starts a new roast with its own session id.
    record(desktop, 10);
    sender->initiate();
    wait_for_request(*receiver);
    receiver->reject();
    // A reject sends the sender back to normal, completes the row and leaves the tablet without a
    // roast.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::normal; }, 5000));
    EXPECT_EQ(table.find(session_id(desktop))->status, live_status::completed);
    EXPECT_FALSE(tablet.roasting.state().is_roasting());
}

TEST_F(HandoffFlowTest, TheSearchSeesOnlyTheUsersOwnFreshSessionsAndNotWhileRecording)
{
    Device desktop(server, ana);
    Device stranger(server, bob);
    Device own_tablet(server, ana);
    auto sender = make_sender(desktop);
    auto strangers_receiver = make_receiver(stranger);
    auto receiver = make_receiver(own_tablet);
    record(desktop, 10);
    sender->initiate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::waiting; }, 5000));

    test::wait(strangers_receiver->searchRound());
    QTest::qWait(20);
    // The stranger's search round must not put it on Ana's channel: the member count stays 1, the
    // sender alone.
    EXPECT_EQ(server.members(QStringLiteral("realtime:live-session:") + session_id(desktop)), 1)
        << "only the sender is on the channel";
    EXPECT_FALSE(strangers_receiver->pendingContext());

    // A session nobody touched for minutes was left behind.
    table.now = table.now.addSecs(600);
    // With the clock moved 600 s ahead, the session counts as left behind, so Ana's own tablet
    // does not join it either.
    test::wait(receiver->searchRound());
    QTest::qWait(20);
    EXPECT_EQ(server.members(QStringLiteral("realtime:live-session:") + session_id(desktop)), 1);

    // A device that records its own roast does not look for others.
    const int searches = table.searches;
    // Once the tablet records its own roast, a search round makes no table search and isSearching
    // reads false.
    record(own_tablet, 3);
    test::wait(receiver->searchRound());
    EXPECT_EQ(table.searches, searches);
    EXPECT_FALSE(receiver->isSearching());
}

}  // namespace
}  // namespace quelvane::ui
