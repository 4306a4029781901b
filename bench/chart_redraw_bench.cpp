// The roast chart's drawing cost: one full redraw of 23 series of 1,800 points (a 30-minute roast at
// one sample a second), and the interface work one live sample costs before any drawing.
#include "roasting/qcustomplot_include.h"
#include "roasting/roast_chart.h"
#include "roasting/roast_event.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cmath>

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
        state.start_roasting("bench");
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
