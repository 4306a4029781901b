/*
 * Runs a real backend and shell through a roast to check how the quit question and quit guard
 * react to unsaved work. The shell gets a memory vault, a confirm_quit hook that counts calls and
 * always refuses, and an exit hook that only counts, so the process never really exits. The
 * question asked with no roast running is kept as a baseline and compared against after each step.
 */
#include "backend/backend.h"
#include "screens/roasting/save_dialog.h"
#include "screens/roasting/session_controller.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"
#include "widgets/screen_context.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

TEST(QuitWhileRecording, QuittingNamesTheUnsavedRoastUntilItIsSaved)
{
    quelvane::test::TempDir dir;
    Backend backend;
    ASSERT_TRUE(backend.set_up(dir / "data").ok());
    BackendClient client(backend.commands(), backend.events());
    int asked = 0;
    ShellOptions options;
    options.storage_dir = QString::fromStdString((dir / "storage").string());
    options.remote = RemoteConfig{};
    options.vault = std::make_unique<MemorySessionVault>();
    options.backend = &client;
    options.confirm_quit = [&asked] {
        ++asked;
        return false;
    };
    int exits = 0;
    options.exit = [&exits](int) { ++exits; };
    options.system_locale = QStringLiteral("en_US");
    Shell shell(std::move(options));
    shell.start();
    // Taken before any roast starts, so later checks can show the question changing while work is
    // unsaved and returning to this text once it is saved.
    const QString plain = shell.quit_question();

    auto &roasting = *shell.context().roasting;
    roasting.startRoasting();
    QTRY_VERIFY_WITH_TIMEOUT(roasting.state().is_roasting(), 5000);
    EXPECT_NE(shell.quit_question(), plain);
    EXPECT_TRUE(shell.quit_question().contains(QStringLiteral("not saved")));
    shell.quit_guard().request_quit();  // refused: still recording
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(roasting.state().is_roasting());

    // The save dialog waiting for an answer still holds an unsaved roast.
    roasting.stopRoasting();
    // Stopping does not drop the roast: it opens the save dialog, and the checks that follow rely
    // on that dialog existing.
    ASSERT_NE(shell.session()->saveDialog(), nullptr);
    EXPECT_TRUE(shell.quit_question().contains(QStringLiteral("not saved")));
    // close() goes through the same refusing confirm hook, so it returns false, the window stays
    // open and asked becomes 2.
    EXPECT_FALSE(shell.window().close());
    EXPECT_EQ(asked, 2);

    // Saving through the dialog's own button closes the dialog asynchronously, so the test polls
    // until it is gone before comparing the question with the baseline.
    shell.session()->saveDialog()->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(shell.session()->saveDialog(), nullptr, 5000);
    EXPECT_EQ(shell.quit_question(), plain);
}

}  // namespace
}  // namespace quelvane::ui
