/*
 * Tests the replay bar and ReplayStore against FakeReplayBackend, whose CommandRegistry and
 * EventBus sit behind a real BackendClient and record each command with its arguments. Samples
 * published on roasting:data reach the RoastingStore that the replay feeds, so a test checks both
 * the commands sent and the roast recorded. ReplayTest declares its stores in dependency order.
 * Its ReplayBar's file dialog returns the chosen field, so a test picks the file by setting chosen
 * before clicking select.
 */
#include "lib/command_registry.h"
#include "lib/event_bus.h"
#include "lib/thread_pool.h"
#include "screens/roasting/replay_bar.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "stores/replay_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace quelvane::ui {
namespace {

/// The back end's replay commands as the bar sees them: each call is written down, and
/// `replay_start` answers for a log of three minutes with its marks and two control changes.
class FakeReplayBackend
{
public:
    FakeReplayBackend()
    {
        // Any path ending in broken.alog gets an import error. Every other path gets a log of 181
        // points over 180 s, with dryEndBt 0 and null drop fields.
        registry.add<Json>("replay_start", {"request"}, [this](Json request) -> Result<Json> {
            note("replay_start", request);
            if (request.value("path", std::string()).ends_with("broken.alog"))
                return AppError::import("No data points in .alog file");
            return Json{{"success", true}, {"pointCount", 181}, {"totalTime", 180.0}, {"name", "Ethiopia"},
                        {"controlEvents", Json::array({Json{{"timestamp", 30.0}, {"eventType", "power"}, {"value", 74.6}},
                                                       Json{{"timestamp", 60.0}, {"eventType", "fan"}, {"value", 3.0}}})},
                        {"chargeBt", 200.0}, {"chargeEt", 230.0}, {"turningPointTime", 60.0}, {"tpBt", 90.0},
                        {"dryEndTime", 120.0}, {"dryEndBt", 0.0}, {"firstCrackTime", 150.0}, {"fcBt", 196.0},
                        {"dropTime", nullptr}, {"dropBt", nullptr}};
        });
        registry.add<bool>("replay_pause", {"paused"}, [this](bool paused) -> Result<void> {
            note("replay_pause", paused);
            return {};
        });
        registry.add<double>("replay_seek", {"timestamp"}, [this](double t) -> Result<void> {
            note("replay_seek", t);
            return {};
        });
        registry.add<double>("replay_set_speed", {"speed"}, [this](double speed) -> Result<void> {
            note("replay_set_speed", speed);
            return {};
        });
        registry.add<>("replay_stop", {}, [this]() -> Result<void> {
            note("replay_stop", nullptr);
            return {};
        });
    }

    // A copy is taken under the lock because handlers can run on the pool's threads while the test
    // thread reads.
    std::vector<std::pair<std::string, Json>> calls() const
    {
        std::lock_guard lock(mutex);
        return m_calls;
    }
    std::size_t count() const { return calls().size(); }

    // Publishes one sample as the back end would: session replay, ET 30 above BT, serialized with
    // to_json onto roasting:data.
    void sample(double t, double bt)
    {
        RoastDataEvent event;
        event.session_id = "replay";
        event.timestamp = t;
        event.bt = bt;
        event.et = bt + 30;
        Json json;
        to_json(json, event);
        events.publish("roasting:data", json);
    }

    // The pool comes first because the registry and client are built on it; reverse destruction
    // tears the client down first and the pool last.
    ThreadPool pool{"fake-replay", 4};
    CommandRegistry registry{pool};
    EventBus events;
    BackendClient client{registry, events};

private:
    void note(std::string name, Json arguments)
    {
        std::lock_guard lock(mutex);
        m_calls.emplace_back(std::move(name), std::move(arguments));
    }
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, Json>> m_calls;
};

class ReplayTest : public ::testing::Test
{
protected:
    /// Samples of the connected roaster at back-end times 500 + `from` … 500 + `to`.
    void feed_live(int from, int to)
    {
        // Fixed BT 180 and ET 220, timestamps offset by 500; the range is inclusive, so
        // feed_live(0, 10) gives 11 points.
        RoastDataEvent live;
        live.session_id = "live";
        live.bt = 180;
        live.et = 220;
        for (int t = from; t <= to; ++t) {
            live.timestamp = 500 + t;
            roasting.receive(live);
        }
    }

    quelvane::test::TempDir dir;
    LocalStorage storage{QString::fromStdString(dir.path().string())};
    GeneralSettingsStore general{storage};
    FakeReplayBackend backend;
    RoastingStore roasting{general, storage, &backend.client};
    ReplayStore replay{&backend.client, roasting};
    Translator translator{QStringLiteral("en")};
    // A percent-encoded file URL with an upper-case extension, which the bar is expected to turn
    // into a plain path with a space.
    QString chosen = QStringLiteral("file:///logs/Ethiopia%20Guji.ALOG");
    ReplayBar bar{replay, translator, [this](QWidget *) { return chosen; }};
};

TEST_F(ReplayTest, TheBarDrivesTheReplayCommandsAndRecordsTheReplayedRoast)
{
    // Clicking select asks the dialog for chosen and starts the replay in the background, so the
    // phase is polled.
    QTest::mouseClick(&bar.selectButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(replay.phase(), ReplayStore::Phase::playing, 5000);
    ASSERT_EQ(backend.count(), 1u);
    // The dialog's file URL reaches the back end as a plain path, at the chosen speed.
    EXPECT_EQ(backend.calls()[0].second, (Json{{"path", "/logs/Ethiopia Guji.ALOG"}, {"speed", 1}}));
    EXPECT_EQ(replay.displayName(), QStringLiteral("Ethiopia Guji"));
    EXPECT_EQ(replay.totalTime(), 180.0);
    EXPECT_TRUE(roasting.state().is_roasting());
    EXPECT_TRUE(roasting.state().session_id()->starts_with("replay-"));

    // The log's marks and control changes land as the samples reach them; dry end without a BT is left out.
    // A falling curve, so the roast's own detector marks nothing and every mark comes from the log.
    for (int t = -10; t <= 160; t += 10)
        backend.sample(t, 140 - t * 0.1);
    // The samples at t = -10, 0, … 160 make 18 points, and all land; BT falls from 141 to 124.
    QTRY_COMPARE_WITH_TIMEOUT(roasting.state().points().size(), size_t{18}, 5000);
    const auto &events = roasting.state().events();
    EXPECT_TRUE(events.has(EventType::charge));
    EXPECT_EQ(events.find(EventType::tp)->bt, 90.0);
    EXPECT_EQ(events.find(EventType::fc_start)->time, 150.0);
    EXPECT_FALSE(events.has(EventType::dry_end));
    ASSERT_EQ(roasting.state().control_events().size(), 2u);
    // The power change of 74.6 lands as type 3 labelled Q75, and the fan change as type -1.
    EXPECT_EQ(roasting.state().control_events()[0].type, 3);
    EXPECT_EQ(roasting.state().control_events()[0].label, "Q75");
    EXPECT_EQ(roasting.state().control_events()[1].type, -1);
    // Elapsed follows the last sample's time, 160.
    EXPECT_EQ(replay.elapsed(), 160.0);

    QTest::mouseClick(&bar.pauseButton(), Qt::LeftButton);
    EXPECT_EQ(replay.phase(), ReplayStore::Phase::paused);
    EXPECT_EQ(bar.pauseButton().text(), QStringLiteral("Resume"));
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user's
    // pick would emit it.
    bar.speedMenu().setCurrentIndex(bar.speedMenu().findText(QStringLiteral("128x")));
    Q_EMIT bar.speedMenu().activated(bar.speedMenu().currentIndex());

    // A drag seeks once, after it settles; the roast loses what lies after the chosen time and
    // first crack comes back when the replay reaches it again.
    for (int t : {140, 120, 100})
        Q_EMIT bar.slider().sliderMoved(t);
    // Elapsed takes the last slider position at once, while the seek command waits for the drag to
    // settle; the fourth call is that seek.
    EXPECT_EQ(replay.elapsed(), 100.0);
    QTRY_COMPARE_WITH_TIMEOUT(backend.count(), size_t{4}, 5000);
    // Points after 100 s are dropped, and the first crack at 150 s goes with them.
    EXPECT_EQ(roasting.state().points().back().timestamp, 100.0);
    EXPECT_FALSE(roasting.state().events().has(EventType::fc_start));
    // A sample back at 150 s lets the log's first crack land again.
    backend.sample(150, 125);
    QTRY_VERIFY_WITH_TIMEOUT(roasting.state().events().has(EventType::fc_start), 5000);

    QTest::mouseClick(&bar.stopButton(), Qt::LeftButton);
    EXPECT_EQ(replay.phase(), ReplayStore::Phase::idle);
    EXPECT_FALSE(roasting.state().is_roasting());
    // Stop sends replay_stop as the fifth call, after the single seek.
    QTRY_COMPARE_WITH_TIMEOUT(backend.count(), size_t{5}, 5000);
    std::vector<std::string> names;
    for (const auto &[name, arguments] : backend.calls())
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"replay_start", "replay_pause", "replay_set_speed", "replay_seek", "replay_stop"}));
    const auto calls = backend.calls();
    // A command's single argument is recorded as its bare JSON value, not wrapped in an object.
    EXPECT_EQ(calls[1].second, Json(true));
    EXPECT_EQ(calls[2].second, Json(128.0));
    EXPECT_EQ(calls[3].second, Json(100.0));
}

TEST_F(ReplayTest, TheEndOfTheLogStopsTheRoastAndOffersAnotherReplay)
{
    // QCoro::waitFor runs the start coroutine to its end without going through the bar.
    QCoro::waitFor(replay.start(QStringLiteral("/logs/a.alog")));
    ASSERT_EQ(replay.phase(), ReplayStore::Phase::playing);
    // The back end's replay_complete status is what ends a replay at the end of its log.
    backend.events.publish("roasting:status", Json{{"status", "replay_complete"}, {"message", "Replay finished"}});
    QTRY_COMPARE_WITH_TIMEOUT(replay.phase(), ReplayStore::Phase::complete, 5000);
    EXPECT_FALSE(roasting.state().is_roasting());
    // Commands of a finished replay are not sent.
    replay.setPaused(true);
    replay.seek(10);
    // Only the start was sent; the pause and seek after completion reach nothing.
    EXPECT_EQ(backend.count(), 1u);
}

TEST_F(ReplayTest, AFailedStartIsShownAndLeavesNoRecording)
{
    // The fake back end refuses any path ending in broken.alog.
    chosen = QStringLiteral("/logs/broken.alog");
    QTest::mouseClick(&bar.selectButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(replay.phase(), ReplayStore::Phase::idle, 5000);
    EXPECT_FALSE(roasting.state().is_roasting());
    EXPECT_TRUE(replay.error().contains(QStringLiteral("No data points")));
    bool shown = false;
    // The error must appear, word for word, in some label of the bar.
    for (auto *label : bar.findChildren<QLabel *>())
        shown |= label->text() == replay.error();
    EXPECT_TRUE(shown);
}

TEST_F(ReplayTest, AReplayStoppedWithTheRecordButtonEndsAndCannotTouchTheNextLiveRoast)
{
    QCoro::waitFor(replay.start(QStringLiteral("/logs/a.alog")));
    ASSERT_EQ(replay.phase(), ReplayStore::Phase::playing);
    for (int t = 0; t <= 20; t += 5)
        backend.sample(t, 150 + t);
    QTRY_COMPARE_WITH_TIMEOUT(roasting.state().points().size(), size_t{5}, 5000);

    // The main Stop ends the replayed roast; the back end publishes no completion for a stopped run.
    roasting.recordClick();
    EXPECT_FALSE(roasting.state().is_roasting());
    EXPECT_EQ(replay.phase(), ReplayStore::Phase::complete);
    EXPECT_FALSE(replay.active());
    // The record button's stop still sends replay_stop, as the second call.
    QTRY_VERIFY_WITH_TIMEOUT(backend.count() == 2 && backend.calls().back().first == "replay_stop", 5000);

    // The next roast is a live one.
    roasting.startStandby();
    // Standby followed by start begins a fresh session recorded from the roaster.
    roasting.startRoasting();
    ASSERT_TRUE(roasting.state().session().is_recording_from(RoastSource::roaster));
    feed_live(0, 10);
    const auto recorded = roasting.state().points().size();
    ASSERT_GE(recorded, 10U);

    // Nothing the replay's bar still offers reaches it: the slider does not rewind it, Stop does not
    // end it, and a late replay sample is not one of its points.
    replay.seek(2);
    // Three settle periods give a pending seek time to be sent, so the absence of replay_seek
    // below shows it was dropped.
    QTest::qWait(ReplayStore::seek_settle_ms * 3);
    replay.stop();
    backend.sample(25, 175);
    // A short wait lets the late sample be delivered before the point count is checked.
    QTest::qWait(50);
    EXPECT_TRUE(roasting.state().is_roasting());
    EXPECT_EQ(roasting.state().points().size(), recorded);
    for (const auto &[name, arguments] : backend.calls())
        EXPECT_NE(name, "replay_seek");
}

TEST_F(ReplayTest, AReplayCannotStartWhileALiveRoastRecordsAndSaysWhy)
{
    // A live roast with six points, t = 0 … 5.
    roasting.startRoasting();
    feed_live(0, 5);
    const auto session = roasting.state().session_id();
    QTest::mouseClick(&bar.selectButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(replay.phase(), ReplayStore::Phase::idle);
    EXPECT_EQ(backend.count(), 0U) << "the log is not even read";
    EXPECT_EQ(roasting.state().session_id(), session);
    EXPECT_EQ(roasting.state().points().size(), 6U);
    // A real sentence, not the raw key, so the label match below cannot pass on an untranslated
    // key.
    const QString reason = translator.t(QStringLiteral("roasting:session.roastRecording"));
    EXPECT_FALSE(reason.startsWith(QStringLiteral("roasting:")));
    bool shown = false;
    for (auto *label : bar.findChildren<QLabel *>())
        shown |= label->text() == reason;
    EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace quelvane::ui
