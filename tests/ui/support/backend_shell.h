#pragma once

#include "backend/backend.h"
#include "services/backend_client.h"
#include "services/remote_config.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/sign_in_gate.h"
#include "support/temp_dir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quelvane::ui::test {

/// A started shell over a real back end whose database lives in a temporary directory; no remote
/// service, so the screens show at once.
class BackendShell : public ::testing::Test
{
protected:
    BackendShell()
    {
        EXPECT_TRUE(backend.set_up(dir.path() / "data").ok());
        client = std::make_unique<BackendClient>(backend.commands(), backend.events());
    }

    /// The shell on the test's back end; with a remote service given, one that is never reached.
    Shell &start_shell(RemoteConfig remote = {})
    {
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
        options.remote = std::move(remote);
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = client.get();
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->start();
        shell->window().resize(1280, 860);
        shell->window().show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shell->context().gate.isLoading(); }, 5000));
        return *shell;
    }

    Json select(const std::string &sql)
    {
        auto outcome = backend.commands().call_here("db_query", Json{{"request", {{"sql", sql}, {"params", Json::array()}}}});
        EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text);
        return outcome.ok() ? outcome.value() : Json::array();
    }
    void run(const std::string &sql)
    {
        auto outcome = backend.commands().call_here("db_execute", Json{{"request", {{"sql", sql}, {"params", Json::array()}}}});
        EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text);
    }

    quelvane::test::TempDir dir;
    Backend backend;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<Shell> shell;
};

}  // namespace quelvane::ui::test
