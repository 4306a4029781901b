// Listing the batch history from 10,000 stored batches, each with a 30-minute curve: once with a
// query that leaves the two JSON columns out, once with "s.*" that carries them along.
#include "backend/backend.h"
#include "db/db_connection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

using namespace quelvane;

namespace {

// Bound as ?1 and ?2 of the fill statement, so these two values alone set the table's size.
constexpr int batch_count = 10'000;
constexpr int points_per_curve = 1'800;

// Shared by both queries, so they differ only in their select lists; soft-deleted rows are left
// out and the newest come first.
const char *joins = " FROM roast_sessions s LEFT JOIN beans b ON s.bean_id = b.id"
                    " LEFT JOIN roast_profiles p ON s.profile_id = p.id LEFT JOIN roasters r ON s.roaster_id = r.id"
                    " WHERE s.deleted_at IS NULL ORDER BY s.created_at DESC";

// Starts with a comma because it follows a column list; the name stored on the session wins, and
// the joined table's name is used only when that is NULL.
const std::string names = ", COALESCE(s.bean_name, b.name) AS bean_name, COALESCE(s.profile_name, p.name) AS "
                          "profile_name, COALESCE(s.roaster_name, r.name) AS roaster_name, r.model AS roaster_model";

// `s.*` carries every session column, data_points_json and control_events_json included.
const std::string list_all = "SELECT s.*" + names + joins;

// The same session columns spelled out with the two JSON columns omitted.
const std::string list_without_json =
    "SELECT s.id, s.bean_id, s.profile_id, s.roaster_id, s.start_time, s.end_time, s.charge_temp, s.charge_weight, "
    "s.drop_temp, s.drop_weight, s.weight_loss, s.weight_loss_amount, s.development_ratio, s.development_time, "
    "s.first_crack_time, s.first_crack_temp, s.second_crack_time, s.roast_level, s.notes, s.rating, "
    "s.ambient_temp, s.ambient_humidity, s.name, s.operator, s.roasting_time, s.dry_end_time, s.dry_end_temp, "
    "s.created_at, s.updated_at, s.deleted_at, s.synced_at, s.pending_sync, s.product_id, s.product_name"
    + names + joins;

/// One database of 10,000 batches for the whole run, built on first use and removed at exit.
class History
{
public:
    // A function-local static: built on the first call and destroyed at program exit, so both
    // benchmarks share one filled database. If the constructor throws, the static stays unbuilt
    // and a later call tries again.
    static History &get()
    {
        static History history;
        return history;
    }

    const CommandRegistry &commands() const { return m_backend.commands(); }

private:
    History()
    {
        // mkdtemp rewrites the trailing XXXXXX inside the string's own buffer, so afterwards
        // `pattern` holds the created directory's real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "quelvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
        if (auto ready = m_backend.set_up(m_dir); !ready.ok())
            throw std::runtime_error(ready.error().display());
        // Runs only after set_up has succeeded, since it writes through the back end's commands.
        fill();
    }

    ~History() { std::filesystem::remove_all(m_dir); }

    // `n` counts i from 0 to ?1 − 1; `point` builds ?2 point arrays; `curve` joins them once into
    // one JSON text; the cross join `FROM n, curve` then gives each of the 10,000 rows that same
    // curve. For i = 42 the id is 'session-00042'.
    void fill()
    {
        // A SQL recursive query writes the rows in one statement, far faster than 10,000 calls.
        const std::string sql = R"(
            WITH RECURSIVE
              n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1),
              point(j, text) AS (SELECT 0, '[-5.0,90.0,230.0,null,70,40,60,null]'
                                 UNION ALL SELECT j + 1, printf('[%.1f,%.1f,%.1f,%.2f,70,40,60,null]', j - 4.0,
                                                                90 + j * 0.06, 230 - j * 0.01, 9.8 - j * 0.003)
                                 FROM point WHERE j + 1 < ?2),
              curve(text) AS (SELECT '[' || group_concat(text, ',') || ']' FROM point)
            INSERT INTO roast_sessions (id, bean_id, roaster_id, start_time, end_time, charge_temp, charge_weight,
                                        drop_temp, name, created_at, updated_at, data_points_json, control_events_json)
            SELECT printf('session-%05d', i), '', '', printf('2024-03-01T10:%02d:00Z', i % 60), NULL, 200, 1000,
                   212.5, printf('Batch %d', i), printf('2024-%02d-01T10:00:00Z', 1 + i % 12),
                   printf('2024-%02d-01T10:00:00Z', 1 + i % 12), curve.text, '[[0.0,3,70],[120.0,2,45]]'
            FROM n, curve)";
        // `.get()` waits for the insert to finish; a failure throws, so no benchmark runs against
        // a half-filled table.
        const auto outcome =
            m_backend.commands().call("db_execute", {{"request", {{"sql", sql}, {"params", {batch_count, points_per_curve}}}}}).get();
        if (!outcome.ok())
            throw std::runtime_error(outcome.error().text);
    }

    std::filesystem::path m_dir;
    Backend m_backend;
};

// Runs the given query each iteration; `rows` keeps the size of the last result, and an error
// skips the benchmark and leaves the loop at once.
void list(benchmark::State &state, const std::string &sql)
{
    const auto &commands = History::get().commands();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto outcome = commands.call("db_query", {{"request", {{"sql", sql}, {"params", Json::array()}}}}).get();
        if (!outcome.ok()) {
            state.SkipWithError(outcome.error().text.c_str());
            return;
        }
        rows = outcome.value().size();
        benchmark::DoNotOptimize(outcome);
    }
    // Set after the loop from the last result; an errored run returns before reaching it.
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_ListBatchesWithoutJsonColumns(benchmark::State &state)
{
    list(state, list_without_json);
}
// Real time, because the query runs on another thread while this one only waits on the future.
BENCHMARK(BM_ListBatchesWithoutJsonColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListBatchesWithAllColumns(benchmark::State &state)
{
    list(state, list_all);
}
// Fixed at three iterations, each one pulling all 10,000 curves of 1,800 points across with the
// rows.
BENCHMARK(BM_ListBatchesWithAllColumns)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
