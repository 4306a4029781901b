// A handed-over roast as each device stores it: two devices, each with its own back end and database,
// meeting through the loopback realtime service and one live-session table.
#include "backend/backend.h"
#include "handoff/handoff_ownership.h"
#include "handoff/handoff_receiver.h"
#include "handoff/handoff_sender.h"
#include "screens/roasting/session_controller.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "services/toast_service.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/await.h"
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

// Upper bound in milliseconds for each qWaitFor in this file, long enough for many 20 ms
// heartbeats and 50 ms journal ticks.
constexpr int wait_ms = 5000;
// Both devices sign in as this one user; the server policy builds the expected token from the same
// id.
const QString ana = QStringLiteral("user-a");

/// One device of the user: a back end on its own database, the roasting store with its save flow,
/// and its realtime link. Saves go through without a dialog.
struct StoringDevice
{
    // The initializer list runs in declaration order, so storage follows dir, roasting follows
    // settings and storage, and realtime follows account, whose auth it takes; reordering the
    // members would hand these objects unbuilt ones.
    StoringDevice(FakeRealtimeServer &server, test::MemoryLiveSessionTable &table, const char *operator_name)
        : storage(QString::fromStdString((dir.path() / "storage").string())), settings(storage),
          roasting(settings, storage, nullptr), account(ana, QStringLiteral("token-") + ana),
          realtime(RemoteConfig{server.base_url(), QStringLiteral("client-key")}, account.auth,
                   RealtimeTiming{1h, {10ms}})
    {
        EXPECT_TRUE(backend.set_up(dir.path() / "data").ok());
        // With autosave on, a stop stores the roast at once instead of asking.
        settings.set(Json{{"liveHandoffEnabled", true}, {"autoSaveSession", true}});
        EventSettings manual;
        // All six auto_detect flags are false, so the events the tests check come from toggleEvent
        // calls.
        manual.auto_detect = AutoDetect{false, false, false, false, false, false};
        roasting.setEventSettings(manual);
        SessionControllerOptions options;
        options.operator_name = [operator_name] { return std::optional<QString>(QString::fromUtf8(operator_name)); };
        options.journal_tick = 50ms;
        // Whether this device stores a stopped roast is asked of the shared table; this is what
        // lets the tablet refuse a roast already given back and still store one when the table
        // cannot answer.
        options.stores_here = [this, &table] { return stores_stopped_roast(roasting, table); };
        controller = std::make_unique<SessionController>(client, roasting, settings, device, toasts, translator, options);
    }

    std::optional<QString> user_id() const { return ana; }

    void sample(double t)
    {
        RoastDataEvent event;
        event.session_id = "live";
        event.timestamp = t;
        // bt = 100 + 0.5 × t, so t = 19 gives 109.5; et stays at 220.
        event.bt = 100 + t * 0.5;
        event.et = 220;
        roasting.receive(event);
    }

    // Runs a query on this device's own database through the db_query command, with ?1 bound to
    // `id`. An error fails the check and yields an empty array, so callers test the size before
    // indexing.
    Json query(const std::string &sql, const std::string &id)
    {
        auto rows = backend.commands()
                        .call("db_query", {{"request", {{"sql", sql}, {"params", Json::array({id})}}}})
                        .get();
        EXPECT_TRUE(rows.ok()) << rows.error().text;
        return rows.ok() ? rows.value() : Json::array();
    }

    bool toasted(const char *key)
    {
        // Toasts hold translated text, so the key goes through the same English translator the
        // device uses.
        const QString text = translator.t(QString::fromUtf8(key));
        for (const Toast &toast : toasts.toasts())
            if (toast.message == text)
                return true;
        return false;
    }

    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    LocalStorage storage;
    GeneralSettingsStore settings;
    DeviceStore device;
    ToastService toasts;
    Translator translator{QStringLiteral("en")};
    RoastingStore roasting;
    test::SignedInAccount account;
    RealtimeClient realtime;
    std::unique_ptr<SessionController> controller;
};

class HandoffBatchTest : public ::testing::Test
{
protected:
    HandoffBatchTest()
    {
        // A subscription is allowed only when the session named in the topic is in the table and
        // the token is the one made for that row's user; for a topic "a:b:S1" the third field, S1,
        // is looked up.
        server.set_policy([this](const QString &topic, const QString &token) {
            const auto *row = table.find(topic.section(QLatin1Char(':'), 2));
            return row && QStringLiteral("token-") + row->user_id == token;
        });
        HandoffSender::Options send;
        send.user_id = [] { return std::optional<QString>(ana); };
        // The sender takes the desktop's session record with roaster and bean filled in; the first
        // test finds these values in the tablet's stored row.
        send.sources = [this] {
            HandoffSources sources;
            sources.session = desktop.controller->sessionRecord();
            sources.session["roasterId"] = "r1";
            sources.session["roasterName"] = "Shop roaster";
            sources.session["beanName"] = "Sidamo";
            return sources;
        };
        send.timing = HandoffSenderTiming{10ms, 1h, 300ms};
        sender = std::make_unique<HandoffSender>(desktop.roasting, desktop.settings, table, desktop.realtime, send);
        receiver = make_receiver();
        // As the shell wires them: a stored or discarded roast ends its live session.
        QObject::connect(desktop.controller.get(), &SessionController::stopFinished, sender.get(), &HandoffSender::close);
        QObject::connect(tablet.controller.get(), &SessionController::stopFinished, receiver.get(), &HandoffReceiver::close);
    }

    ~HandoffBatchTest() override
    {
        // The handoff objects go first, receiver then sender, while the devices and the table they
        // were given are still alive.
        receiver.reset();
        sender.reset();
    }

    std::unique_ptr<HandoffReceiver> make_receiver()
    {
        HandoffReceiver::Options receive;
        receive.user_id = [] { return std::optional<QString>(ana); };
        // The receiver reads time from the table's clock, so both judge session age by the same
        // value.
        receive.now = [this] { return table.now; };
        receive.timing.search = 1h;
        receive.timing.heartbeat = 20ms;
        receive.timing.sender_silence = 300ms;
        return std::make_unique<HandoffReceiver>(tablet.roasting, tablet.settings, table, tablet.realtime, receive);
    }

    /// The desktop records 20 points with a charge, hands the roast over, and the tablet accepts it.
    std::string hand_over()
    {
        desktop.roasting.startRoasting();
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.state().is_roasting(); }, wait_ms));
        for (int t = 0; t < 20; ++t) {
            desktop.sample(t);
            // Charge is set after the second sample, while recording is under way.
            if (t == 1) {
                EXPECT_TRUE(desktop.roasting.toggleEvent(EventType::charge));
            }
        }
        sender->initiate();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Each check runs one search round and waits for it; with the search period set to
                // an hour, no round would come on its own within wait_ms.
                test::wait(receiver->searchRound());
                return receiver->canAccept();
            },
            wait_ms));
        receiver->accept();
        // Acceptance shows on the desktop as monitoring mode, and on the tablet as recording from
        // the handoff source.
        EXPECT_TRUE(QTest::qWaitFor([&] { return desktop.roasting.handoff().mode == HandoffMode::monitoring; }, wait_ms));
        EXPECT_TRUE(tablet.roasting.state().session().is_recording_from(RoastSource::handoff));
        // The session id is the same on both devices and keys every query that follows.
        return *desktop.roasting.state().session_id();
    }

    FakeRealtimeServer server;
    test::MemoryLiveSessionTable table;
    StoringDevice desktop{server, table, "Mina"};
    StoringDevice tablet{server, table, "Joon"};
    std::unique_ptr<HandoffSender> sender;
    std::unique_ptr<HandoffReceiver> receiver;
};

TEST_F(HandoffBatchTest, TheReceiverJournalsAndStoresTheOneBatchAndTheSenderKeepsNoCopy)
{
    const std::string id = hand_over();
    // Read from the desktop before the tablet saves, so the check below shows the tablet keeps the
    // original start rather than a time of its own.
    const QString started = QString::fromStdString(desktop.query("SELECT start_time FROM roast_sessions WHERE id = ?1", id)
                                                       .at(0)["start_time"]
                                                       .get<std::string>());

    // The tablet stores the roast as the desktop began it, and journals it like a live roast.
    const Json row = tablet.query("SELECT start_time, roaster_id, roaster_name, bean_name, operator FROM roast_sessions "
                                  "WHERE id = ?1",
                                  id);
    ASSERT_EQ(row.size(), 1U);
    EXPECT_EQ(QString::fromStdString(row[0]["start_time"].get<std::string>()), started);
    EXPECT_EQ(row[0]["roaster_id"], "r1");
    EXPECT_EQ(row[0]["bean_name"], "Sidamo");
    // The operator is Mina, the desktop's name, not Joon: the roast keeps the operator who began
    // it.
    EXPECT_EQ(row[0]["operator"], "Mina");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const Json journal = tablet.query("SELECT points FROM recording_journals WHERE session_id = ?1", id);
            // Twenty journal points match the 20 samples taken before the transfer.
            return !journal.empty() && journal[0]["points"] == 20;
        },
        wait_ms))
        << "a crash of the tablet now loses nothing";

    // Marks and control changes made on the desktop after the transfer reach the tablet.
    desktop.sample(20);
    ASSERT_TRUE(desktop.roasting.toggleEvent(EventType::tp));
    desktop.roasting.addControlEvent(make_control_event(20, 3, 70));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return tablet.roasting.state().events().has(EventType::tp)
                   && tablet.roasting.state().control_events().size() == desktop.roasting.state().control_events().size();
        },
        wait_ms));

    // The tablet stops and saves: the one batch. The desktop learns of it and keeps no copy.
    QSignalSpy saved(tablet.controller.get(), &SessionController::batchSaved);
    tablet.roasting.stopRoasting();
    // One batchSaved signal: the tablet stores exactly one batch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 1; }, wait_ms));
    const Json batch = tablet.query("SELECT end_time, operator FROM roast_sessions WHERE id = ?1", id);
    ASSERT_EQ(batch.size(), 1U);
    EXPECT_FALSE(batch[0]["end_time"].is_null());
    EXPECT_EQ(tablet.query("SELECT event_type FROM roast_events WHERE session_id = ?1 AND event_type = 'tp'", id).size(), 1U);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.roasting.state().is_roasting() && !desktop.controller->hasUnsavedRoast(); },
                                wait_ms));
    EXPECT_TRUE(desktop.query("SELECT id FROM roast_sessions WHERE id = ?1", id).empty())
        << "the desktop's copy is gone, and with no deletion that would sync";
    EXPECT_TRUE(desktop.toasted("save:storedElsewhere"));
    // Once the handover ends, the desktop's handoff state equals a default-built one.
    EXPECT_EQ(desktop.roasting.handoff(), HandoffState{});
}

TEST_F(HandoffBatchTest, ASilentReceiverGivesTheRoastBackAndOnlyTheSenderStoresIt)
{
    const std::string id = hand_over();
    QSignalSpy gone(sender.get(), &HandoffSender::receiverGone);
    // 100 ms lets several 20 ms heartbeats reach the sender, so the silence that follows comes
    // after a live link.
    QTest::qWait(100);  // heartbeats arrive
    receiver.reset();   // the tablet goes away
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.count() == 1; }, wait_ms));
    EXPECT_EQ(desktop.roasting.handoff().mode, HandoffMode::normal);
    EXPECT_TRUE(desktop.roasting.state().session().is_recording_from(RoastSource::roaster));
    // The live-session row is completed, which is how the tablet's later check finds the roast no
    // longer its own.
    EXPECT_EQ(table.find(QString::fromStdString(id))->status, live_status::completed);

    // Should the tablet stop its copy now, it finds the roast is no longer its to store.
    EXPECT_FALSE(test::wait(stores_stopped_roast(tablet.roasting, table)));
    QSignalSpy saved(desktop.controller.get(), &SessionController::batchSaved);
    desktop.roasting.stopRoasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 1; }, wait_ms));
    EXPECT_EQ(desktop.query("SELECT id FROM roast_sessions WHERE id = ?1 AND end_time IS NOT NULL", id).size(), 1U);
}

TEST_F(HandoffBatchTest, TheReceiverSaysWhenTheSenderFallsSilentAndWhenItIsBack)
{
    hand_over();
    // The spy is made after the transfer, so only changes from now on are counted.
    QSignalSpy silence(receiver.get(), &HandoffReceiver::senderSilenceChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silence.count() == 1; }, wait_ms));
    // The first signal carries true: no sample has come from the desktop since the handover.
    EXPECT_TRUE(silence.at(0).at(0).toBool());
    desktop.sample(40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return silence.count() == 2; }, wait_ms));
    // A new desktop sample ends the silence, and the second signal carries false.
    EXPECT_FALSE(silence.at(1).at(0).toBool());
}

TEST_F(HandoffBatchTest, WhenTheServiceCannotSayWhoEndsTheRoastItIsStoredRatherThanLost)
{
    const std::string id = hand_over();
    // The table now fails every call, so the stop cannot learn who owns the roast.
    table.unreachable = true;
    QSignalSpy saved(tablet.controller.get(), &SessionController::batchSaved);
    tablet.roasting.stopRoasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() == 1; }, wait_ms));
    // The tablet stores the roast anyway, with an end time.
    EXPECT_EQ(tablet.query("SELECT id FROM roast_sessions WHERE id = ?1 AND end_time IS NOT NULL", id).size(), 1U);
}

}  // namespace
}  // namespace quelvane::ui
