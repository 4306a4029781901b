/*
 * Screenshot tests of the roasting screen, the replay view and the chart settings, grabbed from a
 * real X server into the artifacts folder. Each test builds a Shell with an in-memory session
 * vault, an empty remote config, a quit that is always confirmed and an exit that does nothing. It
 * applies theme and unit settings before start(), shows the window at 1280×860, navigates, feeds
 * data and grabs the screen. Live data comes from SimulatedRoast, one sample per second passed to
 * RoastingStore::receive. Overlays come from previous_roast, and the replay comes from a generated
 * Artisan log. shown_shell and save_window hold the set-up and the capture shared by the later
 * tests.
 */
#include "backend/backend.h"
#include "screens/roasting/roasting_drawer.h"
#include "screens/roasting/roasting_view.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/background_curve_store.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/playback_store.h"
#include "stores/reference_curve_store.h"
#include "stores/replay_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"
#include "thermal_model.h"
#include "widgets/navigator.h"
#include "widgets/roast_chart.h"

#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace quelvane::ui {
namespace {

// Same rule as elsewhere: QUELVANE_ARTIFACT_DIR or test-artifacts under the working directory,
// created if missing.
QString roasting_artifact_dir()
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

/// The roaster simulator's thermal model as the PLC would report it: a hot drum charged at 30 s,
/// the burner and damper moved by the operator, the drum steady.
class SimulatedRoast
{
public:
    // The model is built with 7 and stepped 1200 times at burner 70 before any sample is taken, so
    // the drum is already hot when the charge comes at t = 30.
    SimulatedRoast() : m_model(7)
    {
        m_model.set_controls({.burner = 70, .airflow = 40, .drum = 55, .damper = 30, .machine_on = true});
        m_model.step(1200);  // preheat
    }

    // Each call advances the model by one step, so callers must pass t = 0, 1, 2, … in order.
    // Skipping 30 means the charge never happens. For example, t = 250 gives burner 75 and damper
    // 30, t = 310 gives 75 and 45, and t = 450 gives 60 and 45.
    RoastDataEvent sample(int t)
    {
        if (t == 30)
            m_model.charge();
        auto controls = m_model.controls();
        controls.burner = t < 240 ? 90 : t < 420 ? 75 : 60;
        controls.damper = t < 300 ? 30 : 45;
        m_model.set_controls(controls);
        m_model.step(1);
        const auto readings = m_model.readings();
        RoastDataEvent s;
        s.session_id = "live";
        // The timestamp is 5000 + t, so the first sample is 5000 and the six hundredth is 5599.
        s.timestamp = 5000 + t;
        s.bt = readings.bt;
        s.et = readings.et;
        s.power = readings.power;
        s.drum_speed = controls.drum;
        // The pressure field carries the damper setting, and drum speed carries the drum control,
        // which stays at 55 from the constructor.
        s.pressure = controls.damper;
        // Each sample carries one DbBlock holding the current burner_set and damper_set, next to
        // the readings.
        DbBlock block;
        block.set("burner_set", controls.burner);
        block.set("damper_set", controls.damper);
        s.db_blocks = std::vector<DbBlock>{block};
        return s;
    }

private:
    sim::ThermalModel m_model;
};

/// A previous roast of twelve minutes as a background: charge at 0, a little slower than today's.
OverlayCurve previous_roast()
{
    // Samples run every 2 s from −20 to 720, giving 371 points. BT is flat at 200 before charge
    // and is also 200 at t = 0, since 88 + 112 + 0 = 200. At t = 40 it is about 88 + 112·e⁻² ≈
    // 103.2. ET goes from 230 to 202 at charge.
    OverlayCurve curve;
    curve.id = "previous";
    curve.name = "Yesterday's Guji";
    for (int t = -20; t <= 720; t += 2) {
        curve.timeSeries.push_back(t);
        const double bt = t < 0 ? 200 : 88 + 112 * std::exp(-t / 20.0) + 140 * (1 - std::exp(-std::max(0, t - 40) / 360.0));
        curve.btSeries.push_back(bt);
        curve.etSeries.push_back(t < 0 ? 230 : 232 - 30 * std::exp(-t / 70.0));
    }
    curve.turningPointTime = 80;
    curve.firstCrackTime = 560;
    curve.dropTime = 700;
    curve.controlEvents = {{0, "power", 75}, {300, "power", 60}, {500, "power", 45}};
    // pointCount matches the number of samples pushed, 371.
    curve.metadata.pointCount = curve.timeSeries.size();
    return curve;
}

// The file name also names the shot's own storage directory. theme and unit go straight into the
// settings JSON.
struct RoastShot
{
    const char *file;
    const char *theme;
    const char *unit;
};

TEST(RoastingScreenshot, MidRoastInBothThemesAndInFahrenheit)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    const RoastShot shots[] = {
        {"roasting-dark.png", "dark", "celsius"},
        {"roasting-light.png", "light", "celsius"},
        {"roasting-fahrenheit.png", "dark", "fahrenheit"},
    };
    for (const RoastShot &shot : shots) {
        ShellOptions options;
        // Each shot gets its own storage directory, so settings saved by one shell are not read by
        // the next.
        options.storage_dir = QString::fromStdString((dir.path() / shot.file).string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.confirm_quit = [] { return true; };
        // The exit callback does nothing, so nothing the shell does on exit can end the test
        // process.
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        Shell shell(std::move(options));
        // The theme and unit are set before start(), so the window is first painted in them.
        shell.context().settings.set(Json{{"themeMode", shot.theme}, {"temperatureUnit", shot.unit}});
        shell.start();
        // The samples below come from a connected roaster, read once a minute so that they are still
        // live when the picture is taken.
        shell.context().device.setActivePollIntervalMs(60000);
        // The status is set by hand, with no roaster behind it. The long poll interval set just
        // above keeps the samples counted as live.
        shell.context().device.setStatus(DeviceStore::connected);
        shell.window().resize(1280, 860);
        shell.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
        shell.context().navigator.navigate(Navigator::roasting);

        auto &roasting = *shell.context().roasting;
        // The roast is started before any sample arrives, then 600 samples, ten minutes at one per
        // second, pass charge at 30 s.
        roasting.startRoasting();
        SimulatedRoast roast;
        for (int t = 0; t < 600; ++t)
            roasting.receive(roast.sample(t));
        // The background is loaded after the samples, with its power series switched on, so both
        // curves share the picture.
        shell.context().background->loadCurve(previous_roast());
        shell.context().background->setSeries(QStringLiteral("power"), true);
        const auto &events = roasting.state().events();
        // The events must have been found in the samples themselves. EXPECT lets the picture be
        // saved even when one is missing.
        EXPECT_TRUE(events.has(EventType::charge)) << shot.file;
        EXPECT_TRUE(events.has(EventType::tp)) << shot.file;
        EXPECT_TRUE(events.has(EventType::dry_end)) << shot.file;
        EXPECT_TRUE(events.has(EventType::fc_start)) << shot.file;

        QTest::qWait(500);  // the chart's coalesced redraw and the readouts' refresh
        const QImage image = shell.window().screen()->grabWindow(shell.window().winId()).toImage();
        ASSERT_FALSE(image.isNull()) << shot.file;
        ASSERT_TRUE(image.save(roasting_artifact_dir() + QLatin1Char('/') + QString::fromLatin1(shot.file))) << shot.file;
        // The window is hidden before this shell is destroyed and the next shot's shell is shown.
        shell.window().hide();
    }
}

/// An Artisan log of a ten-minute roast with its marks and burner changes, as Artisan writes it.
std::string artisan_log()
{
    // i runs 0…640 in steps of 2, giving 321 samples, with t = i − 30. At i = 30, BT is 90 + 115 =
    // 205, equal to the flat value before charge. ET goes into temp1 and BT into temp2.
    std::string timex, bt, et;
    for (int i = 0; i <= 640; i += 2) {
        const double t = i - 30;  // charge 30 s into the log
        const double b = t < 0 ? 205 : 90 + 115 * std::exp(-t / 20.0) + 150 * (1 - std::exp(-std::max(0.0, t - 45) / 330.0));
        const double e = t < 0 ? 235 : 236 - 28 * std::exp(-t / 60.0);
        // The separator is empty only before the first value, so each list starts without a comma.
        const auto sep = i == 0 ? "" : ", ";
        timex += sep + std::to_string(i);
        bt += sep + std::to_string(b);
        et += sep + std::to_string(e);
    }
    // timeindex: charge, dry end, first crack start, fc end, sc start, sc end, drop, cool (indices at 2 s).
    return "{'mode': 'C', 'title': 'Kenya Kiambu AA', 'roastertype': 'Drum 12', 'weight': [12.0, 10.2, 'Kg'], "
           "'samplinginterval': 2.0, 'timex': [" + timex + "], 'temp1': [" + et + "], 'temp2': [" + bt + "], "
           "'timeindex': [15, 150, 270, 0, 0, 0, 315, 0], 'specialevents': [20, 120, 200], "
           "'specialeventstype': [3, 3, 3], 'specialeventsvalue': [8.0, 7.0, 5.5], "
           "'etypes': ['Air', 'Drum', 'Damper', 'Burner', '--']}";
}

// A real Backend in a temporary directory serves the replay through BackendClient. The client is
// passed to the shell as its backend.
TEST(RoastingScreenshot, ReplayInProgress)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    Backend backend;
    ASSERT_TRUE(backend.set_up(dir.path() / "data").ok());
    BackendClient client(backend.commands(), backend.events());
    const auto log = dir.path() / "Kenya Kiambu AA.alog";
    {
        // The stream lives in its own scope, so the file is closed and complete before the replay
        // opens it.
        std::ofstream out(log);
        out << artisan_log();
    }

    ShellOptions options;
    options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
    options.remote = RemoteConfig{};
    options.vault = std::make_unique<MemorySessionVault>();
    options.backend = &client;
    options.confirm_quit = [] { return true; };
    options.exit = [](int) {};
    options.system_locale = QStringLiteral("en_US");
    Shell shell(std::move(options));
    // Replay is enabled in the settings before start(), together with the dark theme.
    shell.context().settings.set(Json{{"themeMode", "dark"}, {"replayEnabled", true}});
    shell.start();
    shell.window().resize(1280, 860);
    shell.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
    shell.context().navigator.navigate(Navigator::roasting);

    auto &replay = *shell.context().replay;
    // The speed is set before start, so the whole log plays fast enough for the 20 s wait below.
    replay.setSpeed(128);
    // QCoro::waitFor blocks until start finishes. If the phase is not playing, the replay's error
    // text is printed.
    QCoro::waitFor(replay.start(QString::fromStdString(log.string())));
    ASSERT_EQ(replay.phase(), ReplayStore::Phase::playing) << replay.error().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return replay.elapsed() >= 540; }, 20000));
    // The replay is paused after at least 540 s have elapsed, so the chart holds still while it is
    // grabbed. First crack is expected to have been marked by then.
    replay.setPaused(true);
    EXPECT_TRUE(shell.context().roasting->state().events().has(EventType::fc_start));
    QTest::qWait(500);
    const QImage image = shell.window().screen()->grabWindow(shell.window().winId()).toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(roasting_artifact_dir() + QStringLiteral("/replay-dark.png")));
    replay.stop();
}

TEST(RoastingScreenshot, ChartSettings)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    // No settings are set before start, so this picture shows the chart section in the default
    // theme.
    ShellOptions options;
    options.storage_dir = QString::fromStdString(dir.path().string());
    options.remote = RemoteConfig{};
    options.vault = std::make_unique<MemorySessionVault>();
    options.confirm_quit = [] { return true; };
    options.exit = [](int) {};
    options.system_locale = QStringLiteral("en_US");
    Shell shell(std::move(options));
    shell.start();
    shell.window().resize(1280, 860);
    shell.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
    shell.context().navigator.openSettings(QStringLiteral("chart"));
    QTest::qWait(300);
    const QImage image = shell.window().screen()->grabWindow(shell.window().winId()).toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(roasting_artifact_dir() + QStringLiteral("/chart-settings.png")));
}

/// A shell on the virtual screen with the given theme, shown at the size a roaster's laptop has.
std::unique_ptr<Shell> shown_shell(const std::filesystem::path &storage, const char *theme)
{
    ShellOptions options;
    options.storage_dir = QString::fromStdString(storage.string());
    options.remote = RemoteConfig{};
    options.vault = std::make_unique<MemorySessionVault>();
    options.confirm_quit = [] { return true; };
    options.exit = [](int) {};
    options.system_locale = QStringLiteral("en_US");
    // The shell is returned in a unique_ptr, so the caller decides when it is destroyed.
    auto shell = std::make_unique<Shell>(std::move(options));
    shell->context().settings.set(Json{{"themeMode", theme}});
    shell->start();
    // The samples below come from a connected roaster, read once a minute so that they are still
    // live when the picture is taken.
    shell->context().device.setActivePollIntervalMs(60000);
    // The status is connected by hand, with no roaster behind it.
    shell->context().device.setStatus(DeviceStore::connected);
    shell->window().resize(1280, 860);
    shell->window().show();
    // EXPECT, not ASSERT, because gtest's fatal assertions can only be used in functions returning
    // void.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&shell->window()));
    return shell;
}

// This is a void function, so its ASSERTs stop only this helper. The test goes on after a failed
// save.
void save_window(Shell &shell, const QString &file)
{
    QTest::qWait(400);  // the chart's coalesced redraw, the readouts' refresh, the drawer's slide
    const QImage image = shell.window().screen()->grabWindow(shell.window().winId()).toImage();
    ASSERT_FALSE(image.isNull()) << file.toStdString();
    ASSERT_TRUE(image.save(roasting_artifact_dir() + QLatin1Char('/') + file)) << file.toStdString();
}

// Builds a trigger with one time condition ("gte" against the given time string) and one action,
// with fixed ids "c" and "a".
ProfileTrigger shot_trigger(const char *id, const char *name, bool before_tp, const char *time, std::string action, double value)
{
    ProfileTrigger t;
    t.id = id;
    t.name = name;
    t.before_tp = before_tp;
    t.conditions = {{"c", "time", "gte", time}};
    t.actions = {{"a", std::move(action), value}};
    return t;
}

TEST(RoastingScreenshot, DrawerCountdownStandbyAndBackgroundSettingsInBothThemes)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    // For each theme, three scenes each get their own shell and storage directory. Each block's
    // closing brace destroys its shell before the next one is shown.
    for (const char *theme : {"dark", "light"}) {
        const QString suffix = QLatin1Char('-') + QLatin1String(theme) + QStringLiteral(".png");
        {
            // Mid-roast with a profile's triggers, a reference and a background, the drawer open.
            auto shell = shown_shell(dir.path() / (std::string("drawer-") + theme), theme);
            shell->context().navigator.navigate(Navigator::roasting);
            auto &roasting = *shell->context().roasting;
            roasting.startRoasting();
            LoadedProfile profile;
            profile.id = "kenya";
            profile.name = "Kenya Kiambu AA";
            // All four triggers come after TP and are spread from 02:00 to 11:30. Ten minutes of
            // samples are fed next, so the last two are still ahead of the roast when the picture
            // is taken.
            shell->context().playback->loadProfile(
                profile, {},
                {shot_trigger("t1", "Burner down after TP", false, "02:00", "burner_set", 70),
                 shot_trigger("t2", "Airflow up at yellow", false, "04:30", "air_set", 60),
                 shot_trigger("t3", "First crack bell", false, "08:00", "notification", 3),
                 shot_trigger("t4", "Drop reminder", false, "11:30", "notification", 5)});
            SimulatedRoast roast;
            for (int t = 0; t < 600; ++t)
                roasting.receive(roast.sample(t));
            // t4 is disabled after the samples, so the drawer shows one disabled trigger among the
            // others.
            shell->context().playback->toggleTriggerDisabled("t4");
            OverlayCurve reference = previous_roast();
            reference.name = "Kenya Kiambu AA — profile";
            reference.chargeBt = 200;
            reference.tpBt = 92;
            reference.fcBt = 196;
            reference.dropBt = 212;
            reference.phases = OverlayPhases{250, 41, 68, 230, 38, 28, 130, 21, 14};
            reference.metadata.weight = 12;
            reference.metadata.weightUnit = "kg";
            reference.metadata.roasterName = "Drum 12";
            // The reference is the background curve renamed and given event temperatures, phases
            // and metadata. The plain background is loaded next to it.
            shell->context().reference->loadCurve(reference, true);
            shell->context().background->loadCurve(previous_roast());
            auto *view = shell->window().findChild<RoastingView *>();
            ASSERT_NE(view, nullptr);
            // The drawer is opened just before the capture. save_window's 400 ms wait covers its
            // slide.
            view->drawer().open();
            save_window(*shell, QStringLiteral("roasting-drawer") + suffix);
        }
        {
            auto shell = shown_shell(dir.path() / (std::string("standby-") + theme), theme);
            shell->context().navigator.navigate(Navigator::roasting);
            auto &roasting = *shell->context().roasting;
            roasting.recordClick();  // idle → standby
            SimulatedRoast roast;
            // Only 25 samples are fed, all before the model's charge at t = 30, so the standby
            // picture shows a machine not yet charged.
            for (int t = 0; t < 25; ++t)
                roasting.receive(roast.sample(t));
            save_window(*shell, QStringLiteral("roasting-standby") + suffix);
            roasting.recordClick();  // standby → the start delay
            save_window(*shell, QStringLiteral("roasting-countdown") + suffix);
            roasting.cancelCountdown();
        }
        {
            auto shell = shown_shell(dir.path() / (std::string("background-") + theme), theme);
            shell->context().background->loadCurve(previous_roast());
            shell->context().background->setSeries(QStringLiteral("power"), true);
            shell->context().navigator.openSettings(QStringLiteral("chart"));
            QTest::qWait(200);
            // The background section may be below the fold. The visible scroll area that contains
            // it is scrolled until the section shows, with a 24 px margin above and below.
            auto *section = shell->window().findChild<QWidget *>(QStringLiteral("backgroundCurveSection"));
            ASSERT_NE(section, nullptr);
            for (auto *scroll : shell->window().findChildren<QScrollArea *>())
                if (scroll->isVisible() && scroll->widget() && scroll->widget()->isAncestorOf(section))
                    scroll->ensureWidgetVisible(section, 0, 24);
            save_window(*shell, QStringLiteral("chart-settings-background") + suffix);
        }
    }
}

TEST(RoastingScreenshot, ReadoutsThatAreNotLive)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    auto shell = shown_shell(dir.path() / "not-live", "dark");
    auto &device = shell->context().device;
    // An active roaster with an address is set, so the disconnected picture has a roaster to name.
    device.setActiveRoaster(Json{{"id", "r1"}, {"name", "Drum 12"}, {"ipAddress", "192.168.0.20"}, {"defaultPort", 502}});
    shell->context().navigator.navigate(Navigator::roasting);
    auto &roasting = *shell->context().roasting;
    roasting.startRoasting();
    SimulatedRoast roast;
    // 420 samples give seven minutes of live data before the readings stop coming.
    for (int t = 0; t < 420; ++t)
        roasting.receive(roast.sample(t));
    // The roaster stops answering while the connection is still claimed: stale after three polls.
    device.setActivePollIntervalMs(500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.readouts().freshness == Freshness::stale; }, 5000));
    // A further 1.2 s pass after the readouts turn stale and before the picture is taken.
    QTest::qWait(1200);
    save_window(*shell, QStringLiteral("roasting-stale-dark.png"));
    // Setting the error status gives the second picture, where the connection itself is lost
    // rather than only stale.
    device.setStatus(DeviceStore::error);
    QTest::qWait(300);
    save_window(*shell, QStringLiteral("roasting-disconnected-dark.png"));
}

}  // namespace
}  // namespace quelvane::ui
