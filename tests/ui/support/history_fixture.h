/*
 * Runs the history tests against a real Shell over a real Backend whose database lives in a
 * temporary directory. The constructor sets up the back end under dir/data and starts a shell over
 * a BackendClient bound to it. add_batch writes sessions, events and phases directly through the
 * db_execute command, and select reads rows back through db_query. Members are built in
 * declaration order, so dir exists before backend is set up and client can take backend's commands
 * and events, and the shell is destroyed first.
 */
#pragma once

#include "backend/backend.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/shell.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace quelvane::ui::test {

/// A stored batch for the history tests: a curve of `points` one-second samples whose BT falls to a
/// turning point at 60 s and then rises, with charge, turning point, first crack and drop events.
struct BatchRow
{
    std::string id;
    // Left empty, the name is stored as NULL, not as an empty string.
    std::string name;
    // Also written as the row's updated_at.
    std::string created_at = "2025-03-01T09:30:00Z";
    std::string start_time = "2025-03-01T09:30:00Z";
    // The drop event is placed on the last sample, points - 1 (599 by default).
    int points = 600;
    double roasting_time = 598;
    double charge_weight = 1000;
    Json drop_weight = 860.0;
    bool with_tp = true;
    double rise = 0.2;  ///< BT rise after the turning point, °C per second
};

/// The real shell (stores, screens) over a real back end and database file in a temporary directory.
class HistoryFixture : public ::testing::Test
{
protected:
    HistoryFixture()
    {
        // EXPECT rather than ASSERT: a failed set-up marks the test failed but construction still
        // goes on to make_shell.
        EXPECT_TRUE(backend.set_up(dir.path() / "data").ok());
        shell = make_shell();
    }

    // Each call builds and starts a new shell over the same storage directory and client.
    // confirm_quit always agrees and exit does nothing, so quitting never ends the test process.
    std::unique_ptr<Shell> make_shell()
    {
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = &client;
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        auto made = std::make_unique<Shell>(std::move(options));
        made->start();
        return made;
    }

    // On failure the test is marked failed and a null Json is returned.
    Json exec(const std::string &sql, Json params = Json::array())
    {
        auto outcome = backend.commands().call_here("db_execute", Json{{"request", {{"sql", sql}, {"params", std::move(params)}}}});
        EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text);
        return outcome.ok() ? outcome.value() : Json();
    }
    // On failure the test is marked failed and an empty array is returned.
    Json select(const std::string &sql, Json params = Json::array())
    {
        auto outcome = backend.commands().call_here("db_query", Json{{"request", {{"sql", sql}, {"params", std::move(params)}}}});
        EXPECT_TRUE(outcome.ok()) << (outcome.ok() ? "" : outcome.error().text);
        return outcome.ok() ? outcome.value() : Json::array();
    }

    // Falls 1.5 °C a second from 200, then from 60 s rises from 110 by rise per second. So 59 s
    // gives 111.5, 60 s gives 110 (the turning point), and 400 s with the default rise gives 110 +
    // 0.2 × 340 = 178.
    static double bt_at(double t, double rise = 0.2) { return t < 60 ? 200 - 1.5 * t : 110 + rise * (t - 60); }

    void add_batch(const BatchRow &row)
    {
        Json points = Json::array();
        for (int i = 0; i < row.points; ++i) {
            const double t = i;
            points.push_back(Json::array({t, bt_at(t, row.rise), 230 + 0.01 * t, 8.5, 70, 40, 60, nullptr}));
        }
        const Json controls = Json::array({Json::array({0.0, 3, 70.0}), Json::array({120.0, 2, 45.0})});
        exec("INSERT INTO roast_sessions (id, start_time, charge_temp, charge_weight, drop_weight, drop_temp, name, "
             "roasting_time, created_at, updated_at, data_points_json, control_events_json, bean_name) "
             "VALUES (?1, ?2, 200, ?3, ?4, 212.5, ?5, ?6, ?7, ?7, ?8, ?9, 'Guji G1')",
             Json::array({row.id, row.start_time, row.charge_weight, row.drop_weight,
                          row.name.empty() ? Json() : Json(row.name), row.roasting_time, row.created_at,
                          points.dump(), controls.dump()}));
        // Each event stores the curve's own BT at its time.
        const auto event = [&](const char *type, double time) {
            exec("INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) VALUES (?1, ?2, ?3, ?4, 230, 1)",
                 Json::array({row.id, type, time, bt_at(time, row.rise)}));
        };
        event("charge", 2);
        if (row.with_tp)
            event("tp", 60);
        event("fc_start", 400);
        event("drop", row.points - 1);
        // Phase boundaries are fixed and do not follow points or rise.
        exec("INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage) VALUES "
             "(?1, 'drying', 2, 240, 238, 40), (?1, 'maillard', 240, 400, 160, 27), (?1, 'development', 400, 597, 197, 33)",
             Json::array({row.id}));
    }

    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    std::unique_ptr<Shell> shell;
};

}  // namespace quelvane::ui::test
