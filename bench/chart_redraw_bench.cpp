// The roast chart's drawing cost: one full redraw of 23 series of 1,800 points (a 30-minute roast at
// one sample a second), and the interface work one live sample costs before any drawing.
#include "backend/backend.h"
#include "bench_support.h"
#include "roasting/roast_event.h"
#include "services/backend_client.h"
#include "services/local_storage.h"
#include "stores/general_settings_store.h"
#include "stores/replay_store.h"
#include "stores/roasting_store.h"
#include "widgets/qcustomplot_include.h"
#include "widgets/roast_chart.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <fstream>

namespace {

using namespace quelvane;
using namespace quelvane::ui;

constexpr int roast_points = 1800;

DataPoint sample(int t)
{
    DataPoint p;
    p.session_id = "bench";
    p.timestamp = t;
    p.bt = t < 60 ? 200 - t * 0.8 : 152 + (t - 60) * 0.045 + 5 * std::sin(t / 90.0);
    p.et = 230 + 10 * std::sin(t / 200.0);
    p.power = 40 + 10 * ((t / 120) % 4);
    p.drum_speed = 60;
    p.pressure = 20 + (t / 300) * 5;
    DbBlock block;
    block.set("air_set", 200 + (t / 240) * 3);
    block.set("burner_set", 50 + (t / 180) * 2);
    block.set("damper_set", 30 + (t / 200));
    p.db_blocks = std::vector<DbBlock>{block};
    return p;
}

/// A chart with every series filled, the overlay curves too, laid out at a typical window size.
struct FullChart
{
    RoastChart chart;
    RoastState state;
    RoastingSettings settings;

    FullChart()
    {
        chart.resize(1280, 720);
        chart.show();
        (void)state.start_roasting("bench");
        for (int t = 0; t < roast_points; ++t)
            state.add_data_point(sample(t), t);
        state.add_event(make_event(EventType::charge, 0, 200, 230, false));
        state.add_event(make_event(EventType::tp, 60, 152, 230, true));
        state.add_event(make_event(EventType::fc_start, 1300, 198, 235, true));
        chart.sync(state, settings);
        chart.syncEvents(state);
        for (int s = static_cast<int>(ChartSeries::ref_bt); s < chart_series_count; ++s) {
            auto *graph = chart.graph(static_cast<ChartSeries>(s));
            const bool rate = graph->valueAxis() == chart.plot().yAxis2;
            for (int t = 0; t < roast_points; ++t)
                graph->addData(t, rate ? 10 + 5 * std::sin(t / 100.0 + s) : 150 + 60 * std::sin(t / 500.0 + s));
        }
        chart.setTimeRange(0, 1860);
        QCoreApplication::processEvents();
    }
};

void BM_FullRedraw(benchmark::State &bench)
{
    FullChart full;
    ChartLook look;
    look.settings.appearance.colorGradients = bench.range(0) != 0;
    full.chart.setLook(look);
    for (auto _ : bench)
        full.chart.plot().replot(QCustomPlot::rpImmediateRefresh);
    bench.counters["series"] = chart_series_count;
    bench.counters["points"] = roast_points;
}
BENCHMARK(BM_FullRedraw)->ArgName("gradients")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

/// What one live sample costs the interface: the append to every series, without drawing (the
/// redraw is coalesced and measured above).
void BM_SampleAppend(benchmark::State &bench)
{
    FullChart full;
    int t = roast_points;
    for (auto _ : bench) {
        full.state.add_data_point(sample(t), t);
        ++t;
        full.chart.sync(full.state, full.settings);
    }
}
BENCHMARK(BM_SampleAppend)->Unit(benchmark::kMicrosecond);

/// A replay at speed 128 hands the chart a burst of samples per frame: the samples of one frame
/// appended, then the one redraw they share. A frame that takes longer than its share of the replay
/// would leave a growing backlog.
void BM_ReplayFrame128(benchmark::State &bench)
{
    FullChart full;
    full.state.clear_data_points();
    full.chart.sync(full.state, full.settings);
    // 128 × one sample a second over a 33 ms frame: about 4 samples per frame.
    constexpr int per_frame = 5;
    int t = 0;
    for (auto _ : bench) {
        for (int i = 0; i < per_frame; ++i, ++t)
            full.state.add_data_point(sample(t % roast_points + (t / roast_points) * roast_points), t);
        full.chart.sync(full.state, full.settings);
        full.chart.plot().replot(QCustomPlot::rpImmediateRefresh);
        if (t >= roast_points) {
            bench.PauseTiming();
            full.state.clear_data_points();
            t = 0;
            bench.ResumeTiming();
        }
    }
    bench.counters["frame_budget_ms"] = quelvane::ui::RoastChart::frame_ms;
}
BENCHMARK(BM_ReplayFrame128)->Unit(benchmark::kMillisecond);

/// The whole road of a live sample through the interface, drawing aside: the roasting store's
/// intake (filters, timeline, detector) and the chart's append, as the roasting screen wires them.
void BM_SampleThroughStoreAndChart(benchmark::State &bench)
{
    bench::ScratchDir dir;
    LocalStorage storage(QString::fromStdString(dir.path.string()));
    GeneralSettingsStore general(storage);
    RoastingStore roasting(general, storage, nullptr);
    RoastChart chart;
    chart.resize(1280, 720);
    QObject::connect(&roasting, &RoastingStore::pointsChanged, &chart,
                     [&] { chart.sync(roasting.state(), roasting.roasting_settings()); });
    roasting.startRoasting();
    int t = 0;
    for (auto _ : bench) {
        RoastDataEvent event;
        event.session_id = "live";
        event.timestamp = 1000 + t;
        const auto point = sample(t % roast_points);
        event.bt = point.bt;
        event.et = point.et;
        event.power = point.power;
        event.db_blocks = point.db_blocks;
        roasting.receive(event);
        if (++t % roast_points == 0) {
            bench.PauseTiming();
            roasting.startRoasting();
            bench.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SampleThroughStoreAndChart)->Unit(benchmark::kMicrosecond);

/// A real replay at speed 128 of a 30-minute log (one point a second) into the roasting store and
/// the chart with its coalesced redraws: the backlog is how many published samples the interface
/// had not yet recorded, sampled every 5 ms; it must stay small and not grow towards the end.
void BM_ReplayBacklogAtSpeed128(benchmark::State &bench)
{
    bench::ScratchDir dir;
    const auto log = dir.path / "roast.alog";
    {
        std::ofstream out(log);
        out << "{'mode': 'C', 'timex': [";
        for (int t = 0; t < roast_points; ++t)
            out << (t ? ", " : "") << t;
        out << "], 'temp1': [";
        for (int t = 0; t < roast_points; ++t)
            out << (t ? ", " : "") << sample(t).et;
        out << "], 'temp2': [";
        for (int t = 0; t < roast_points; ++t)
            out << (t ? ", " : "") << sample(t).bt;
        out << "], 'timeindex': [0, 0, 0, 0, 0, 0, 0, 0]}";
    }
    Backend backend;
    if (!backend.set_up(dir.path / "data").ok())
        throw std::runtime_error("back end set-up failed");
    BackendClient client(backend.commands(), backend.events());
    std::atomic<int> published{0};
    auto counter = backend.events().subscribe([&](const Event &event) {
        if (event.name == "roasting:data")
            published.fetch_add(1);
    });

    LocalStorage storage(QString::fromStdString(dir.path.string()));
    GeneralSettingsStore general(storage);
    RoastingStore roasting(general, storage, &client);
    ReplayStore replay(&client, roasting);
    RoastChart chart;
    chart.resize(1280, 720);
    chart.show();
    QObject::connect(&roasting, &RoastingStore::pointsChanged, &chart,
                     [&] { chart.sync(roasting.state(), roasting.roasting_settings()); });

    for (auto _ : bench) {
        published = 0;
        replay.setSpeed(128);
        QCoro::waitFor(replay.start(QString::fromStdString(log.string())));
        int max_backlog = 0;
        int late_backlog = 0;
        QElapsedTimer clock;
        clock.start();
        while (replay.phase() == ReplayStore::Phase::playing && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const int backlog = published.load() - static_cast<int>(roasting.state().points().size());
            max_backlog = std::max(max_backlog, backlog);
            if (published.load() > roast_points * 9 / 10)
                late_backlog = std::max(late_backlog, backlog);
        }
        bench.counters["max_backlog"] = max_backlog;
        bench.counters["backlog_last_tenth"] = late_backlog;
        bench.counters["recorded"] = static_cast<double>(roasting.state().points().size());
        bench.counters["redraws"] = chart.redrawCount();
        bench.counters["seconds"] = static_cast<double>(clock.elapsed()) / 1000;
        replay.stop();
    }
}
BENCHMARK(BM_ReplayBacklogAtSpeed128)->Iterations(1)->Unit(benchmark::kSecond);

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
