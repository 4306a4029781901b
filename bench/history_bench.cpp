// The batch history at 10,000 stored batches of 1,800-point curves: the list load as the screen issues
// it (through the command seam, rows turned into records), one search keystroke over the list, the
// production summary of what the search matched, and opening one batch (its three reads and the chart).
#include "backend/backend.h"
#include "bench_support.h"
#include "data/batch_curve.h"
#include "data/library_database.h"
#include "data/production_summary.h"
#include "screens/history/batch_chart.h"
#include "screens/history/batch_list_model.h"
#include "services/backend_client.h"
#include "services/translator.h"
#include "stores/batch_store.h"
#include "widgets/qcustomplot_include.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quelvane;
using namespace quelvane::ui;

namespace {

constexpr int batch_count = 10'000;
constexpr int points_per_curve = 1'800;

/// One database for the whole run, filled on first use.
class History
{
public:
    static History &get()
    {
        static History history;
        return history;
    }

    BackendClient &client() { return *m_client; }
    const CommandRegistry &commands() const { return m_backend.commands(); }

private:
    History()
    {
        if (auto ready = m_backend.set_up(m_dir.path); !ready.ok())
            throw std::runtime_error(ready.error().display());
        m_client = std::make_unique<BackendClient>(m_backend.commands(), m_backend.events());
        // One recursive statement writes every row (far faster than 10,000 calls); the names vary
        // so a search has something to tell apart.
        const std::string sql = R"(
            WITH RECURSIVE
              n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?1),
              point(j, text) AS (SELECT 0, '[0.0,200.0,230.0,null,70,40,60,null]'
                                 UNION ALL SELECT j + 1, printf('[%.1f,%.1f,%.1f,%.2f,70,40,60,null]', j + 1.0,
                                                                CASE WHEN j < 60 THEN 200 - j * 1.5 ELSE 110 + (j - 60) * 0.06 END,
                                                                230 - j * 0.01, 9.8 - j * 0.003)
                                 FROM point WHERE j + 1 < ?2),
              curve(text) AS (SELECT '[' || group_concat(text, ',') || ']' FROM point)
            INSERT INTO roast_sessions (id, bean_id, roaster_id, start_time, charge_temp, charge_weight, drop_temp,
                                        drop_weight, name, bean_name, roasting_time, created_at, updated_at,
                                        data_points_json, control_events_json, product_id, product_name)
            SELECT printf('session-%05d', i), '', '', printf('2024-03-01T10:%02d:00Z', i % 60), 200, 1000, 212.5, 860,
                   printf('Batch %d', i), CASE i % 3 WHEN 0 THEN 'Ethiopia Guji' WHEN 1 THEN 'Kenya AA' ELSE 'Colombia' END,
                   600 + i % 300, printf('2024-%02d-01T10:00:00Z', 1 + i % 12), printf('2024-%02d-01T10:00:00Z', 1 + i % 12),
                   curve.text, '[[0.0,3,70],[120.0,2,45]]', 'p-1', 'House'
            FROM n, curve)";
        bench::must(m_backend.commands().call("db_execute", {{"request", {{"sql", sql}, {"params", {batch_count, points_per_curve}}}}}).get());
        bench::must(m_backend.commands().call("db_execute", {{"request", {{"sql",
            "INSERT INTO roast_events (session_id, event_type, time, bt, et) VALUES ('session-00042', 'charge', 0, 200, 230), "
            "('session-00042', 'tp', 60, 110, 229), ('session-00042', 'fc_start', 1200, 182, 218), "
            "('session-00042', 'drop', 1799, 216, 212)"}, {"params", Json::array()}}}}).get());
    }

    bench::ScratchDir m_dir;
    Backend m_backend;
    std::unique_ptr<BackendClient> m_client;
};

/// The list query exactly as the store sends it (the order lets SQLite read the covering index).
std::string list_sql()
{
    return std::string(batch_list_sql) + batch_list_order;
}

void BM_HistoryListLoad(benchmark::State &state)
{
    BatchStore store(&History::get().client());
    for (auto _ : state) {
        QCoro::waitFor(store.loadSessions());
        if (store.sessions().size() != batch_count) {
            state.SkipWithError("wrong row count");
            return;
        }
    }
    // What crosses the command boundary for one load.
    const Json table = bench::must(History::get().commands().call_here(
        "db_query_table", {{"request", {{"sql", list_sql()}, {"params", Json::array()}}}}));
    state.counters["rows"] = static_cast<double>(table["rows"].size());
    state.counters["result_MB"] = static_cast<double>(table.dump().size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_HistoryListLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The back end's share of the load: the list query alone, run on the calling thread.
void BM_HistoryListQuery(benchmark::State &state)
{
    const auto &commands = History::get().commands();
    for (auto _ : state) {
        const Json table = bench::must(
            commands.call_here("db_query_table", {{"request", {{"sql", list_sql()}, {"params", Json::array()}}}}));
        benchmark::DoNotOptimize(table.size());
    }
}
BENCHMARK(BM_HistoryListQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistorySearchKeystroke(benchmark::State &state)
{
    BatchStore store(&History::get().client());
    QCoro::waitFor(store.loadSessions());
    BatchListModel model([](const QString &column) { return column; });
    model.setSessions(store.sessions());
    // Alternate between two texts so every keystroke filters, sorts and pages again.
    const QString texts[] = {QStringLiteral("guji"), QStringLiteral("Batch 12")};
    int turn = 0;
    for (auto _ : state) {
        model.setSearch(texts[turn++ % 2]);
        benchmark::DoNotOptimize(model.matchCount());
    }
    state.counters["matches"] = model.matchCount();
}
BENCHMARK(BM_HistorySearchKeystroke)->Unit(benchmark::kMillisecond);

/// The summary above the list over all 10,000 batches (an empty search matches every one), as the
/// screen computes it once a search settles or the list is read again.
void BM_HistoryProductionSummary(benchmark::State &state)
{
    BatchStore store(&History::get().client());
    QCoro::waitFor(store.loadSessions());
    // The stored rows carry no loss or development figures; most real batches do, and some do not.
    QList<RoastSession> sessions = store.sessions();
    for (qsizetype i = 0; i < sessions.size(); ++i) {
        if (i % 7 == 0)
            continue;
        sessions[i].weightLoss = 12.5 + static_cast<double>(i % 5) * 0.4;
        sessions[i].developmentRatio = 18.0 + static_cast<double>(i % 9);
    }
    BatchListModel model([](const QString &column) { return column; });
    model.setSessions(sessions);
    for (auto _ : state) {
        const ProductionSummary summary = production_summary(model.sessions(), model.matches());
        benchmark::DoNotOptimize(summary.series.data());
    }
    state.counters["batches"] = model.matchCount();
}
BENCHMARK(BM_HistoryProductionSummary)->Unit(benchmark::kMillisecond);

void BM_HistoryDetailOpen(benchmark::State &state)
{
    const LibraryDatabase db(&History::get().client());
    Translator translator;
    BatchChart chart(translator);
    chart.resize(1000, 400);
    ChartLook look;
    for (auto _ : state) {
        const BatchCurve curve = QCoro::waitFor(read_batch_curve(db, QStringLiteral("session-00042")));
        chart.showBatch(curve, look, RoastingSettings{});
        chart.chart().plot().replot(QCustomPlot::rpImmediateRefresh);
        benchmark::DoNotOptimize(curve.points.size());
    }
}
BENCHMARK(BM_HistoryDetailOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
