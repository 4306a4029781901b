#include "backend/backend.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "services/toast_service.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/sign_in_gate.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

QString artifact_dir()
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

// Far from uniform: a blank or black capture would be a single colour.
int distinct_colours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

// The theme shows most in the window background at the right edge.
bool shows_theme(const QImage &image, bool light)
{
    const QColor edge = image.pixelColor(image.width() - 5, image.height() / 2);
    return light ? edge.lightness() > 180 : edge.lightness() < 80;
}

// Grabs the window as the X server shows it, so the picture is what a user would see. The server
// paints when it gets to it, which on a loaded machine takes a while: grab again until the picture
// is drawn in the expected theme, or the time is up (the caller's checks then tell what is wrong).
QImage grab_when_painted(MainWindow &window, bool light)
{
    QImage image;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            image = window.screen()->grabWindow(window.winId()).toImage();
            return !image.isNull() && distinct_colours(image) > 8 && shows_theme(image, light);
        },
        15000));
    return image;
}

struct Shot
{
    const char *file;
    const char *theme;
    bool remote;
};

TEST(ShellScreenshot, TheRealWindowInBothThemes)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    Backend backend;
    ASSERT_TRUE(backend.set_up(dir.path() / "data").ok());
    BackendClient client(backend.commands(), backend.events());

    const Shot shots[] = {
        {"shell-dark.png", "dark", false},
        {"shell-light.png", "light", false},
        {"sign-in-dark.png", "system", true},
        {"sign-in-light.png", "light", true},
    };
    for (const Shot &shot : shots) {
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / shot.file).string());
        // A configured service nobody answers: nobody is signed in, so the sign-in screens show.
        options.remote = shot.remote ? RemoteConfig{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key")}
                                     : RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = &client;
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        Shell shell(std::move(options));
        shell.context().settings.set(Json{{"themeMode", shot.theme}});
        shell.start();
        if (!shot.remote) {
            shell.context().device.setStatus(DeviceStore::connected);
            shell.context().toasts.toast(QStringLiteral("Roast saved"), QStringLiteral("success"), 0);
            shell.context().toasts.toast(QStringLiteral("Connection lost\nRetrying in 2 s"), QStringLiteral("error"), 0);
        }
        shell.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.context().gate.isLoading(); }, 5000));

        const bool light = QString::fromLatin1(shot.theme) == QStringLiteral("light");
        const QImage image = grab_when_painted(shell.window(), light);
        ASSERT_FALSE(image.isNull()) << shot.file;
        EXPECT_GT(distinct_colours(image), 8) << shot.file;
        EXPECT_TRUE(shows_theme(image, light)) << shot.file;
        ASSERT_TRUE(image.save(artifact_dir() + QLatin1Char('/') + QString::fromLatin1(shot.file))) << shot.file;
        shell.window().hide();
    }
}

}  // namespace
}  // namespace quelvane::ui

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
