// Saving a finished 30-minute roast the way the roasting workspace does: look the session up,
// write its curve and control changes, write its events and phases in one batch, then stop it.
// Runs against a real database file through the command registry, as the interface calls it.
#include "backend/backend.h"
#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

using namespace quelvane;
using bench::ScratchDir;
using bench::must;

namespace {

/// 1,800 one-second points of a plausible roast, as the interface writes them.
std::string curve_json()
{
    // Eight fields per point: time, two temperatures, a rate, four further values; t starts at
    // −5.0, so five points come before zero. At t = 0, bt = 200 − 110 = 90.0, then it climbs
    // towards 200 with a slow linear rise.
    Json points = Json::array();
    for (int i = 0; i < 1800; ++i) {
        const double t = i - 5.0;
        const double bt = 200.0 - 110.0 * std::exp(-t / 40.0) + 0.045 * t;
        const double et = 230.0 + 5.0 * std::sin(t / 100.0);
        // Both temperatures are rounded to one decimal (bt × 10, rounded, ÷ 10); the fifth field
        // drops from 70 to 55 at the 900th point.
        points.push_back(Json::array({t, std::round(bt * 10) / 10, std::round(et * 10) / 10, 9.8 - t / 300.0,
                                      i < 900 ? 70 : 55, 40, 60, nullptr}));
    }
    // Built before the timed loop, so the save measures writing the text, not producing it.
    return points.dump();
}

// 40 changes, 45 s apart (the last at 1,755 s); the second field cycles 0 to 3, the third runs 40
// to 70 in steps of 5, since `i % 7 * 5` groups as `(i % 7) * 5`.
std::string control_json()
{
    Json changes = Json::array();
    for (int i = 0; i < 40; ++i)
        changes.push_back(Json::array({i * 45.0, i % 4, 40 + i % 7 * 5}));
    return changes.dump();
}

// Nine event inserts and three phase inserts, twelve statements sent in one batch call; drop, at
// index 7, lands at 7 × 100.5 = 703.5 s, and `auto` alternates 0 and 1.
Json save_batch_statements(const std::string &id)
{
    static const char *events[] = {"charge", "tp", "dry_end", "fc_start", "fc_end", "sc_start", "sc_end", "drop",
                                   "cooling_end"};
    Json statements = Json::array();
    for (int i = 0; i < 9; ++i) {
        statements.push_back({{"sql", "INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
                              {"params", {id, events[i], i * 100.5, 150.0 + i, 220.0 + i, i % 2}}});
    }
    const char *phases[] = {"drying", "maillard", "development"};
    // Three consecutive 240 s phases: 0 to 240, 240 to 480, 480 to 720.
    for (int i = 0; i < 3; ++i) {
        statements.push_back({{"sql", "INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, "
                                      "percentage) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"},
                              {"params", {id, phases[i], i * 240.0, (i + 1) * 240.0, 240.0, 33.3}}});
    }
    return statements;
}

void BM_SaveThirtyMinuteRoast(benchmark::State &state)
{
    ScratchDir dir;
    Backend backend;
    // With no database there is nothing to measure, so the run is reported as an error before the
    // loop.
    if (auto ready = backend.set_up(dir.path); !ready.ok()) {
        state.SkipWithError(ready.error().display().c_str());
        return;
    }
    const auto &commands = backend.commands();
    // The argument is SQLite's synchronous level: 2 (FULL, what the application runs with) makes
    // every commit wait for the disk; 1 (NORMAL) shows what is left without those waits.
    must(commands.call("db_execute", {{"request", {{"sql", "PRAGMA synchronous=" + std::to_string(state.range(0))},
                                                   {"params", Json::array()}}}})
             .get());
    // Any argument other than 2 is labelled NORMAL; only 2 and 1 are registered below.
    state.SetLabel(state.range(0) == 2 ? "synchronous=FULL" : "synchronous=NORMAL");
    const std::string curve = curve_json();
    const std::string controls = control_json();

    for (auto _ : state) {
        // Starting the session is kept out of the timing; each iteration gets a new session, so
        // the save writes to a row it has not written before.
        state.PauseTiming();
        const Json started = must(commands.call("session_start", {{"request",
                                                                   {{"beanId", ""},
                                                                    {"profileId", "p1"},
                                                                    {"roasterId", ""},
                                                                    {"chargeTemp", 200},
                                                                    {"chargeWeight", 1000}}}})
                                      .get());
        // The id comes back from the start reply and is bound into every write that follows.
        const std::string id = started["sessionId"];
        state.ResumeTiming();

        // The lookup's result is not used; only its cost counts, as one step of the save.
        must(commands.call("db_query", {{"request", {{"sql", "SELECT id FROM roast_sessions WHERE id = ?1"},
                                                     {"params", {id}}}}})
                 .get());
        // Curve and control changes go in as bound parameters of one update, several tens of
        // kilobytes of text.
        must(commands.call("db_execute",
                           {{"request", {{"sql", "UPDATE roast_sessions SET data_points_json = ?1, "
                                                 "control_events_json = ?2 WHERE id = ?3"},
                                         {"params", {curve, controls, id}}}}})
                 .get());
        // The batch command takes its statements at the top level, not inside a "request" object.
        must(commands.call("db_execute_batch", {{"statements", save_batch_statements(id)}}).get());
        // roastingTime 720 matches the end of the last phase written above (3 × 240).
        must(commands.call("session_stop", {{"request",
                                             {{"sessionId", id},
                                              {"name", "R5 2024-03-01_10:00"},
                                              {"dropTemp", 212.4},
                                              {"roastingTime", 720},
                                              {"developmentTime", 110},
                                              {"developmentRatio", 15.3},
                                              {"dryEndTime", 240},
                                              {"dryEndTemp", 150},
                                              {"firstCrackTime", 610},
                                              {"firstCrackTemp", 196},
                                              {"chargeTemp", 201}}}})
                 .get());
    }
    // Reported once, after the loop, from the string built before it.
    state.counters["curve_bytes"] = static_cast<double>(curve.size());
}
// FULL runs first, then NORMAL; real time is used because disk waits and work on the back end's
// threads do not show as this thread's CPU time.
BENCHMARK(BM_SaveThirtyMinuteRoast)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
