// What keeping a roast safe costs: the journal write a recording makes once a second, measured at the
// start of a roast and after an hour of it (the cost must not grow with the roast), and the whole save
// of a 30-minute roast through `session_save`. Against a real database file through the command
// registry, as the interface calls them; the database runs SQLite's full synchronous mode in WAL.
#include "backend/backend.h"
#include "bench_support.h"
#include "roasting/journal_writer.h"
#include "roasting/session_requests.h"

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

DataPoint roast_point(int i)
{
    DataPoint point;
    point.timestamp = i;
    point.bt = 200.0 - 110.0 * std::exp(-i / 40.0) + 0.045 * i;
    point.et = 230.0 + 5.0 * std::sin(i / 100.0);
    point.ror = 9.8 - i / 300.0;
    point.power = i < 900 ? 70 : 55;
    point.airflow = 40;
    point.drum_speed = 60;
    return point;
}

/// A recording journaled once a second; after `already` seconds of roast the timed writes begin.
void BM_JournalWrite(benchmark::State &bench)
{
    ScratchDir dir;
    Backend backend;
    if (!backend.set_up(dir.path).ok())
        throw std::runtime_error("set-up failed");
    const auto id = must(backend.commands().call("session_start", {{"request", session_start_request({}, {}, {})}}).get())["sessionId"];
    RoastState state;
    (void)state.start_roasting(id);
    JournalWriter writer;
    MonotonicClock::time_point now{};
    int second = 0;
    auto write_one_second = [&] {
        state.add_data_point(roast_point(second++));
        now += JournalWriter::interval;
        auto batch = writer.next(state, now);
        must(backend.commands().call("session_journal_append", {{"request", batch->request}}).get());
        writer.written(*batch, now);
    };
    while (second < bench.range(0))
        write_one_second();
    for (auto _ : bench)
        write_one_second();
    bench.counters["roast_seconds"] = second;
}
BENCHMARK(BM_JournalWrite)->Arg(0)->Arg(3600)->Unit(benchmark::kMicrosecond)->Iterations(300)->UseRealTime();

/// The whole save of a finished 30-minute roast with its events.
void BM_SaveThirtyMinuteRoast(benchmark::State &bench)
{
    ScratchDir dir;
    Backend backend;
    if (!backend.set_up(dir.path).ok())
        throw std::runtime_error("set-up failed");
    RoastState state;
    for (auto _ : bench) {
        bench.PauseTiming();
        const auto id = must(backend.commands().call("session_start", {{"request", session_start_request({}, {}, {})}}).get())["sessionId"];
        (void)state.start_roasting(id);
        for (int i = 0; i < 1800; ++i)
            state.add_data_point(roast_point(i));
        state.add_event(make_event(EventType::charge, 30, 200, 230, true));
        state.add_event(make_event(EventType::tp, 120, 95, 215, true));
        state.add_event(make_event(EventType::dry_end, 330, 160, 225, true));
        state.add_event(make_event(EventType::fc_start, 560, 196, 235, true));
        state.add_event(make_event(EventType::drop, 700, 208, 238, false));
        for (int i = 0; i < 40; ++i)
            state.add_control_event(make_control_event(i * 45.0, i % 4, 40 + i % 7 * 5));
        SaveDetails details;
        details.drop_weight = 840.0;
        const Json request = session_save_request(state, details);
        bench.ResumeTiming();
        must(backend.commands().call("session_save", {{"request", request}}).get());
    }
}
BENCHMARK(BM_SaveThirtyMinuteRoast)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
