/*
 * Runs the full application shell over a temporary storage folder and checks the roasting screen
 * end to end. The fixture builds and shows a Shell, and it feeds samples to the roasting store
 * through the shell's context while the device store claims a connection. Tests find widgets by
 * object name or type under the RoastingView and change state through the context's stores
 * (settings, chart, background, reference, playback). They then call refreshNow or wait with QTRY
 * or qWaitFor for updates driven by signals or timers. Building a second shell over the same
 * folder checks what the stores kept on disk.
 */
#include "screens/roasting/connection_banner.h"
#include "screens/roasting/countdown_overlay.h"
#include "screens/roasting/gauge_panel.h"
#include "screens/roasting/loaded_triggers_view.h"
#include "screens/roasting/panel_order_list.h"
#include "screens/roasting/phase_panel.h"
#include "screens/roasting/roasting_drawer.h"
#include "screens/roasting/roasting_view.h"
#include "screens/roasting/standby_note.h"
#include "screens/settings/chart_settings_section.h"
#include "screens/settings/input_filter_section.h"
#include "services/local_storage.h"
#include "services/session_vault.h"
#include "services/translator.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/background_curve_store.h"
#include "stores/chart_settings_store.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/list_preferences_store.h"
#include "stores/playback_store.h"
#include "stores/reference_curve_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"
#include "widgets/navigator.h"
#include "widgets/qcustomplot_include.h"
#include "widgets/roast_chart.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMimeData>
#include <QDropEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

class RoastingViewTest : public ::testing::Test
{
protected:
    // Each test starts with a started and shown window.
    RoastingViewTest() { make_shell(); }

    /// A shell over the test's storage folder: a second one reads what the first kept.
    void make_shell()
    {
        // The old shell is destroyed before the new one is built, so its pending writes reach the
        // folder first; the chart settings test shows a pending change written on destruction.
        shell.reset();
        ShellOptions options;
        options.storage_dir = QString::fromStdString(dir.path().string());
        // An empty remote configuration and a session vault held in memory.
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        // A fixed English locale keeps the expected texts stable.
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->start();
        // A fixed size gives the layouts stable geometry; the drag test needs the panel list laid
        // out taller than 200 pixels.
        shell->window().resize(1280, 800);
        shell->window().show();
    }

    // Looked up on each call because the screen can be rebuilt, for example when the language
    // changes; it returns null if no RoastingView exists.
    RoastingView *view() const { return shell->window().findChild<RoastingView *>(); }
    // Returns the text of the first label with that object name, or an empty string when there is
    // none.
    QString text(const char *name) const
    {
        const auto labels = view()->findChildren<QLabel *>();
        for (auto *label : labels)
            if (label->objectName() == QLatin1String(name))
                return label->text();
        return {};
    }
    /// Samples from the roaster, which a connection claims (readings without one are not live).
    void feed(double from, double to)
    {
        // An error status set by a test is replaced by connected here, which is how the stale
        // reading test reconnects before its last sample.
        if (shell->context().device.status() != DeviceStore::connected)
            shell->context().device.setStatus(DeviceStore::connected);
        // The range is half open: feed(0, 20) sends 20 samples for t = 0 to 19, one second apart,
        // with constant BT 200 and ET 220.
        for (double t = from; t < to; ++t) {
            RoastDataEvent sample;
            sample.session_id = "live";
            sample.timestamp = 1000 + t;
            sample.bt = 200;
            sample.et = 220;
            shell->context().roasting->receive(sample);
        }
    }

    // Declared before shell so it is destroyed after it, since members are destroyed in reverse
    // order; the shell is torn down while its folder still exists.
    quelvane::test::TempDir dir;
    std::unique_ptr<Shell> shell;
};

TEST_F(RoastingViewTest, GaugesAndChartReadInTheChosenUnit)
{
    ASSERT_NE(view(), nullptr);
    shell->context().roasting->startRoasting();
    feed(0, 20);
    // Pushes the fed samples into the labels and the chart without waiting.
    view()->refreshNow();

    const auto gauge_texts = [&] {
        QStringList texts;
        for (auto *label : view()->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    };
    EXPECT_TRUE(gauge_texts().contains(QStringLiteral("200.0 °C")));
    EXPECT_EQ(view()->chart().plot().yAxis->label(), QStringLiteral("°C"));
    // Assistive technology hears the readings and the chart in words, in the same unit.
    EXPECT_TRUE(view()->chart().accessibleDescription().endsWith(QStringLiteral("BT 200.0 °C, ET 220.0 °C")))
        << view()->chart().accessibleDescription().toStdString();
    QStringList spoken;
    for (auto *label : view()->findChildren<QLabel *>())
        spoken << label->accessibleName();
    EXPECT_TRUE(spoken.contains(QStringLiteral("BT 200.0 °C"))) << spoken.join(QStringLiteral(" | ")).toStdString();

    // The labels follow the unit without refreshNow: 200 °C reads 392 °F and 220 °C reads 428 °F,
    // and the absence of "200.0 °F" shows the number was converted and not only relabelled.
    shell->context().settings.set(Json{{"temperatureUnit", "fahrenheit"}});
    EXPECT_TRUE(gauge_texts().contains(QStringLiteral("392.0 °F")));
    EXPECT_TRUE(gauge_texts().contains(QStringLiteral("428.0 °F")));
    EXPECT_FALSE(gauge_texts().contains(QStringLiteral("200.0 °F")));
    EXPECT_EQ(view()->chart().plot().yAxis->label(), QStringLiteral("°F"));
    // The chart still holds °C: the unit is a matter of labels.
    EXPECT_EQ(view()->chart().graph(ChartSeries::beans)->data()->at(10)->value, 200);
}

TEST_F(RoastingViewTest, AReadingThatIsNotLiveNeverLooksLive)
{
    auto &device = shell->context().device;
    // A 100 ms poll interval puts the threshold of three intervals at 300 ms, well inside the wait
    // below.
    device.setActiveRoaster(Json{{"name", "Sim"}, {"ipAddress", "127.0.0.1"}, {"defaultPort", 5020}});
    device.setActivePollIntervalMs(100);
    feed(0, 5);
    view()->refreshNow();
    auto *gauges = view()->findChild<GaugePanel *>();
    ASSERT_NE(gauges, nullptr);
    auto *bt_age = gauges->findChild<QLabel *>(QStringLiteral("btAge"));
    ASSERT_NE(bt_age, nullptr);
    EXPECT_EQ(gauges->btValue()->text(), QStringLiteral("200.0 °C"));
    // A fresh reading shows no age.
    EXPECT_FALSE(bt_age->isVisibleTo(gauges));

    // Nothing more arrives while the connection is still claimed: past three poll intervals the
    // figures stay, dimmed, with their age.
    QTRY_VERIFY_WITH_TIMEOUT(bt_age->isVisibleTo(gauges), 5000);
    EXPECT_TRUE(bt_age->text().endsWith(QStringLiteral(" s ago"))) << bt_age->text().toStdString();
    EXPECT_EQ(gauges->btValue()->text(), QStringLiteral("200.0 °C"));
    // The dimmed look is checked through the colour in the value's style sheet.
    EXPECT_TRUE(gauges->btValue()->styleSheet().contains(QStringLiteral("#71717a")));

    // The connection is lost: no figure at all, and the banner says since when.
    device.setStatus(DeviceStore::error);
    view()->refreshNow();
    // The placeholder shown where there is no figure.
    const QString dash(QChar(0x2014));
    EXPECT_EQ(gauges->btValue()->text(), dash);
    EXPECT_EQ(gauges->etValue()->text(), dash);
    // The RoR label holds the dash along with other text, so only containment is checked.
    EXPECT_TRUE(gauges->btRor()->text().contains(dash));
    EXPECT_EQ(gauges->phases().developmentText(), dash);
    // With no figure shown there is no age to give either.
    EXPECT_FALSE(bt_age->isVisibleTo(gauges));
    EXPECT_TRUE(view()->findChild<ConnectionBanner *>()->text().startsWith(QStringLiteral("Connection lost since ")));

    // A reading on the new connection is live again.
    feed(5, 6);
    view()->refreshNow();
    EXPECT_EQ(gauges->btValue()->text(), QStringLiteral("200.0 °C"));
    EXPECT_FALSE(gauges->btValue()->styleSheet().contains(QStringLiteral("#71717a")));
}

TEST_F(RoastingViewTest, TheTimeAxisMakesRoomForABackgroundLongerThanTheRoast)
{
    auto &background = *shell->context().background;
    // A 10:00 maximum is 600 s; with the extra minute the axis ends at 660.
    shell->context().chart->setTimeAxis(Json{{"max", "10:00"}});
    // Refreshes before reading, so each value reflects the latest store state.
    const auto upper = [&] {
        view()->refreshNow();
        return view()->chart().plot().xAxis->range().upper;
    };
    EXPECT_EQ(upper(), 660);  // the axis maximum and a minute

    OverlayCurve curve;
    curve.timeSeries = {0, 420, 840};  // fourteen minutes
    curve.btSeries = {200, 160, 210};
    curve.etSeries = {230, 230, 240};
    background.loadCurve(curve);
    // A background ending at 840 s gives an upper bound of 900 while the axis maximum stays at
    // 10:00.
    EXPECT_EQ(upper(), 900);  // 15:00 whatever the axis maximum
    EXPECT_TRUE(view()->chart().graph(ChartSeries::bg_bt)->visible());
    EXPECT_EQ(view()->chart().graph(ChartSeries::bg_bt)->dataCount(), 3);

    // A hidden background no longer counts toward the range, so the bound goes back to 660.
    background.toggleVisibility();
    EXPECT_EQ(upper(), 660);
    EXPECT_FALSE(view()->chart().graph(ChartSeries::bg_bt)->visible());

    // A roast that runs 10 s past the end of the axis grows it by a whole minute.
    background.toggleVisibility();
    shell->context().roasting->startRoasting();
    // The last sample is at t = 910, 10 s past 900, so the bound becomes 960.
    feed(0, 911);
    EXPECT_EQ(upper(), 960);
}

TEST_F(RoastingViewTest, TheRoastGoesOnWhileTheScreenIsRebuilt)
{
    auto &roasting = *shell->context().roasting;
    roasting.startRoasting();
    feed(0, 30);
    // Switching to Korean rebuilds the screen; the wait covers the moment when view() is null or
    // new, and the new chart must hold all 30 earlier points.
    shell->context().translator.set_language(QStringLiteral("ko"));
    QTRY_VERIFY(view() != nullptr && view()->chart().graph(ChartSeries::beans)->dataCount() == 30);
    // Samples fed after the rebuild reach the new chart.
    feed(30, 40);
    EXPECT_EQ(view()->chart().graph(ChartSeries::beans)->dataCount(), 40);
    EXPECT_TRUE(roasting.state().is_roasting());
    view()->refreshNow();
    // The record button shows its stop label in the new language.
    EXPECT_EQ(view()->findChild<QPushButton *>(QStringLiteral("recordButton"))->text(), QStringLiteral("정지"));
}

TEST_F(RoastingViewTest, ChartSettingsAreSavedOnceAfterABurstOfChanges)
{
    auto &chart = *shell->context().chart;
    // Ten changes in a row, with widths from 0.1 to 1.0.
    for (int width = 1; width <= 10; ++width)
        chart.setAppearance(Json{{"lineWidth", width / 10.0}});
    // A separate LocalStorage over the same folder reads what is actually on disk.
    LocalStorage storage(QString::fromStdString(dir.path().string()));
    // Nothing is written straight after the burst; the save comes later and holds the last value.
    EXPECT_FALSE(storage.get(ChartSettingsStore::storage_key));
    QTRY_VERIFY(storage.get(ChartSettingsStore::storage_key).has_value());
    EXPECT_EQ(storage.get(ChartSettingsStore::storage_key)->at("appearance").at("lineWidth"), 1.0);

    // A change still waiting when the application quits is not lost.
    chart.setAppearance(Json{{"lineWidth", 2.5}});
    // Destroying the shell writes the pending 2.5.
    shell.reset();
    EXPECT_EQ(storage.get(ChartSettingsStore::storage_key)->at("appearance").at("lineWidth"), 2.5);
}

TEST_F(RoastingViewTest, ChartAxesAreTypedInTheDisplayUnitAndCheckedBeforeUse)
{
    // The unit is set before the section is built, so the fields open in °F.
    shell->context().settings.set(Json{{"temperatureUnit", "fahrenheit"}});
    auto &store = *shell->context().chart;
    ChartSettingsSection section(shell->context(), store);
    const auto spin = [&](const char *name) {
        return section.findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
    };
    // editingFinished is emitted as it would be when a user leaves the field.
    const auto type = [&](const char *name, double value) {
        spin(name)->setValue(value);
        Q_EMIT spin(name)->editingFinished();
    };
    // Shown in °F: 0 … 280 °C by 20 °C reads 32 … 536 by 36.
    EXPECT_EQ(spin("measurementAxis.min")->value(), 32);
    EXPECT_EQ(spin("measurementAxis.max")->value(), 536);
    EXPECT_EQ(spin("measurementAxis.step")->value(), 36);
    // 54 °F/min is 30 °C/min, scaled by 1.8 with no offset.
    EXPECT_EQ(spin("rorAxis.max")->value(), 54);

    // 500 °F is (500 − 32) / 1.8 = 260 °C.
    type("measurementAxis.max", 500);
    EXPECT_NEAR(store.settings().measurementAxis.max, 260, 1e-9);
    type("rorAxis.max", 45);  // a rate: 45 °F/min is 25 °C/min, no offset
    EXPECT_NEAR(store.settings().rorAxis.max, 25, 1e-9);

    // A minimum above the maximum, or a step of 0, never reaches the chart.
    auto *error = section.findChild<QLabel *>(QStringLiteral("measurementAxis.error"));
    // 600 °F is above the 536 °F maximum, so it is refused: the error shows and the stored minimum
    // stays 0 °C.
    type("measurementAxis.min", 600);
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(store.settings().measurementAxis.min, 0);
    EXPECT_EQ(spin("measurementAxis.min")->value(), 32);  // the field shows what is stored again
    // A step of 0 is refused and the stored step stays 5.
    type("rorAxis.step", 0);
    EXPECT_EQ(store.settings().rorAxis.step, 5);
}

TEST_F(RoastingViewTest, InputFilterWeightsReadWithoutAUnitAndReachTheIntake)
{
    shell->context().settings.set(Json{{"temperatureUnit", "fahrenheit"}});
    InputFilterSection section(shell->context());
    auto *slider = section.findChild<QSlider *>(QStringLiteral("duplicateInterpolation"));
    auto *value = section.findChild<QLabel *>(QStringLiteral("duplicateInterpolation.value"));
    // The slider counts tenths from 0 to 10, so a position of 3 is the weight 0.3.
    EXPECT_EQ(slider->maximum(), 10);
    slider->setValue(3);
    EXPECT_EQ(value->text(), QStringLiteral("0.3"));  // a weight: no degrees of any kind
    // The weight reaches the general settings and from there the roasting store's own settings.
    EXPECT_DOUBLE_EQ(shell->context().settings.settings().duplicateInterpolation, 0.3);
    EXPECT_DOUBLE_EQ(shell->context().roasting->roasting_settings().duplicate_interpolation, 0.3);

    section.findChild<QSlider *>(QStringLiteral("smoothingWindow"))->setValue(7);
    // The smoothing window passes through as an integer: 7 stays 7.
    EXPECT_EQ(shell->context().roasting->roasting_settings().base_smooth_window, 7);
}

TEST_F(RoastingViewTest, ADraggedPanelKeepsItsPlaceAcrossRestarts)
{
    shell->context().navigator.navigate(Navigator::roasting);
    auto &list = view()->gauges().list();
    // The default order puts the phase bar first.
    EXPECT_EQ(list.order().front(), QStringLiteral("phaseBar"));
    // The drop position only means something once the panels have their geometry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.isVisible() && list.height() > 200; }, 2000));  // laid out

    // Dropped above the first panel, the damper readout goes first.
    QMimeData mime;
    // The dragged panel's name travels in the custom MIME type.
    mime.setData(QStringLiteral("application/x-quelvane-panel"), QByteArrayLiteral("damper"));
    // At y = 1 the drop lands above the first panel.
    QDropEvent drop(QPointF(10, 1), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the list: the application hands drops only to the target of a drag under way.
    static_cast<QObject &>(list).event(&drop);
    EXPECT_EQ(list.order().mid(0, 2), (QStringList{QStringLiteral("damper"), QStringLiteral("phaseBar")}));
    // The clock shown in the header keeps its stored place ahead of them.
    EXPECT_EQ(shell->context().listPreferences->preferences().gaugePanelOrder.mid(0, 4),
              (QStringList{QStringLiteral("roastTimer"), QStringLiteral("devTimer"), QStringLiteral("damper"),
                           QStringLiteral("phaseBar")}));

    // A new shell over the same folder reads the stored order back.
    make_shell();
    ASSERT_NE(view(), nullptr);
    EXPECT_EQ(view()->gauges().list().order().mid(0, 2), (QStringList{QStringLiteral("damper"), QStringLiteral("phaseBar")}));
}

TEST_F(RoastingViewTest, TheCountdownCoversTheScreenAndStartsTheRoastAtZero)
{
    // Enables a 2 second start delay.
    shell->context().settings.set(Json{{"startDelayEnabled", true}, {"startDelaySeconds", 2}});
    auto &roasting = *shell->context().roasting;
    roasting.recordClick();  // idle → standby
    view()->refreshNow();
    EXPECT_FALSE(view()->standbyNote().isHidden());
    EXPECT_TRUE(view()->countdown().isHidden());

    roasting.recordClick();  // standby → countdown
    view()->refreshNow();
    EXPECT_FALSE(view()->countdown().isHidden());
    // The countdown starts at the 2 seconds configured.
    EXPECT_EQ(view()->countdown().seconds(), 2);
    EXPECT_TRUE(view()->standbyNote().isHidden());
    EXPECT_FALSE(roasting.state().is_roasting());

    // The countdown runs on its own; 6 s leaves room for the 2 s delay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.state().is_roasting(); }, 6000));
    view()->refreshNow();
    // Once the roast runs, neither overlay is shown.
    EXPECT_TRUE(view()->countdown().isHidden());
    EXPECT_TRUE(view()->standbyNote().isHidden());
}

TEST_F(RoastingViewTest, TheReferenceChipReadsInTheDisplayUnitAndRemovesTheCurve)
{
    auto *chip = view()->findChild<QWidget *>(QStringLiteral("referenceChip"));
    ASSERT_NE(chip, nullptr);
    // With no reference curve loaded, the chip is hidden.
    EXPECT_TRUE(chip->isHidden());

    OverlayCurve curve;
    // The name contains markup, so the test can check that it is shown literally.
    curve.name = "Kenya <b>AA</b>";
    curve.timeSeries = {0, 600};
    curve.btSeries = {200, 210};
    curve.etSeries = {230, 240};
    curve.chargeBt = 200;
    shell->context().reference->loadCurve(curve, true);
    // The unit changes after loading, and the chip follows it: a charge BT of 200 °C reads 392.0°.
    shell->context().settings.set(Json{{"temperatureUnit", "fahrenheit"}});
    EXPECT_FALSE(chip->isHidden());
    auto *name = chip->findChild<QLabel *>(QStringLiteral("chipName"));
    EXPECT_EQ(name->text(), QStringLiteral("Kenya <b>AA</b>"));
    // Plain text format shows the tags as characters instead of bold text.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_TRUE(chip->findChild<QLabel *>(QStringLiteral("chipDetails"))->text().startsWith(QStringLiteral("Charge BT: 392.0°")));

    // The visibility button only hides the curve; the remove button clears it and hides the chip.
    chip->findChild<QToolButton *>(QStringLiteral("chipVisibility"))->click();
    EXPECT_FALSE(shell->context().reference->isVisible());
    chip->findChild<QToolButton *>(QStringLiteral("chipRemove"))->click();
    EXPECT_FALSE(shell->context().reference->referenceCurve().has_value());
    EXPECT_TRUE(chip->isHidden());
}

TEST_F(RoastingViewTest, TheDrawerShowsTheLoadedTriggersAndSwitchesThemOff)
{
    auto &drawer = view()->drawer();
    const auto message = [&] { return drawer.triggers().findChild<QLabel *>(QStringLiteral("emptyText")); };
    // With no profile loaded, only the empty message shows.
    EXPECT_EQ(message()->text(), QStringLiteral("— No profile —"));

    // Builds an enabled trigger with one time condition and one notification action.
    const auto trigger = [](const char *id, const char *name) {
        ProfileTrigger t;
        t.id = id;
        t.name = name;
        t.conditions = {{"c1", "time", "gte", "02:00"}};
        t.actions = {{"a1", "notification", 3}};
        return t;
    };
    ProfileTrigger off = trigger("t3", "Switched off");
    off.enabled = false;  // not loaded for the roast at all
    LoadedProfile profile;
    profile.id = "p1";
    profile.name = "Kenya";
    // Three triggers are loaded, but only the two enabled ones get cards.
    shell->context().playback->loadProfile(profile, {}, {trigger("t1", "Burner down"), trigger("t2", "Cooling bell"), off});
    drawer.open();
    EXPECT_TRUE(drawer.isOpen());
    EXPECT_EQ(drawer.tabs().currentIndex(), 0);  // Triggers first
    const auto cards = [&] { return drawer.triggers().findChildren<QFrame *>(QStringLiteral("triggerCard")); };
    ASSERT_EQ(cards().size(), 2);
    EXPECT_TRUE(message()->isHidden());

    auto *first_switch = cards().front()->findChild<QPushButton *>(QStringLiteral("triggerSwitch"));
    ASSERT_NE(first_switch, nullptr);
    EXPECT_EQ(first_switch->text(), QStringLiteral("ON"));
    first_switch->click();
    // The switch reaches the playback engine asynchronously, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->context().playback->engine().is_disabled("t1"); }, 2000));
    // Cards are found again on each poll because they may be rebuilt; the graphics effect on the
    // first card is the switched-off look.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() == 2 && cards().front()->graphicsEffect() != nullptr; }, 2000));
    EXPECT_EQ(cards().front()->findChild<QPushButton *>(QStringLiteral("triggerSwitch"))->text(), QStringLiteral("OFF"));

    // Escape closes it from wherever the focus is.
    QTest::keyClick(&shell->window(), Qt::Key_Escape);
    EXPECT_FALSE(drawer.isOpen());
}

TEST_F(RoastingViewTest, TheBackgroundSectionEditsTheBackgroundStore)
{
    auto &background = *shell->context().background;
    ChartSettingsSection section(shell->context(), *shell->context().chart);
    auto *file = section.findChild<QLabel *>(QStringLiteral("background.file"));
    auto *remove = section.findChild<QPushButton *>(QStringLiteral("background.remove"));
    // Empty state: no file name and Remove disabled.
    EXPECT_EQ(file->text(), QStringLiteral("No background curve loaded"));
    EXPECT_FALSE(remove->isEnabled());

    // Each control writes straight to the background store.
    section.findChild<QCheckBox *>(QStringLiteral("background.series.power"))->click();
    EXPECT_TRUE(background.series().shows(QStringLiteral("power")));
    // The opacity slider counts tenths: 3 is 0.3.
    section.findChild<QSlider *>(QStringLiteral("background.opacity"))->setValue(3);
    EXPECT_DOUBLE_EQ(background.opacity(), 0.3);
    EXPECT_EQ(section.findChild<QLabel *>(QStringLiteral("background.opacityValue"))->text(), QStringLiteral("0.3"));
    section.findChild<QCheckBox *>(QStringLiteral("background.visible"))->click();
    EXPECT_FALSE(background.isVisible());

    // A curve imported elsewhere (Control-B) shows here at once, and Remove takes it away.
    OverlayCurve curve;
    curve.name = "Yesterday";
    curve.timeSeries = {0, 300, 660};
    curve.btSeries = {200, 150, 210};
    curve.etSeries = {230, 230, 240};
    // Loaded while hidden, the curve has 3 points ending at 660 s, which is 11:00, and a new curve
    // turns visibility back on.
    background.loadCurve(curve);
    EXPECT_EQ(file->text(), QStringLiteral("Yesterday"));
    EXPECT_EQ(section.findChild<QLabel *>(QStringLiteral("background.details"))->text(), QStringLiteral("3 pts, 11:00"));
    EXPECT_TRUE(section.findChild<QCheckBox *>(QStringLiteral("background.visible"))->isChecked());  // a new curve shows
    // Remove clears the curve, and the label goes back to its empty text.
    remove->click();
    EXPECT_FALSE(background.curve().has_value());
    EXPECT_EQ(file->text(), QStringLiteral("No background curve loaded"));
}

}  // namespace
}  // namespace quelvane::ui
