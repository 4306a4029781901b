/*
 * Takes screenshots of the live-roast handoff in real windows on a display server. make_shell
 * builds a dark-themed Shell with its own storage, marks a roaster as connected and shows a 1280 ×
 * 860 window. sample produces a synthetic roast curve that both tests feed into a roasting store.
 * One test puts a recorded roast into monitoring mode and checks that the window stays within its
 * width. The other runs a windowless sender and a windowed receiver against one FakeRealtimeServer
 * and MemoryLiveSessionTable, then polls the receiver until it can accept the request and captures
 * the banner.
 */
#include "handoff/handoff_receiver.h"
#include "handoff/handoff_sender.h"
#include "services/local_storage.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/fake_realtime_server.h"
#include "support/memory_live_session_table.h"
#include "support/signed_in_account.h"
#include "support/temp_dir.h"
#include "widgets/handoff_banner.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane::ui {
namespace {

using namespace std::chrono_literals;

// Builds a path in QUELVANE_ARTIFACT_DIR, or in test-artifacts under the working directory when
// that is unset, creating the directory first so saving does not depend on it existing.
QString artifact(const QString &name)
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

/// A live sample of a plausible roast at back-end time `t` (charge at 0).
RoastDataEvent sample(int t)
{
    RoastDataEvent s;
    s.session_id = "live";
    s.timestamp = 1000 + t;
    // Bean temperature starts at 90 + 110 = 200 at charge and falls as the first term decays, to
    // about 108 at t = 45. It then climbs as the second term grows from t = 45 on. ET rises from
    // 205 toward 235, and power steps from 85 to 70 at t = 240.
    s.bt = 90 + 110 * std::exp(-t / 25.0) + 130 * (1 - std::exp(-std::max(0, t - 45) / 330.0));
    s.et = 235 - 30 * std::exp(-t / 70.0);
    s.power = t < 240 ? 85 : 70;
    return s;
}

std::unique_ptr<Shell> make_shell(const quelvane::test::TempDir &dir, const char *name)
{
    ShellOptions options;
    // Each shell gets its own storage subdirectory named by name, so two shells in one test keep
    // separate stores.
    options.storage_dir = QString::fromStdString((dir.path() / name).string());
    options.remote = RemoteConfig{};
    options.vault = std::make_unique<MemorySessionVault>();
    // Quit is always confirmed and exit does nothing, so closing the window neither waits on a
    // dialog nor ends the test process.
    options.confirm_quit = [] { return true; };
    options.exit = [](int) {};
    options.system_locale = QStringLiteral("en_US");
    auto shell = std::make_unique<Shell>(std::move(options));
    // Set before start so the window is built in the dark theme.
    shell->context().settings.set(Json{{"themeMode", "dark"}});
    shell->start();
    // The samples below come from a connected roaster, read once a minute so that they are still
    // live when the picture is taken.
    shell->context().device.setActivePollIntervalMs(60000);
    shell->context().device.setStatus(DeviceStore::connected);
    // The monitoring test later holds the window to this 1280 width.
    shell->window().resize(1280, 860);
    shell->window().show();
    return shell;
}

void save_window(Shell &shell, const QString &file)
{
    QTest::qWait(500);  // the chart's coalesced redraw and the readouts' refresh
    // Grabs the native window from its screen; a null image or a failed save stops the test.
    const QImage image = shell.window().screen()->grabWindow(shell.window().winId()).toImage();
    ASSERT_FALSE(image.isNull());
    ASSERT_TRUE(image.save(artifact(file)));
}

TEST(HandoffScreenshot, TheSenderMonitorsTheRoastItHandedOver)
{
    // Grabbing needs a real display, so under the offscreen platform the test stops at once.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    auto shell = make_shell(dir, "monitoring");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->window()));
    shell->context().navigator.navigate(Navigator::roasting);
    auto &roasting = *shell->context().roasting;
    roasting.startRoasting();
    // Feeds 420 samples, t = 0 to 419, so the chart holds a long curve before monitoring begins.
    for (int t = 0; t < 420; ++t)
        roasting.receive(sample(t));
    // Switches the recorded roast into monitoring mode for live-session:s1; the capture shows the
    // window as it then looks.
    roasting.setHandoff(HandoffState{HandoffMode::monitoring, QStringLiteral("live-session:s1"), 100, {}});
    save_window(*shell, QStringLiteral("handoff-monitoring.png"));
    // Monitoring must not widen the screen past the window: the side panel's readouts stay in view.
    EXPECT_LE(shell->window().width(), 1280);
    EXPECT_LE(shell->window().minimumSizeHint().width(), 1280);
}

TEST(HandoffScreenshot, TheReceiverShowsTheRequestOverTheScreen)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    test::FakeRealtimeServer server;
    test::MemoryLiveSessionTable table;

    // The other device: recording, handing its roast over.
    LocalStorage storage(QString::fromStdString((dir.path() / "desktop").string()));
    // The sender side has no window: a RoastingStore on its own LocalStorage and settings, with
    // live handoff enabled.
    GeneralSettingsStore settings(storage);
    settings.set(Json{{"liveHandoffEnabled", true}});
    RoastingStore desktop(settings, storage, nullptr);
    test::SignedInAccount desktop_account(QStringLiteral("user-a"), QStringLiteral("token-a"));
    // The sender and receiver links both reach the same fake server as user-a, and both option
    // sets report user-a as the user id.
    RealtimeClient desktop_link(RemoteConfig{server.base_url(), QStringLiteral("k")}, desktop_account.auth);
    HandoffSender::Options sender_options;
    sender_options.user_id = [] { return std::optional<QString>(QStringLiteral("user-a")); };
    sender_options.sources = [] {
        HandoffSources sources;
        // Remote text, markup included, shows as it is.
        sources.session = Json{{"beanName", "Ethiopia <b>Guji</b> Natural"}};
        return sources;
    };
    // Polling every 20 ms keeps the exchange short within the 10-second wait below.
    sender_options.timing.poll = 20ms;
    HandoffSender sender(desktop, settings, table, desktop_link, sender_options);
    desktop.startRoasting();
    for (int t = 0; t < 312; ++t)
        desktop.receive(sample(t));

    // This device: the window, its banner over the batch history.
    auto shell = make_shell(dir, "tablet");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->window()));
    shell->context().settings.set(Json{{"liveHandoffEnabled", true}});
    shell->context().navigator.navigate(Navigator::batch);
    test::SignedInAccount tablet_account(QStringLiteral("user-a"), QStringLiteral("token-a"));
    RealtimeClient tablet_link(RemoteConfig{server.base_url(), QStringLiteral("k")}, tablet_account.auth);
    HandoffReceiver::Options receiver_options;
    receiver_options.user_id = [] { return std::optional<QString>(QStringLiteral("user-a")); };
    HandoffReceiver receiver(*shell->context().roasting, shell->context().settings, table, tablet_link, receiver_options);
    // Parented to the window, which owns and destroys it.
    auto *banner = new HandoffBanner(shell->context().translator, shell->context().toasts, receiver, &shell->window());

    sender.initiate();
    // Each try runs one search round to completion through QCoro::waitFor and then asks canAccept,
    // for at most 10 seconds.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QCoro::waitFor(receiver.searchRound());
            return receiver.canAccept();
        },
        10000));
    EXPECT_TRUE(banner->isVisible());
    save_window(*shell, QStringLiteral("handoff-banner.png"));
}

}  // namespace
}  // namespace quelvane::ui

int main(int argc, char **argv)
{
    // Widgets need a QApplication that exists before any of them is made and for the whole run, so
    // it is built before the tests.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
