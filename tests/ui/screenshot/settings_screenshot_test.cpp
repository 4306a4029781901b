/*
 * Captures the general, roasting, automation and chart settings sections in the dark and then the
 * light theme, in Fahrenheit. One backend is shared, and each theme gets its own shell and storage
 * directory. For each section it grabs the screen repeatedly for up to 15 s until the section
 * list's empty foot shows the expected theme. It then saves that picture and, when the section is
 * a scroll area, a second picture of the whole scrolled content.
 */
#include "backend/backend.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/general_settings_store.h"
#include "support/temp_dir.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Returns the full path for file under the artifacts folder, creating the folder first.
QString artifact_path(const QString &file)
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + file;
}

// The empty foot of the section list tells the theme the picture was painted in (the right edge may
// be a long section's scroll bar).
bool shows_theme(const QImage &image, bool light)
{
    // Reads the pixel at x = 160, 12 px above the bottom. It counts as light above lightness 180
    // and as dark below 80. A value such as 120 fails both checks.
    const QColor foot = image.pixelColor(160, image.height() - 12);
    return light ? foot.lightness() > 180 : foot.lightness() < 80;
}

TEST(SettingsScreenshot, EachSettingsSectionInBothThemes)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    Backend backend;
    ASSERT_TRUE(backend.set_up(dir.path() / "data").ok());
    BackendClient client(backend.commands(), backend.events());

    for (const char *theme : {"dark", "light"}) {
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / theme).string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = &client;
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        Shell shell(std::move(options));
        // Fahrenheit, so the pictures show the converted thresholds and phase bounds.
        shell.context().settings.set(Json{{"themeMode", theme}, {"temperatureUnit", "fahrenheit"}});
        shell.start();
        shell.window().resize(1280, 900);
        shell.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
        const bool light = QString::fromLatin1(theme) == QStringLiteral("light");

        for (const char *section : {"general", "roasting", "automation", "chart"}) {
            shell.context().navigator.openSettings(QLatin1String(section));
            QImage image;
            // The result of the wait is discarded. The ASSERT below checks the last image grabbed,
            // whether or not the 15 s ran out.
            static_cast<void>(QTest::qWaitFor(
                [&] {
                    // Events are processed on each try, so the section switch and its repaint can
                    // happen between grabs.
                    QApplication::processEvents();
                    image = shell.window().screen()->grabWindow(shell.window().winId()).toImage();
                    return !image.isNull() && shows_theme(image, light);
                },
                15000));
            const QString name = QStringLiteral("settings-%1-%2.png").arg(QLatin1String(section), QLatin1String(theme));
            ASSERT_TRUE(shows_theme(image, light)) << name.toStdString();
            ASSERT_TRUE(image.save(artifact_path(name))) << name.toStdString();

            // The whole section, also the part below the window's edge.
            auto *pages = shell.window().findChild<QStackedWidget *>(QStringLiteral("views"))->currentWidget()
                              ->findChild<QStackedWidget *>();
            // A section that is not a scroll area gets only the window picture. A scroll area's
            // content widget is rendered whole, including the part outside the viewport.
            if (auto *scroll = qobject_cast<QScrollArea *>(pages->currentWidget())) {
                const QString whole = QStringLiteral("settings-%1-%2-full.png").arg(QLatin1String(section), QLatin1String(theme));
                ASSERT_TRUE(scroll->widget()->grab().save(artifact_path(whole))) << whole.toStdString();
            }
        }
        // The window is hidden before the shell is destroyed, so the next theme's window is the
        // only one shown.
        shell.window().hide();
    }
}

}  // namespace
}  // namespace quelvane::ui
