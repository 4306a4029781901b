/*
 * Drives the whole application shell against a real local database and a loopback fake of the
 * remote service. It checks that batches marked pending_sync are uploaded after sign-in, that soft
 * deletions reach the service, and that the history list's Sync button shows progress and a
 * result. The fixture seeds rows by SQL through the backend's db_execute command, reads them back
 * with db_query, and inspects the rows the service holds. Uploads happen asynchronously, so tests
 * poll with QTest::qWaitFor. Call order matters: rows added before sign_in are pushed by the
 * sign-in itself, rows added after it only by a Sync.
 */
#include "backend/backend.h"
#include "screens/history/batch_list_model.h"
#include "screens/history/batch_list_screen.h"
#include "screens/history/history_view.h"
#include "services/auth_client.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/batch_store.h"
#include "stores/sign_in_gate.h"
#include "support/await.h"
#include "support/fake_remote_service.h"
#include "support/temp_dir.h"
#include "widgets/navigator.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::FakeRemoteService;
using test::wait;

/// The whole shell over a real database and the loopback service: what the user's clicks and the
/// sign-in set going.
class BatchSyncScreen : public ::testing::Test
{
protected:
    // Storage and a known user are prepared before the shell starts. The constructor then waits up
    // to 5 s for the sign-in gate to finish loading, so every test begins from a settled shell.
    BatchSyncScreen()
    {
        EXPECT_TRUE(backend.set_up(dir.path() / "data").ok());
        service.add_user(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"));
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
        options.remote = service.config();
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = &client;
        // Quitting is always confirmed and exit does nothing, so closing the shell never waits on
        // a dialog or ends the test process.
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->context().gate.isLoading(); }, 5000));
    }

    void sign_in()
    {
        // An ASSERT in a helper returns only from the helper. A failed sign-in is recorded, but
        // the calling test carries on.
        ASSERT_TRUE(wait(shell->context().auth.sign_in(QStringLiteral("ana@example.com"), QStringLiteral("secret-1"))).ok());
    }

    void run(const std::string &sql)
    {
        // Runs the statement with no bound parameters and reports a failure with the backend's
        // error text.
        auto outcome = backend.commands().call_here("db_execute", Json{{"request", {{"sql", sql}, {"params", Json::array()}}}});
        EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text);
    }
    Json local(const std::string &id)
    {
        // Answers the first matching row, or a null Json when the query fails or finds nothing. A
        // lookup of "pending_sync" on it then gives null, which never equals 0 in the polls.
        auto outcome = backend.commands().call_here(
            "db_query", Json{{"request", {{"sql", "SELECT * FROM roast_sessions WHERE id = ?1"}, {"params", {id}}}}});
        return outcome.ok() && !outcome.value().empty() ? outcome.value()[0] : Json();
    }
    void add_local(const std::string &id, int pending)
    {
        // Inserts a minimal row with one curve point, with pending as its pending_sync mark. The
        // id is spliced into quoted SQL text, so callers pass plain ids without quotes.
        run("INSERT INTO roast_sessions (id, start_time, name, created_at, updated_at, data_points_json, pending_sync) "
            "VALUES ('" + id + "', '2025-03-01T09:00:00Z', 'Batch " + id + "', '2025-03-01T09:00:00Z', "
            "'2025-03-01T09:00:00Z', '[[0,150,220,null,null,null,null,null]]', " + std::to_string(pending) + ")");
    }
    QJsonObject remote_row(const QString &id)
    {
        // Scans every row the fake service holds for the table; an empty object means the batch
        // has not arrived.
        for (const QJsonValue &row : service.rows(QStringLiteral("roast_sessions")))
            if (row.toObject().value(QStringLiteral("id")).toString() == id)
                return row.toObject();
        return {};
    }

    BatchListScreen &open_list(int expected)
    {
        // Shows the window and navigates to the batch screen, then finds the HistoryView inside
        // it. The wait on the store's session count makes sure the list holds the seeded rows
        // before it is used.
        shell->window().show();
        shell->context().navigator.navigate(Navigator::batch);
        auto *view = shell->window().findChild<HistoryView *>();
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->context().batches->sessions().size() == expected; }, 5000));
        return view->list();
    }

    // Members are built in this order and destroyed in reverse. The client needs the backend's
    // command and event channels. The shell, which uses the client and the service's config, is
    // destroyed first.
    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    FakeRemoteService service;
    std::unique_ptr<Shell> shell;
};

TEST_F(BatchSyncScreen, PendingBatchesGoUpAfterSignInAndDeletionsFollow)
{
    // a awaits upload and b does not. Signing in must push a alone and clear its mark locally.
    add_local("a", 1);
    add_local("b", 0);
    sign_in();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !remote_row(QStringLiteral("a")).isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return local("a")["pending_sync"] == 0; }, 5000));
    EXPECT_TRUE(remote_row(QStringLiteral("b")).isEmpty()) << "only the pending batch goes after a sign-in";

    // The soft delete reaches the service as a deleted_at text on the remote row, not as a removal
    // of the row.
    ASSERT_TRUE(wait(shell->context().batches->softDelete(QStringLiteral("a"))).ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return remote_row(QStringLiteral("a")).value(QStringLiteral("deleted_at")).isString(); }, 5000));
}

TEST_F(BatchSyncScreen, SyncButtonRunsTheSyncShowsItsResultAndClearsPendingMarks)
{
    sign_in();
    // Signed in already: nothing retries "p" before the Sync.
    add_local("p", 1);
    BatchListScreen &list = open_list(1);
    BatchListModel &model = list.model();
    ASSERT_EQ(model.rowCount(), 1);
    // A pending row carries an icon and a tooltip; the icon goes once the row is synced.
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(model.data(model.index(0, 0), Qt::ToolTipRole).toString().isEmpty(), false);

    auto *button = list.findChild<QPushButton *>(QStringLiteral("sync"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Sync"));
    // The click switches the button to a disabled "Syncing..." state at once, before any reply.
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("Syncing..."));
    EXPECT_FALSE(button->isEnabled());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.syncResultText().isEmpty(); }, 5000));
    // One upload, nothing fetched and nothing changed.
    EXPECT_EQ(list.syncResultText(), QStringLiteral("1 pushed, 0 pulled, 0 updated"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 5000));
    EXPECT_EQ(button->text(), QStringLiteral("Sync"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return local("p")["pending_sync"] == 0; }, 5000));
    // The pending icon disappears only after the list shows the synced row again.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return model.rowCount() == 1 && model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull(); },
        5000));

    // A failing list read shows its message, in red, as the result.
    service.fail_next({"GET", QStringLiteral("roast_sessions")}, 1, 500,
                      QJsonObject{{QStringLiteral("message"), QStringLiteral("the service is down")}});
    // The injected failure covers one GET of roast_sessions with status 500, so only this Sync
    // fails.
    button->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.syncResultText() == QStringLiteral("the service is down"); }, 5000));
    EXPECT_TRUE(list.findChild<QLabel *>(QStringLiteral("syncResult"))->styleSheet().contains(QStringLiteral("#ef4444")));
}

}  // namespace
}  // namespace quelvane::ui
