/*
 * Tests how the shell's settings stores and the local row of the general_settings table stay in
 * step, with the stores built over the fixture's database, a storage directory and a fixed clock.
 * Each test seeds the stored record, the row or both, rebuilds the stores with make_stores, runs
 * SettingsRowSync::start, then watches the row through row() and the saved signal. At start the
 * newer of store and row wins; general changes are written at once, while chart, event and
 * background changes wait for the delay or for flush. The last test checks parse_settings_row and
 * parse_settings_time alone on hand-built rows.
 */
#include "services/local_storage.h"
#include "stores/background_curve_store.h"
#include "stores/chart_settings_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "stores/settings_row.h"
#include "stores/settings_row_sync.h"
#include "support/await.h"
#include "support/library_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

/// The stores of the shell over a real settings file and a real database, with a fixed clock.
class SettingsRowTest : public test::LibraryFixture
{
protected:
    // The stores' files live in a storage subdirectory of the fixture's directory, shared by every
    // store a test builds.
    SettingsRowTest() : storage(QString::fromStdString((dir.path() / "storage").string())) {}

    /// The stores as the application builds them at start; `delay_ms` is the wait of chart and
    /// event changes (long here, so only `flush` can have saved them).
    void make_stores(int delay_ms = 60'000)
    {
        // Destroyed first because SettingsRowSync holds references to general, chart and roasting
        // and a pointer to background; the other stores go next, and general, which roasting also
        // takes by reference, is replaced last.
        sync.reset();
        background.reset();
        roasting.reset();
        chart.reset();
        // Always a new GeneralSettingsStore, so one a test built beforehand is replaced by one
        // that reads back what the earlier one stored.
        general = std::make_unique<GeneralSettingsStore>(storage, clock);
        chart = std::make_unique<ChartSettingsStore>(storage);
        roasting = std::make_unique<RoastingStore>(*general, storage, nullptr);
        background = std::make_unique<BackgroundCurveStore>(storage);
        sync = std::make_unique<SettingsRowSync>(*general, *chart, *roasting, client.get(), delay_ms);
        // Attached after construction; from here the background's display choices travel in the
        // row's chart_settings.
        sync->setBackground(background.get());
    }

    Json row()
    {
        const Json rows = select("SELECT * FROM general_settings WHERE id = 'local'");
        // A null Json when no row has id 'local', so callers can check is_object before reading
        // its columns.
        return rows.empty() ? Json() : rows.front();
    }

    /// Waits for the saves under way to reach the row.
    void settle()
    {
        QSignalSpy saved(sync.get(), &SettingsRowSync::saved);
        // Returns after the first 100 ms with no saved signal, or after 50 signals; each wait
        // returns as soon as a save lands, so a chain of saves keeps it waiting.
        for (int i = 0; i < 50 && saved.wait(100); ++i) {
        }
    }

    LocalStorage storage;
    std::unique_ptr<GeneralSettingsStore> general;
    std::unique_ptr<ChartSettingsStore> chart;
    std::unique_ptr<RoastingStore> roasting;
    std::unique_ptr<BackgroundCurveStore> background;
    std::unique_ptr<SettingsRowSync> sync;
};

TEST_F(SettingsRowTest, FirstStartWritesTheDefaultsAsTheLocalRow)
{
    make_stores();
    QSignalSpy saved(sync.get(), &SettingsRowSync::saved);
    test::wait(sync->start());
    // The save may already have been counted while test::wait ran the event loop, hence the count
    // check before waiting.
    ASSERT_TRUE(saved.count() == 1 || saved.wait(5000));

    const Json stored = row();
    ASSERT_TRUE(stored.is_object());
    // Booleans are stored as 0 or 1 and the nested settings as JSON text, which is parsed back
    // below.
    EXPECT_EQ(stored["theme_mode"], "system");
    EXPECT_EQ(stored["start_delay_enabled"], 1);
    EXPECT_EQ(stored["auto_sync_enabled"], 1);
    // The new store's stamp from the fixed clock, since no row existed to take a time from.
    EXPECT_EQ(stored["updated_at"], "2026-03-01T08:30:00.250Z");
    EXPECT_EQ(Json::parse(stored["maillard_phase"].get<std::string>()), (Json{{"min", 160}, {"max", 190}, {"color", "#d4a017"}}));
    EXPECT_EQ(Json::parse(stored["event_settings"].get<std::string>())["fcTemp"], 195);
    EXPECT_EQ(Json::parse(stored["chart_settings"].get<std::string>())["measurementAxis"]["max"], 280);

    // Read back, the row gives the same record.
    SettingsRow parsed = parse_settings_row(stored);
    // Round trip: parsing the written row gives exactly the general store's record.
    EXPECT_EQ(parsed.general, general->settings());
}

TEST_F(SettingsRowTest, ANewerRowWinsWithItsChartAndEventSettings)
{
    general = std::make_unique<GeneralSettingsStore>(storage, clock);
    general->set(Json{{"replayEnabled", true}, {"startDelaySeconds", 9}});  // stamped 08:30:00.250
    // The row's time is later than the store's stamp, so at start the row replaces the store's
    // record.
    run(R"(INSERT INTO general_settings (id, temperature_unit, start_delay_seconds, maillard_phase, chart_settings,
               event_settings, updated_at)
           VALUES ('local', 'fahrenheit', 3, '{"min":150,"max":200,"color":"#aabbcc"}',
                   '{"measurementAxis":{"min":50,"max":250,"step":25},"appearance":{"splitChart":true}}',
                   '{"fcTemp":198.5,"autoDetect":{"sc":true}}', '2026-03-01 09:00:00'))");
    make_stores();
    test::wait(sync->start());

    const GeneralSettings &s = general->settings();
    EXPECT_EQ(s.temperatureUnit, QStringLiteral("fahrenheit"));
    EXPECT_EQ(s.startDelaySeconds, 3);
    EXPECT_EQ(s.maillardPhase, (PhaseRange{150, 200, QStringLiteral("#aabbcc")}));
    // Set on the store but lost, because the row as a whole becomes the record rather than a merge
    // of the two.
    EXPECT_FALSE(s.replayEnabled);
    EXPECT_EQ(s.updatedAt, QStringLiteral("2026-03-01T09:00:00.000Z"));  // the row's time, kept
    EXPECT_EQ(chart->settings().measurementAxis, (ValueAxisSettings{50, 250, 25}));
    EXPECT_TRUE(chart->settings().appearance.splitChart);
    EXPECT_TRUE(chart->settings().appearance.roastphaseBar);  // absent members keep their values
    const EventSettings &events = roasting->state().event_settings();
    EXPECT_EQ(events.fc_temp, 198.5);
    EXPECT_TRUE(events.auto_detect.sc);
    // Only sc was given in autoDetect; charge keeps its value.
    EXPECT_TRUE(events.auto_detect.charge);

    // Every store keeps what it took, for the next start.
    EXPECT_EQ(storage.get(ChartSettingsStore::storage_key)->at("appearance").at("splitChart"), true);
    EXPECT_EQ(storage.get(RoastingStore::event_settings_key)->at("fcTemp"), 198.5);
    EXPECT_EQ(storage.get(GeneralSettingsStore::storage_key)->at("temperatureUnit"), "fahrenheit");
}

TEST_F(SettingsRowTest, ANewerStoreOverwritesTheRow)
{
    // Here the row's time is earlier than the store's stamp from the fixed clock, so the store
    // wins and is written over the row.
    run("INSERT INTO general_settings (id, start_delay_seconds, updated_at) VALUES ('local', 3, '2026-02-01 09:00:00')");
    general = std::make_unique<GeneralSettingsStore>(storage, clock);
    general->set(Json{{"startDelaySeconds", 9}});
    make_stores();
    test::wait(sync->start());
    // Lets the write started by start reach the row before it is read.
    settle();
    EXPECT_EQ(general->settings().startDelaySeconds, 9);
    EXPECT_EQ(row()["start_delay_seconds"], 9);
}

TEST_F(SettingsRowTest, GeneralChangesAreSavedAtOnceChartAndEventChangesOnceAfterTheDelayOrOnFlush)
{
    make_stores();
    test::wait(sync->start());
    // Drains the start-up save so later checks see only the changes below.
    settle();

    // A general change reaches the row without waiting for any delay.
    general->set(Json{{"autoSaveSession", true}});
    // Polls the row for up to 5 s: the write starts at once but completes asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(row()["auto_save_session"].get<int>(), 1, 5000);
    // A general change leaves nothing pending; pending covers only delayed chart and event
    // changes.
    EXPECT_FALSE(sync->pending());

    // A burst of chart and event changes waits...
    for (int width = 1; width <= 5; ++width)
        chart->setAppearance(Json{{"lineWidth", width}});
    EventSettings events = roasting->state().event_settings();
    events.fc_temp = 201;
    roasting->setEventSettings(events);
    EXPECT_TRUE(sync->pending());
    QTest::qWait(50);
    // The delay is 60 s, so after 50 ms the row still holds the default fcTemp of 195.
    EXPECT_EQ(Json::parse(row()["event_settings"].get<std::string>())["fcTemp"], 195);

    // ...and a quit writes it at once, chart storage included.
    QSignalSpy saved(sync.get(), &SettingsRowSync::saved);
    // flush clears pending at once, but the write completes later, hence the wait on saved.
    sync->flush();
    EXPECT_FALSE(sync->pending());
    ASSERT_TRUE(saved.wait(5000));
    const Json stored = row();
    EXPECT_EQ(Json::parse(stored["event_settings"].get<std::string>())["fcTemp"], 201);
    EXPECT_EQ(Json::parse(stored["chart_settings"].get<std::string>())["appearance"]["lineWidth"], 5);
    // flush also makes the chart store keep its last appearance in local storage.
    EXPECT_EQ(storage.get(ChartSettingsStore::storage_key)->at("appearance").at("lineWidth"), 5);
}

TEST_F(SettingsRowTest, TheBackgroundsDisplayChoicesTravelInTheRowsChartSettings)
{
    // A row newer than the stores whose chart settings carry background choices, including a
    // series name the store does not know.
    run(R"(INSERT INTO general_settings (id, chart_settings, updated_at)
           VALUES ('local', '{"bgIsVisible":false,"bgOpacity":0.3,"bgSeries":{"power":true,"et":false,"nope":true}}',
                   '2026-03-01 09:00:00'))");
    make_stores();
    test::wait(sync->start());
    EXPECT_FALSE(background->isVisible());
    EXPECT_DOUBLE_EQ(background->opacity(), 0.3);
    EXPECT_TRUE(background->series().shows(QStringLiteral("power")));
    EXPECT_FALSE(background->series().shows(QStringLiteral("et")));
    EXPECT_TRUE(background->series().shows(QStringLiteral("bt")));  // absent: kept

    // A change of the background waits like a chart change, then reaches the row.
    settle();
    // After settle the start-up saves no longer count; an opacity change then marks pending just
    // like a chart change.
    background->setOpacity(0.8);
    EXPECT_TRUE(sync->pending());
    QSignalSpy saved(sync.get(), &SettingsRowSync::saved);
    sync->flush();
    ASSERT_TRUE(saved.wait(5000));
    const Json chart_json = Json::parse(row()["chart_settings"].get<std::string>());
    EXPECT_DOUBLE_EQ(chart_json["bgOpacity"].get<double>(), 0.8);
    EXPECT_EQ(chart_json["bgIsVisible"], false);
    EXPECT_EQ(chart_json["bgSeries"]["power"], true);
    // Rewritten from the background store, so the unknown series name read at start is dropped.
    EXPECT_FALSE(chart_json["bgSeries"].contains("nope"));
}

TEST_F(SettingsRowTest, TheDelayedSaveRunsOnceAfterTheLastChange)
{
    // A 40 ms delay lets the timer fire within the test.
    make_stores(40);
    test::wait(sync->start());
    settle();
    QSignalSpy saved(sync.get(), &SettingsRowSync::saved);
    for (int width = 1; width <= 5; ++width)
        chart->setAppearance(Json{{"lineWidth", width}});
    ASSERT_TRUE(saved.wait(5000));
    // The first wait saw the one delayed save; this 200 ms quiet wait confirms the five quick
    // changes gave no second one.
    EXPECT_FALSE(saved.wait(200));
    EXPECT_EQ(saved.count(), 1);
    EXPECT_EQ(Json::parse(row()["chart_settings"].get<std::string>())["appearance"]["lineWidth"], 5);
}

TEST_F(SettingsRowTest, QuickChangesLeaveTheRowWithTheLastOfThem)
{
    make_stores();
    test::wait(sync->start());
    settle();
    // Saves overlap here: each must not land after the one that follows it.
    for (int seconds = 1; seconds <= 30; ++seconds)
        general->set(Json{{"startDelaySeconds", seconds}});
    // Waits out the thirty saves; the row must hold the last value, 30, not one from an earlier
    // write that landed late.
    settle();
    EXPECT_EQ(row()["start_delay_seconds"], 30);
}

TEST_F(SettingsRowTest, GoingAwayWhileTheRowIsReadOrWrittenIsSafe)
{
    // The shell closes before the database answers: the answers must find nothing to touch.
    make_stores();
    // start runs with an empty continuation, and the sync is destroyed before its read of the row
    // returns.
    QCoro::connect(sync->start(), sync.get(), [] {});
    sync.reset();
    // Second round: start completes, then a general change and a flush start writes, and the sync
    // goes away before they answer.
    make_stores();
    test::wait(sync->start());
    general->set(Json{{"autoSaveSession", true}});
    chart->setAppearance(Json{{"lineWidth", 3}});
    sync->flush();
    sync.reset();
    // Gives the database answers time to arrive after the sync is gone; the general change must
    // still reach the row.
    QTest::qWait(300);
    EXPECT_EQ(row()["auto_save_session"], 1);
}

TEST(SettingsRow, ReadsTheStoredFormsOfEachColumn)
{
    // Each column in another stored form: integers and NULL for booleans, a double for an integer
    // field, JSON text, unreadable JSON and the row's time form.
    const Json row{{"theme_mode", "light"},
                   {"auto_save_session", 1},
                   {"software_bean_ror", 0},
                   {"auto_sync_enabled", nullptr},
                   {"spike_filter_level", 2.0},
                   {"drying_phase", "{\"min\":20,\"max\":150,\"color\":\"#112233\"}"},
                   {"maillard_phase", "not json"},
                   {"chart_settings", "{broken"},
                   {"event_settings", "{\"yellowTemp\":150}"},
                   {"updated_at", "2026-03-01 09:00:00"}};
    const SettingsRow parsed = parse_settings_row(row);
    EXPECT_EQ(parsed.general.themeMode, QStringLiteral("light"));
    EXPECT_TRUE(parsed.general.autoSaveSession);
    EXPECT_FALSE(parsed.general.softwareBeanRor);
    EXPECT_TRUE(parsed.general.autoSyncEnabled);  // NULL reads as on
    // The stored 2.0 reads as the integer 2.
    EXPECT_EQ(parsed.general.spikeFilterLevel, 2);
    EXPECT_EQ(parsed.general.dryingPhase, (PhaseRange{20, 150, QStringLiteral("#112233")}));
    EXPECT_EQ(parsed.general.maillardPhase, GeneralSettings{}.maillardPhase);  // unreadable: the default
    // Unreadable chart JSON gives no chart record at all, unlike the phase columns, which fall
    // back to their defaults.
    EXPECT_FALSE(parsed.chart.has_value());
    ASSERT_TRUE(parsed.events.has_value());
    EXPECT_EQ((*parsed.events)["yellowTemp"], 150);
    // The row's time form becomes the store's ISO form with milliseconds and a trailing Z.
    EXPECT_EQ(parsed.general.updatedAt, QStringLiteral("2026-03-01T09:00:00.000Z"));

    // Only NULL reads as on: an explicit 0 gives false.
    EXPECT_EQ(parse_settings_row(Json{{"auto_sync_enabled", 0}}).general.autoSyncEnabled, false);
    // A text that is no time gives an invalid QDateTime.
    EXPECT_FALSE(parse_settings_time(QStringLiteral("yesterday")).isValid());
}

}  // namespace
}  // namespace quelvane::ui
