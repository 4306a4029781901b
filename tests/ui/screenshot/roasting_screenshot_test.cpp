#include "roasting/roasting_store.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "shell/shell.h"
#include "stores/general_settings_store.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane::ui {
namespace {

QString roasting_artifact_dir()
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

/// Nine and a half minutes of a roast as a roaster sends it: a hot drum, the charge fall, a rise
/// that slows towards first crack, and the burner, drum and damper moving.
RoastDataEvent roast_sample(int t)
{
    RoastDataEvent s;
    s.session_id = "live";
    s.timestamp = 5000 + t;
    if (t < 20)
        s.bt = 205;
    else
        s.bt = 92 + 113 * std::exp(-(t - 20) / 18.0) + (t > 60 ? 150 * (1 - std::exp(-(t - 60) / 330.0)) : 0);
    s.et = 235 - 25 * std::exp(-std::max(0, t - 20) / 60.0) + 3 * std::sin(t / 40.0);
    s.power = t < 240 ? 80 : t < 420 ? 65 : 50;
    s.drum_speed = 55;
    s.pressure = t < 300 ? 30 : 45;
    DbBlock block;
    block.set("burner_set", *s.power);
    block.set("damper_set", *s.pressure);
    s.db_blocks = std::vector<DbBlock>{block};
    return s;
}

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
        options.storage_dir = QString::fromStdString((dir.path() / shot.file).string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        Shell shell(std::move(options));
        shell.context().settings.set(Json{{"themeMode", shot.theme}, {"temperatureUnit", shot.unit}});
        shell.start();
        shell.window().resize(1280, 860);
        shell.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
        shell.context().navigator.navigate(Navigator::roasting);

        auto &roasting = *shell.context().roasting;
        roasting.startRoasting();
        for (int t = 0; t < 570; ++t)
            roasting.receive(roast_sample(t));
        const auto &events = roasting.state().events();
        EXPECT_TRUE(events.has(EventType::charge)) << shot.file;
        EXPECT_TRUE(events.has(EventType::tp)) << shot.file;
        EXPECT_TRUE(events.has(EventType::dry_end)) << shot.file;
        EXPECT_TRUE(events.has(EventType::fc_start)) << shot.file;

        QTest::qWait(500);  // the chart's coalesced redraw and the readouts' refresh
        const QImage image = shell.window().screen()->grabWindow(shell.window().winId()).toImage();
        ASSERT_FALSE(image.isNull()) << shot.file;
        ASSERT_TRUE(image.save(roasting_artifact_dir() + QLatin1Char('/') + QString::fromLatin1(shot.file))) << shot.file;
        shell.window().hide();
    }
}

TEST(RoastingScreenshot, ChartSettings)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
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

}  // namespace
}  // namespace quelvane::ui
