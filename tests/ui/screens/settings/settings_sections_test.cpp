/*
 * Tests the settings screens against a Shell started without a back end. The free functions from
 * settings_input convert temperatures between the display unit and Celsius and enforce their
 * bounds. Each section tested here writes the edits it checks straight into GeneralSettingsStore
 * or into the roasting store's event settings, and updates its widgets when the store changes. The
 * widgets are reached by object name through the fixture's find, and values are entered with type,
 * which sets a spin box once so its change handler runs once. Unit changes go through
 * settings().set, so the checks after one read the same live widgets in the new unit.
 */
#include "report/report_settings.h"
#include "screens/settings/advanced_section.h"
#include "screens/settings/automation_section.h"
#include "screens/settings/export_section.h"
#include "screens/settings/general_section.h"
#include "screens/settings/phase_settings_section.h"
#include "screens/settings/roasting_options_section.h"
#include "screens/settings/settings_input.h"
#include "screens/settings/temperature_spin_box.h"
#include "services/session_vault.h"
#include "shell/shell.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane::ui {
namespace {

TEST(SettingsInput, ConvertsThresholdsAndDropsBetweenTheDisplayUnitAndCelsius)
{
    // Each row pairs a stored Celsius value with what the box shows. Absolute temperatures convert
    // as C × 1.8 + 32, while drops only scale by 1.8, so a 5 °C drop shows as 9 °F but 160 °C
    // shows as 320 °F.
    const struct
    {
        const char *what;
        TemperatureField field;
        TemperatureUnit unit;
        double celsius;
        double shown;
    } cases[] = {
        {"first crack in °C", absolute_temperature, TemperatureUnit::celsius, 195, 195},
        {"first crack in °F", absolute_temperature, TemperatureUnit::fahrenheit, 160, 320},
        {"yellow in °F", absolute_temperature, TemperatureUnit::fahrenheit, 150, 302},
        {"charge drop in °F", temperature_drop, TemperatureUnit::fahrenheit, 5, 9},
        {"drop drop in °F", temperature_drop, TemperatureUnit::fahrenheit, 3, 5.4},
        {"charge drop in °C", temperature_drop, TemperatureUnit::celsius, 7, 7},
        {"phase bound at 0 °C", absolute_temperature, TemperatureUnit::fahrenheit, 0, 32},
    };
    // Each row is checked both ways: shown_value must give the display value, and typed_value must
    // accept that value and return Celsius to within 1e-9, because dividing back by 1.8 can leave
    // an error in the last bits.
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(shown_value(c.celsius, c.field, c.unit), c.shown) << c.what;
        // An empty optional means the value was refused; ASSERT stops the whole test before it
        // would be dereferenced.
        const auto typed = typed_value(c.shown, c.field, c.unit);
        ASSERT_TRUE(typed.has_value()) << c.what;
        EXPECT_NEAR(*typed, c.celsius, 1e-9) << c.what;
    }
    // The shown value is rounded to one decimal, the stored one is not touched by showing it.
    EXPECT_DOUBLE_EQ(shown_value(7, temperature_drop, TemperatureUnit::fahrenheit), 12.6);
}

TEST(SettingsInput, RefusesValuesOutsideTheirBounds)
{
    // Every row here must be refused. -1 and 301 °C fall outside the absolute range and 20 °F is
    // below 0 °C. A drop of 0 is refused, as is one of 100 °F. NaN is listed because it compares
    // false against both bounds.
    const struct
    {
        TemperatureField field;
        TemperatureUnit unit;
        double shown;
    } refused[] = {
        {absolute_temperature, TemperatureUnit::celsius, -1},
        {absolute_temperature, TemperatureUnit::celsius, 301},
        {absolute_temperature, TemperatureUnit::fahrenheit, 600},  // 315.6 °C
        {absolute_temperature, TemperatureUnit::fahrenheit, 20},   // below 0 °C
        {temperature_drop, TemperatureUnit::celsius, 0},
        {temperature_drop, TemperatureUnit::fahrenheit, 100},  // 55.6 °C
        {absolute_temperature, TemperatureUnit::celsius, std::nan("")},
    };
    // Printing r.shown names the failing row; °F rows are converted before the bound check, so 600
    // °F is judged as about 315.6 °C.
    for (const auto &r : refused)
        EXPECT_FALSE(typed_value(r.shown, r.field, r.unit).has_value()) << r.shown;
    // The range's own ends, shown in °F with one decimal, are still accepted.
    const auto [low, high] = shown_range(temperature_drop, TemperatureUnit::fahrenheit);
    EXPECT_TRUE(typed_value(low, temperature_drop, TemperatureUnit::fahrenheit).has_value());
    EXPECT_TRUE(typed_value(high, temperature_drop, TemperatureUnit::fahrenheit).has_value());

    // A phase is a min, a max and a colour. The min must lie strictly below the max, so 160/160
    // and 190/160 are refused. A max of 400 is refused, and the colour is accepted as a hex string
    // but not as the name green.
    EXPECT_TRUE(phase_is_valid({30, 160, QStringLiteral("#4ade80")}));
    EXPECT_FALSE(phase_is_valid({160, 160, QStringLiteral("#4ade80")}));
    EXPECT_FALSE(phase_is_valid({190, 160, QStringLiteral("#4ade80")}));
    EXPECT_FALSE(phase_is_valid({30, 400, QStringLiteral("#4ade80")}));
    EXPECT_FALSE(phase_is_valid({30, 160, QStringLiteral("green")}));
}

/// The shell without a back end, its settings screens built on its stores.
class SettingsSectionsTest : public ::testing::Test
{
protected:
    // Storage lives in the fixture's temporary directory, the RemoteConfig is empty, the session
    // vault is in memory and the locale is en_US. The shell is started so that context() exposes
    // live stores.
    SettingsSectionsTest()
    {
        ShellOptions options;
        options.storage_dir = QString::fromStdString(dir.path().string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->start();
    }

    UiContext &context() { return shell->context(); }
    GeneralSettingsStore &settings() { return context().settings; }
    // Reads the event settings from the roasting store's current state, so each call sees the
    // latest change.
    const EventSettings &events() { return context().roasting->state().event_settings(); }

    template <class T>
    static T *find(QWidget &root, const QString &name)
    {
        // Searches all descendants of root by object name. A missing child records a non-fatal
        // failure naming it, and null is handed back to the caller.
        auto *found = root.findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    /// Types a value into a spin box as a user would: the box hands it on once.
    static void type(QAbstractSpinBox *box, double value)
    {
        // A double box takes the value as given; a plain QSpinBox gets it truncated to int.
        // setValue emits valueChanged only when the value differs, so typing the value already
        // shown changes nothing.
        if (auto *d = qobject_cast<QDoubleSpinBox *>(box))
            d->setValue(value);
        else
            static_cast<QSpinBox *>(box)->setValue(static_cast<int>(value));
    }

    // dir is declared before shell, and members are destroyed in reverse order, so the shell is
    // gone before the directory holding its storage is removed.
    quelvane::test::TempDir dir;
    std::unique_ptr<Shell> shell;
};

TEST_F(SettingsSectionsTest, AutomationThresholdsAreTypedInFahrenheitAndKeptInCelsius)
{
    settings().set(Json{{"temperatureUnit", "fahrenheit"}});
    AutomationSection section(context(), *context().roasting);
    auto *fc = find<TemperatureSpinBox>(section, QStringLiteral("threshold.fc"));
    auto *charge = find<TemperatureSpinBox>(section, QStringLiteral("threshold.charge"));
    // 195 °C × 1.8 + 32 = 383; the charge box shows the drop scaled only, 7 × 1.8 = 12.6.
    EXPECT_DOUBLE_EQ(fc->value(), 383);  // 195 °C
    EXPECT_EQ(fc->suffix(), QStringLiteral(" °F"));
    EXPECT_DOUBLE_EQ(charge->value(), 12.6);  // a 7 °C drop

    // 320 °F is stored as (320 − 32) ÷ 1.8 = 160 °C; 9 °F on the drop is stored as 9 ÷ 1.8 = 5 °C,
    // with no 32 offset.
    type(fc, 320);
    type(charge, 9);
    EXPECT_NEAR(events().fc_temp, 160, 1e-9);
    EXPECT_NEAR(events().charge_drop_delta, 5, 1e-9);
    // threshold.tp is a plain QSpinBox holding a count, not a temperature, so it is stored as
    // entered whatever the unit.
    type(find<QSpinBox>(section, QStringLiteral("threshold.tp")), 5);
    EXPECT_EQ(events().tp_rising_count, 5);

    // Back in Celsius the same settings read in °C.
    settings().set(Json{{"temperatureUnit", "celsius"}});
    // The unit change reaches boxes already built: the same fc and charge widgets now show the
    // stored Celsius values with a °C suffix.
    EXPECT_DOUBLE_EQ(fc->value(), 160);
    EXPECT_EQ(fc->suffix(), QStringLiteral(" °C"));
    EXPECT_DOUBLE_EQ(charge->value(), 5);
    // A value shown and left alone is not written back rounded.
    EventSettings exact = events();
    // 150.04 shows to one decimal as 150. The store must still hold 150.04, which shows that
    // refreshing a box from the store does not write the rounded value back.
    exact.yellow_temp = 150.04;
    context().roasting->setEventSettings(exact);
    EXPECT_DOUBLE_EQ(find<TemperatureSpinBox>(section, QStringLiteral("threshold.yellow"))->value(), 150);
    EXPECT_DOUBLE_EQ(events().yellow_temp, 150.04);
}

TEST_F(SettingsSectionsTest, AutomationSwitchesHideTheirValuesAndResetRestoresTheDefaults)
{
    AutomationSection section(context(), *context().roasting);
    // Shown so that visibility follows the switches. sc starts unchecked with its threshold
    // hidden, and checking it stores true and reveals the box.
    section.show();
    auto *sc = find<QCheckBox>(section, QStringLiteral("autoDetect.sc"));
    auto *sc_value = find<TemperatureSpinBox>(section, QStringLiteral("threshold.sc"));
    EXPECT_FALSE(sc->isChecked());
    EXPECT_FALSE(sc_value->isVisibleTo(&section));
    sc->setChecked(true);
    EXPECT_TRUE(events().auto_detect.sc);
    EXPECT_TRUE(sc_value->isVisibleTo(&section));

    auto *reference = find<QComboBox>(section, QStringLiteral("referenceTemp"));
    reference->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it by hand to reach the section's handler.
    Q_EMIT reference->activated(1);
    EXPECT_EQ(events().reference_temp, ReferenceTemp::et);

    // The discharge note is a general setting: it is stored in the general record.
    auto *discharge = find<QCheckBox>(section, QStringLiteral("dischargeDetection"));
    discharge->setChecked(false);
    EXPECT_FALSE(settings().settings().dischargeDetectionEnabled);
    EXPECT_FALSE(find<QSpinBox>(section, QStringLiteral("dischargeCountdown"))->isVisibleTo(&section));

    // A real click on reset must restore EventSettings to its defaults and resync the controls,
    // leaving sc unchecked and the reference combo back at index 0.
    QTest::mouseClick(find<QPushButton>(section, QStringLiteral("resetEventSettings")), Qt::LeftButton);
    EXPECT_EQ(events(), EventSettings{});
    EXPECT_FALSE(sc->isChecked());
    EXPECT_EQ(reference->currentIndex(), 0);
    EXPECT_FALSE(settings().settings().dischargeDetectionEnabled);  // not an event setting
}

TEST_F(SettingsSectionsTest, PhaseBoundsAreTypedInTheDisplayUnitAndAnEmptyRangeIsRefused)
{
    settings().set(Json{{"temperatureUnit", "fahrenheit"}});
    PhaseSettingsSection section(context());
    auto *maillard_max = find<TemperatureSpinBox>(section, QStringLiteral("maillardPhase.max"));
    auto *drying_min = find<TemperatureSpinBox>(section, QStringLiteral("dryingPhase.min"));
    // 190 °C shows as 374 °F and 30 °C as 86 °F.
    EXPECT_DOUBLE_EQ(maillard_max->value(), 374);  // 190 °C
    EXPECT_DOUBLE_EQ(drying_min->value(), 86);     // 30 °C

    // 392 °F is (392 − 32) ÷ 1.8 = 200 °C. Only the Maillard maximum changes; its minimum stays at
    // 160.
    type(maillard_max, 392);
    EXPECT_NEAR(settings().settings().maillardPhase.max, 200, 1e-9);
    EXPECT_EQ(settings().settings().maillardPhase.min, 160);

    // 338 °F is 170 °C, above the drying maximum of 160 °C: refused, the stored range shown again.
    auto *error = find<QLabel>(section, QStringLiteral("errorText"));
    type(drying_min, 338);
    // The refused entry leaves the store equal to the default drying range, shows errorText and
    // puts the box back to 86 °F.
    EXPECT_EQ(settings().settings().dryingPhase, GeneralSettings{}.dryingPhase);
    EXPECT_TRUE(error->isVisibleTo(&section));
    EXPECT_DOUBLE_EQ(drying_min->value(), 86);

    // 95 °F is (95 − 32) ÷ 1.8 = 35 °C, below the 160 °C maximum, so it is stored and the error is
    // hidden again.
    type(drying_min, 95);
    EXPECT_NEAR(settings().settings().dryingPhase.min, 35, 1e-9);
    EXPECT_FALSE(error->isVisibleTo(&section));
}

TEST_F(SettingsSectionsTest, RoastingOptionsAndUnitsAreStoredAtOnce)
{
    RoastingOptionsSection roasting(context());
    roasting.show();
    auto *delay = find<QCheckBox>(roasting, QStringLiteral("startDelayEnabled"));
    auto *seconds = find<QSpinBox>(roasting, QStringLiteral("startDelaySeconds"));
    // startDelaySeconds starts visible, so the delay switch is on by default. Turning it off
    // stores false and hides the seconds.
    EXPECT_TRUE(seconds->isVisibleTo(&roasting));
    delay->setChecked(false);
    EXPECT_FALSE(settings().settings().startDelayEnabled);
    EXPECT_FALSE(seconds->isVisibleTo(&roasting));
    type(find<QSpinBox>(roasting, QStringLiteral("rorPeriod")), 15);
    // rorPeriod is stored as text, the count followed by s, so 15 becomes "15s".
    EXPECT_EQ(settings().settings().rorPeriod, QStringLiteral("15s"));
    auto *mode = find<QComboBox>(roasting, QStringLiteral("defaultPlaybackMode"));
    // Driven through activated as with referenceTemp; index 2 of defaultPlaybackMode is stored as
    // manual.
    Q_EMIT mode->activated(2);
    EXPECT_EQ(settings().settings().defaultPlaybackMode, QStringLiteral("manual"));

    GeneralSection general(context());
    // The unit and theme buttons are checkable; checking one stores its value at once.
    find<QPushButton>(general, QStringLiteral("temperatureUnit.fahrenheit"))->setChecked(true);
    find<QPushButton>(general, QStringLiteral("weightUnit.lb"))->setChecked(true);
    find<QPushButton>(general, QStringLiteral("themeMode.light"))->setChecked(true);
    EXPECT_EQ(settings().settings().temperatureUnit, QStringLiteral("fahrenheit"));
    EXPECT_EQ(settings().settings().weightUnit, QStringLiteral("lb"));
    EXPECT_EQ(settings().settings().themeMode, QStringLiteral("light"));
    // A change from elsewhere shows in the section.
    settings().set(Json{{"temperatureUnit", "celsius"}});
    // A set from outside the section checks the matching button in the live section.
    EXPECT_TRUE(find<QPushButton>(general, QStringLiteral("temperatureUnit.celsius"))->isChecked());

    // The report's paper follows the system until chosen here.
    EXPECT_TRUE(find<QPushButton>(general, QStringLiteral("reportPageSize.auto"))->isChecked());
    // Choosing Letter is stored at once. report_options then reads that choice, and a freshly
    // built GeneralSection shows it checked too.
    find<QPushButton>(general, QStringLiteral("reportPageSize.letter"))->setChecked(true);
    const ReportOptions report = report_options(context().storage, settings().settings(), ChartSettings());
    EXPECT_EQ(report.page_size, QPageSize::Letter);
    GeneralSection reopened(context());
    EXPECT_TRUE(find<QPushButton>(reopened, QStringLiteral("reportPageSize.letter"))->isChecked());
}

TEST_F(SettingsSectionsTest, ExperimentalSwitchesAndTheExportDirectoryAreStoredAtOnce)
{
    AdvancedSection advanced(context());
    auto *handoff = find<QCheckBox>(advanced, QStringLiteral("liveHandoffEnabled"));
    // liveHandoffEnabled starts off. The checkboxes write through on setChecked, and a later store
    // change turns the box back off.
    EXPECT_FALSE(handoff->isChecked());
    handoff->setChecked(true);
    EXPECT_TRUE(settings().settings().liveHandoffEnabled);
    find<QCheckBox>(advanced, QStringLiteral("replayEnabled"))->setChecked(true);
    EXPECT_TRUE(settings().settings().replayEnabled);
    settings().set(Json{{"liveHandoffEnabled", false}});
    EXPECT_FALSE(handoff->isChecked());

    // The section gets a chooser in place of a file dialog: offered records the directory it
    // passes in, and answer is what the chooser returns.
    QString offered;
    QString answer;
    ExportSection exports(context(), nullptr, [&](QWidget *, const QString &current) {
        offered = current;
        return answer;
    });
    auto *directory = find<QLabel>(exports, QStringLiteral("exportDir"));
    // With no directory stored, the label shows the selection prompt.
    EXPECT_EQ(directory->text(), QStringLiteral("Select a directory…"));
    // A cancelled chooser keeps what was stored.
    QTest::mouseClick(find<QPushButton>(exports, QStringLiteral("browseExportDir")), Qt::LeftButton);
    EXPECT_TRUE(settings().settings().exportDir.isEmpty());
    // A path is shown as it is, never read as markup.
    answer = QStringLiteral("/srv/roasts/<b>lab</b>");
    QTest::mouseClick(find<QPushButton>(exports, QStringLiteral("browseExportDir")), Qt::LeftButton);
    EXPECT_EQ(settings().settings().exportDir, answer);
    EXPECT_EQ(directory->text(), answer);
    EXPECT_EQ(directory->textFormat(), Qt::PlainText);
    // A further click checks that the chooser is offered the stored directory as its starting
    // point.
    QTest::mouseClick(find<QPushButton>(exports, QStringLiteral("browseExportDir")), Qt::LeftButton);
    EXPECT_EQ(offered, answer);
    find<QCheckBox>(exports, QStringLiteral("autoExportAlog"))->setChecked(true);
    EXPECT_TRUE(settings().settings().autoExportAlog);
}

}  // namespace
}  // namespace quelvane::ui
