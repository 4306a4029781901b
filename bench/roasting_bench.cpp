// The roasting core under load. Per sample: the intake (filters, timeline, control changes, charge
// check, detector) and the readouts redrawn after it (RoR gauges, live phase bar, development
// readout), with thousands of points already recorded; the cost must not grow with the roast. And the
// headless analysis of a two-hour log sampled at 10 Hz.
#include "roast_analysis.h"

#include "logs/artisan_import.h"
#include "roasting/gauge_readout.h"
#include "roasting/live_phases.h"
#include "roasting/sample_intake.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <sstream>

namespace {

using namespace quelvane;

// Time moves only through step, so each sample handed to the intake can be paired with a clock
// exactly one second later than the one before, however long the real work took.
class StepClock final : public MonotonicClock
{
public:
    time_point now() const override { return m_now; }
    void step(std::chrono::milliseconds by) { m_now += by; }

private:
    // Starts at the clock's zero point, so after n steps of one second it reads n seconds.
    time_point m_now{};
};

// A roast-like BT: a charge fall to a turning point, then a slowing rise.
double bean_temperature(double t)
{
    // Before 90 s the BT falls from 200 toward 90: at t = 15 it is 200 - 110 * 0.632, about 130.5,
    // and at t = 90 about 90.3.
    if (t < 90)
        return 200 - 110 * (1 - std::exp(-t / 15));
    // From the turning point the BT climbs toward 210 with a 600 s time constant: at t = 690 it is
    // 90 + 120 * 0.632, about 165.9.
    return 90 + 120 * (1 - std::exp(-(t - 90) / 600));
}

RoastDataEvent sample_at(double t)
{
    RoastDataEvent sample;
    sample.session_id = "live";
    sample.timestamp = t;
    // A ±0.2 ripple keeps successive readings from lying on a smooth curve.
    sample.bt = bean_temperature(t) + 0.2 * std::sin(t);
    sample.et = 220 + 10 * std::sin(t / 100);
    sample.ror = 8;
    // The cast is taken before % and *, so power steps 60, 65, 70 every two minutes (t = 0, 120,
    // 240) and returns to 60 at t = 360.
    sample.power = 60 + static_cast<int>(t / 120) % 3 * 5;
    sample.drum_speed = 55;
    sample.pressure = 40;
    // The burner setpoint in the data block carries the same value as power; air is held at 35.
    DbBlock block;
    block.set("burner_set", *sample.power);
    block.set("air_set", 35);
    sample.db_blocks = std::vector<DbBlock>{block};
    return sample;
}

void BM_SampleWithReadouts(benchmark::State &bench)
{
    StepClock clock;
    RoastState state;
    SampleIntake intake(state, clock);
    const RoastingSettings settings;
    (void)state.start_roasting("bench");
    // Samples fed before timing starts: 3600 is one hour at 1 Hz, 36000 ten hours.
    const auto recorded = static_cast<int>(bench.range(0));
    double t = 0;
    for (int i = 0; i < recorded; ++i, t += 1) {
        intake.receive(sample_at(t));
        clock.step(std::chrono::milliseconds(1000));
    }
    // Each timed iteration feeds one more sample and then computes all three readouts, so the
    // figure covers intake plus redraw at the given roast length.
    for (auto _ : bench) {
        intake.receive(sample_at(t));
        clock.step(std::chrono::milliseconds(1000));
        t += 1;
        const auto gauges = gauge_ror(state, settings);
        const auto bar = live_phase_bar(state.events(), state.elapsed_time());
        const auto development = development_readout(state.events(), state.first_crack_time(), state.elapsed_time());
        benchmark::DoNotOptimize(gauges);
        benchmark::DoNotOptimize(bar);
        benchmark::DoNotOptimize(development);
    }
    // Recorded samples plus one per timed iteration.
    bench.counters["points"] = static_cast<double>(state.points().size());
}
BENCHMARK(BM_SampleWithReadouts)->Arg(3600)->Arg(36000)->Unit(benchmark::kMicrosecond);

// A two-hour roast log at 10 Hz (72,000 samples) in Artisan's literal form.
const std::string &two_hour_log()
{
    // Built once on first use and shared by the analysis and import benchmarks, so generating the
    // text is never timed.
    static const std::string text = [] {
        std::ostringstream timex, et, bt;
        for (int i = 0; i < 72000; ++i) {
            const double t = i / 10.0;
            const char *sep = i == 0 ? "" : ", ";
            timex << sep << t;
            et << sep << 220 + 10 * std::sin(t / 100);
            // The first 60 s hold BT between 199 and 200. After that the roast curve starts from
            // its own zero. Index 600 in timeindex is timex 60.0 s, where that switch happens.
            bt << sep << (t < 60 ? 199 + t / 60 : bean_temperature(t - 60));
        }
        // Single-quoted keys and values, the literal form import_artisan_text is given here.
        return "{'title': 'two hours', 'mode': 'C', 'samplinginterval': 0.1, 'timeindex': [600, 0, 0, 0, 0, 0, 0, 0], "
               "'timex': [" + timex.str() + "], 'temp1': [" + et.str() + "], 'temp2': [" + bt.str() + "]}";
    }();
    return text;
}

void BM_AnalyzeTwoHourLog(benchmark::State &bench)
{
    // The first argument 0 selects replay and any other value selects live. A nonzero second
    // argument asks for the series output.
    const auto mode = bench.range(0) == 0 ? cli::AnalysisMode::replay : cli::AnalysisMode::live;
    const bool series = bench.range(1) != 0;
    const std::string &text = two_hour_log();
    for (auto _ : bench) {
        // The import runs inside the timed loop. BM_ImportTwoHourLog times it alone, so the gap
        // between the two is the analysis.
        auto log = import_artisan_text(text, "two_hours.alog");
        if (!log.ok()) {
            bench.SkipWithError(log.error().display().c_str());
            return;
        }
        benchmark::DoNotOptimize(cli::analyze_roast(log.value(), "two_hours.alog", mode, {}, series));
    }
    bench.SetLabel(std::string(mode == cli::AnalysisMode::replay ? "replay" : "live") + (series ? " --series" : ""));
}
BENCHMARK(BM_AnalyzeTwoHourLog)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_ImportTwoHourLog(benchmark::State &bench)
{
    const std::string &text = two_hour_log();
    for (auto _ : bench)
        benchmark::DoNotOptimize(import_artisan_text(text, "two_hours.alog"));
}
BENCHMARK(BM_ImportTwoHourLog)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
