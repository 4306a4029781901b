#pragma once

#include "backend/backend.h"
#include "services/backend_client.h"
#include "services/translator.h"
#include "support/temp_dir.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace quelvane::ui::test {

/// A real back end over a database file in a temporary directory, and a fixed library clock.
class LibraryFixture : public ::testing::Test
{
protected:
    LibraryFixture()
    {
        EXPECT_TRUE(backend.set_up(dir.path() / "data").ok());
        client = std::make_unique<BackendClient>(backend.commands(), backend.events());
    }

    /// Rows of a query run straight through the back end.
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
    Translator translator{QStringLiteral("en")};
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0, 250), Qt::UTC);
    std::function<QDateTime()> clock = [this] { return now; };
};

}  // namespace quelvane::ui::test
