/*
 * Takes pictures of the save dialog that follows a finished roast and of the prompt that offers
 * unfinished recordings, both in the dark theme. A real Backend in a temporary directory backs the
 * shell through BackendClient. The theme, weight unit and active roaster are set before start().
 * The test starts a roast, feeds ten minutes of samples from roast_sample and stops it. It then
 * fills in the dialog that the session controller holds. The recovery prompt is built directly
 * with two rows and a callback that returns false. Both are captured with QWidget::grab, which
 * renders the widget itself rather than reading the screen.
 */
#include "backend/backend.h"
#include "screens/roasting/recovery_prompt.h"
#include "screens/roasting/save_dialog.h"
#include "screens/roasting/session_controller.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"
#include "widgets/screen_context.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane::ui {
namespace {

QString save_flow_artifact_dir()
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

/// Ten minutes of a roast: the charge fall, a rise slowing towards first crack, the burner stepping down.
RoastDataEvent roast_sample(int t)
{
    // BT is flat at 205 until t = 20, then falls towards 92: at t = 20 it is 92 + 113 = 205, and
    // at t = 60 about 92 + 113·e^(−40/18) ≈ 104.2. After 60 s a slow rise of up to 150 is added.
    // Power steps 80 → 65 → 50 at 240 s and 420 s.
    RoastDataEvent s;
    s.session_id = "live";
    s.timestamp = 8000 + t;
    s.bt = t < 20 ? 205 : 92 + 113 * std::exp(-(t - 20) / 18.0) + (t > 60 ? 150 * (1 - std::exp(-(t - 60) / 330.0)) : 0);
    s.et = 235 - 25 * std::exp(-std::max(0, t - 20) / 60.0);
    s.power = t < 240 ? 80 : t < 420 ? 65 : 50;
    s.drum_speed = 55;
    return s;
}

TEST(SaveFlowScreenshot, SaveDialogAndRecoveryPromptInTheDarkTheme)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    quelvane::test::TempDir dir;
    Backend backend;
    ASSERT_TRUE(backend.set_up(dir / "data").ok());
    BackendClient client(backend.commands(), backend.events());
    ShellOptions options;
    options.storage_dir = QString::fromStdString((dir / "storage").string());
    options.remote = RemoteConfig{};
    options.vault = std::make_unique<MemorySessionVault>();
    options.backend = &client;
    options.confirm_quit = [] { return true; };
    options.exit = [](int) {};
    options.system_locale = QStringLiteral("en_US");
    Shell shell(std::move(options));
    shell.context().settings.set(Json{{"themeMode", "dark"}, {"weightUnit", "kg"}});
    // The active roaster is set before start(), so the shell has it from the beginning.
    shell.context().device.setActiveRoaster(
        Json{{"id", "r1"}, {"name", "Shop"}, {"manufacturer", "Acme"}, {"model", "R-5"}, {"capacity", 5}});
    shell.start();
    shell.window().resize(1280, 860);
    shell.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));

    auto &roasting = *shell.context().roasting;
    roasting.startRoasting();
    // QTRY polls for up to 5 s until the store reports a roast in progress, before any sample is
    // fed.
    QTRY_VERIFY_WITH_TIMEOUT(roasting.state().is_roasting(), 5000);
    for (int t = 0; t < 600; ++t)
        roasting.receive(roast_sample(t));
    // After stop, the session controller is expected to hold the save dialog. The assertion below
    // fails the test if it does not.
    roasting.stopRoasting();
    SaveDialog *dialog = shell.session()->saveDialog();
    ASSERT_NE(dialog, nullptr);
    // With the weight unit in kg, the two weights differ by 0.75, which is 15 % of the start
    // weight.
    dialog->findChild<QLineEdit *>(QStringLiteral("startWeight"))->setText(QStringLiteral("5"));
    dialog->findChild<QLineEdit *>(QStringLiteral("endWeight"))->setText(QStringLiteral("4.25"));
    dialog->findChild<QPlainTextEdit *>(QStringLiteral("saveNotes"))->setPlainText(QStringLiteral("Sweet, a little flat at the end."));
    QTest::qWait(300);
    // grab renders the dialog itself into the image, so no screen read-back is involved.
    ASSERT_TRUE(dialog->grab().toImage().save(save_flow_artifact_dir() + QStringLiteral("/save-dialog-dark.png")));

    std::vector<UnfinishedRecordingRow> rows = {
        {QStringLiteral("a"), QStringLiteral("2026-12-15T08:12:03Z"), 542, 541.0},
        {QStringLiteral("b"), QStringLiteral("2026-12-16T06:40:51Z"), 117, 116.0},
    };
    // The two rows are handed over by move. The callback returns false for every pair of strings,
    // and the main window is the parent.
    RecoveryPrompt prompt(client, shell.context().toasts, shell.context().translator, std::move(rows),
                          [](const QString &, const QString &) { return false; }, &shell.window());
    prompt.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&prompt));
    QTest::qWait(300);
    ASSERT_TRUE(prompt.grab().toImage().save(save_flow_artifact_dir() + QStringLiteral("/recovery-prompt-dark.png")));
}

}  // namespace
}  // namespace quelvane::ui
