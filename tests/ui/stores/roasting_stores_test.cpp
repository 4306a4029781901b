/*
 * Tests the chart settings store, the debounced settings saver and the roasting store, with each
 * test on a fresh LocalStorage in a temporary directory. Settings go through the stores into that
 * storage, so a second store built on the same storage reads back what the first one saved. Roast
 * samples are either published on the Backend's event bus and reach the RoastingStore through a
 * BackendClient, or handed straight to receive() when no client is given. A FakeClock drives the
 * readout freshness and the roast clock. Save hooks let the last test hold a stopped roast in its
 * saving state.
 */
#include "backend/backend.h"
#include "roasting/fake_clock.h"  // tests/roasting
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "stores/settings_save_scheduler.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// The directory is declared before the storage, so it exists when the storage is built from its
// path.
class StorageTest : public ::testing::Test
{
protected:
    quelvane::test::TempDir dir;
    LocalStorage storage{QString::fromStdString(dir.path().string())};
};

using ChartSettingsStoreTest = StorageTest;

TEST_F(ChartSettingsStoreTest, ChangesPersistAndReloadWhole)
{
    {
        ChartSettingsStore store(storage);
        QSignalSpy changed(&store, &ChartSettingsStore::changed);
        // The setters return true when they refuse a value (see the next test), so false means the
        // axis was taken.
        EXPECT_FALSE(store.setTimeAxis(Json{{"max", "20:00"}}));
        EXPECT_FALSE(store.setMeasurementAxis(Json{{"max", 300}}));
        store.setAppearance(Json{{"lineWidth", 1.2}, {"splitChart", true}});
        store.setColor(QStringLiteral("beans"), QStringLiteral("#112233"));
        store.setColor(QStringLiteral("nonsense"), QStringLiteral("#112233"));  // not a colour key
        store.setColor(QStringLiteral("air"), QStringLiteral("red"));            // not a colour
        // Two axes, the appearance and the beans colour: the unknown key and the non-colour value
        // change nothing and raise no signal.
        EXPECT_EQ(changed.count(), 4);
        store.save();
    }
    ChartSettingsStore reloaded(storage);
    const auto &s = reloaded.settings();
    EXPECT_EQ(s.timeAxis.max, QStringLiteral("20:00"));
    // Only max was set, so min keeps its default, as does the measurement axis step.
    EXPECT_EQ(s.timeAxis.min, QStringLiteral("00:00"));
    EXPECT_EQ(s.measurementAxis.max, 300);
    EXPECT_EQ(s.measurementAxis.step, 20);
    EXPECT_EQ(s.appearance.lineWidth, 1.2);
    EXPECT_TRUE(s.appearance.splitChart);
    EXPECT_TRUE(s.appearance.colorGradients);
    EXPECT_EQ(s.colors.at(QStringLiteral("beans")), QStringLiteral("#112233"));
    EXPECT_EQ(s.colors.at(QStringLiteral("air")), QStringLiteral("#7ec8e3"));
    // The full colour set is kept, with only beans changed.
    EXPECT_EQ(s.colors.size(), 16u);

    reloaded.resetColors();
    EXPECT_EQ(reloaded.settings().colors, ChartSettings::default_colors());
}

TEST_F(ChartSettingsStoreTest, AxesThatCannotBeDrawnAreRefusedAndLeftAsTheyWere)
{
    ChartSettingsStore store(storage);
    QSignalSpy changed(&store, &ChartSettingsStore::changed);
    // The default maximum is 280, so a minimum of 300 gives an empty axis.
    EXPECT_TRUE(store.setMeasurementAxis(Json{{"min", 300}}));  // above the max of 280
    EXPECT_TRUE(store.setRorAxis(Json{{"step", 0}}));
    EXPECT_TRUE(store.setRorAxis(Json{{"step", -5}}));
    EXPECT_TRUE(store.setTimeAxis(Json{{"min", "17:00"}}));
    EXPECT_TRUE(store.setTimeAxis(Json{{"step", "00:00"}}));
    EXPECT_EQ(changed.count(), 0);
    // Each refused setter leaves the settings equal to the defaults and emits nothing.
    EXPECT_EQ(store.settings(), ChartSettings{});

    // A stored record with an axis that cannot be drawn keeps that axis's defaults.
    storage.set(ChartSettingsStore::storage_key,
                Json{{"rorAxis", {{"min", 10}, {"max", 5}}}, {"measurementAxis", {{"max", 250}}}});
    ChartSettingsStore loaded(storage);
    // The stored ror axis, min 10 above max 5, falls back to its defaults, while the measurement
    // axis max of 250 is kept: each axis is judged on its own.
    EXPECT_EQ(loaded.settings().rorAxis, (ValueAxisSettings{0, 30, 5}));
    EXPECT_EQ(loaded.settings().measurementAxis.max, 250);
}

TEST(SettingsSaveScheduler, SavesOnceAfterABurstAndAtOnceOnFlush)
{
    int saves = 0;
    // The callback counts saves; the delay is 30 ms.
    SettingsSaveScheduler scheduler([&] { ++saves; }, 30);
    for (int i = 0; i < 10; ++i)
        scheduler.schedule();
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(scheduler.pending());
    // Ten schedules in a row give one save once the delay has passed.
    QTRY_COMPARE_WITH_TIMEOUT(saves, 1, 2000);
    // Waiting two more delays shows that the burst left no second save queued.
    QTest::qWait(60);
    EXPECT_EQ(saves, 1);

    scheduler.flush();  // nothing due
    EXPECT_EQ(saves, 1);
    scheduler.schedule();
    // Flushing runs the waiting save at once and clears it, so the later wait adds no third save.
    scheduler.flush();  // quitting with a change still waiting
    EXPECT_EQ(saves, 2);
    EXPECT_FALSE(scheduler.pending());
    QTest::qWait(60);
    EXPECT_EQ(saves, 2);
}

// Builds the JSON the backend publishes on roasting:data for one sample of the live session.
Json sample(double t, double bt, double et)
{
    RoastDataEvent event;
    event.session_id = "live";
    event.timestamp = t;
    event.bt = bt;
    event.et = et;
    Json json;
    to_json(json, event);
    return json;
}

class RoastingStoreTest : public StorageTest
{
protected:
    // The backend is declared before the client, which takes its command and event channels.
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    GeneralSettingsStore general{storage};
};

TEST_F(RoastingStoreTest, RecordsPublishedSamplesAndMarksEvents)
{
    RoastingStore store(general, storage, &client);
    QSignalSpy points(&store, &RoastingStore::pointsChanged);

    store.startRoasting();
    ASSERT_TRUE(store.state().is_roasting());
    for (int i = 0; i < 5; ++i)
        backend.events().publish("roasting:data", sample(1000 + i, 150 + i, 200 + i));
    backend.events().publish("roasting:data", Json{{"nonsense", true}});  // ignored
    // Delivery from the event bus is asynchronous, so the test polls for five points; the
    // malformed event adds none.
    QTRY_COMPARE_WITH_TIMEOUT(store.state().points().size(), size_t{5}, 5000);
    EXPECT_GE(points.count(), 5);

    // First crack is refused before the events it follows; charge is accepted and pressing it
    // again removes it.
    EXPECT_FALSE(store.toggleEvent(EventType::fc_start));  // not before the events it follows
    ASSERT_TRUE(store.toggleEvent(EventType::charge));
    ASSERT_TRUE(store.state().events().has(EventType::charge));
    EXPECT_TRUE(store.toggleEvent(EventType::charge));  // a second press removes it
    EXPECT_FALSE(store.state().events().has(EventType::charge));

    store.stopRoasting();
    EXPECT_FALSE(store.state().is_roasting());
    EXPECT_EQ(store.state().points().size(), 5u);  // the roast stays on screen
}

TEST_F(RoastingStoreTest, ReadoutsFollowTheConnectionAndTheAgeOfTheLastReading)
{
    using namespace std::chrono_literals;
    quelvane::test::FakeClock clock;
    // No client is given, so samples come only through receive() and time comes from the fake
    // clock.
    RoastingStore store(general, storage, nullptr, &clock);
    QSignalSpy told(&store, &RoastingStore::readoutsChanged);
    double t = 1000;
    const auto read = [&] {
        RoastDataEvent event;
        event.session_id = "live";
        event.timestamp = t++;
        event.bt = 180;
        event.et = 210;
        store.receive(event);
    };

    read();  // a sample with no connection claimed is no live reading
    EXPECT_EQ(store.readouts().freshness, Freshness::absent);

    store.setLink(true, 500);
    EXPECT_EQ(store.readouts().freshness, Freshness::absent);  // nothing read on this connection yet
    read();
    // Live with an age of 0 right after the reading.
    EXPECT_EQ(store.readouts(), (ReadoutState{Freshness::live, 0}));
    clock.advance(1500ms);
    EXPECT_EQ(store.readouts().freshness, Freshness::live);
    clock.advance(6600ms);
    // 1.5 s plus 6.6 s is 8.1 s since the reading: stale, with an age of 8.
    EXPECT_EQ(store.readouts(), (ReadoutState{Freshness::stale, 8}));
    // The ticks tell the screen without a sample arriving.
    told.clear();
    // The store raises readoutsChanged on its own ticks within two seconds, with no new sample.
    QTRY_VERIFY_WITH_TIMEOUT(told.count() > 0, 2000);

    store.setLink(false, std::nullopt);  // switched off, or lost
    EXPECT_EQ(store.readouts().freshness, Freshness::absent);
    // Dropping the link also drops the latest point, so an old reading cannot show as live after a
    // reconnect.
    EXPECT_FALSE(store.state().latest_point());

    store.setLink(true, 500);  // back: the old reading does not count
    EXPECT_EQ(store.readouts().freshness, Freshness::absent);
    read();
    EXPECT_EQ(store.readouts().freshness, Freshness::live);
}

TEST_F(RoastingStoreTest, TheRoastClockRunsOnThroughAGapInTheSamples)
{
    using namespace std::chrono_literals;
    quelvane::test::FakeClock clock;
    RoastingStore store(general, storage, nullptr, &clock);
    store.setLink(true, 1000);
    store.startRoasting();
    // Timestamps 500 to 529, with the fake clock moving 1 s after each sample.
    for (int i = 0; i < 30; ++i) {
        RoastDataEvent event;
        event.session_id = "live";
        event.timestamp = 500 + i;
        event.bt = 150;
        event.et = 200;
        store.receive(event);
        clock.advance(1000ms);
    }
    const double last = store.state().elapsed_time();
    EXPECT_DOUBLE_EQ(store.roastClock(), last);  // live: the last point's time
    clock.advance(20s);                          // the samples stop, the roast goes on
    EXPECT_EQ(store.readouts().freshness, Freshness::stale);
    // The loop already moved 1 s past the last sample, and 20 s more gives last + 21.
    EXPECT_NEAR(store.roastClock(), last + 21, 1e-6);
    store.stopRoasting();
    EXPECT_DOUBLE_EQ(store.roastClock(), last);  // a stopped roast's clock is its length
}

TEST_F(RoastingStoreTest, EventSettingsAndGeneralSettingsReachTheCore)
{
    {
        RoastingStore store(general, storage, nullptr);
        EventSettings settings;
        settings.fc_temp = 160;
        settings.auto_detect.sc = true;
        store.setEventSettings(settings);
        // The general setting "30s" reaches the roasting settings as 30 seconds.
        general.set(Json{{"rorPeriod", "30s"}});
        EXPECT_EQ(store.roasting_settings().ror_period_seconds(), 30);
    }
    // A new store on the same storage reads the event settings back, so setEventSettings persisted
    // them.
    RoastingStore reloaded(general, storage, nullptr);
    EXPECT_EQ(reloaded.state().event_settings().fc_temp, 160);
    EXPECT_TRUE(reloaded.state().event_settings().auto_detect.sc);
    EXPECT_EQ(reloaded.roasting_settings().ror_period_seconds(), 30);
}

}  // namespace
}  // namespace quelvane::ui

namespace quelvane::ui {
namespace {

/// A save flow that starts recordings at once and keeps a stopped roast waiting in its "dialog".
struct WaitingSave final : RoastSessionHooks
{
    // Starts recording at once on start and only counts stops, leaving the stopped roast in its
    // saving state until finishStop.
    explicit WaitingSave(RoastingStore &store) : store(store) {}
    void onStart() override { (void)store.beginRecording("live-1"); }
    void onReplayStart(const std::string &) override {}
    void onHandoffStart(const HandedOverRoast &) override {}
    void onStop(const RoastState &) override { ++stops; }
    RoastingStore &store;
    int stops = 0;
};

TEST_F(RoastingStoreTest, AHandedOverRoastCannotWipeALiveRoastRecordingOrBeingSaved)
{
    RoastingStore store(general, storage, nullptr);
    WaitingSave save(store);
    store.setHooks(&save);
    HandedOverRoast handed;
    handed.session_id = "other-device";
    DataPoint point;
    point.timestamp = 30;
    handed.points = {point};

    store.startRoasting();
    for (int i = 0; i < 3; ++i)
        store.receive(*roast_data_event_from_json(sample(1000 + i, 150 + i, 200 + i)));
    // The first pass refuses while recording; the second stops the roast and refuses while it is
    // being saved.
    for (const auto refusal : {SessionRefusal::roast_recording, SessionRefusal::roast_saving}) {
        if (refusal == SessionRefusal::roast_saving) {
            store.stopRoasting();
            store.stopRoasting();  // asked again (a replay ending): the save flow hears of it once
            EXPECT_EQ(save.stops, 1);
        }
        const auto adopted = store.adoptHandedOverRoast(handed);
        ASSERT_FALSE(adopted.ok());
        EXPECT_EQ(adopted.error(), refusal);
        EXPECT_EQ(store.state().session_id(), "live-1");
        EXPECT_EQ(store.state().points().size(), 3U);
        store.addHandedOverPoint(point);
        EXPECT_EQ(store.state().points().size(), 3U) << "the other device's points stay out";
    }
    // Reporting the save finished is what frees the workspace for the handed-over roast.
    store.finishStop(StopOutcome::saved);
    EXPECT_TRUE(store.adoptHandedOverRoast(handed).ok()) << "once the roast is stored, the workspace is free";
    EXPECT_EQ(store.state().session_id(), "other-device");
    // The hooks object is declared after the store and destroyed before it, so the store's pointer
    // to it is cleared first.
    store.setHooks(nullptr);
}

}  // namespace
}  // namespace quelvane::ui
