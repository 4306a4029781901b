// Does a replay keep its pace at speed 128 on the real clock? A log is played from start to end;
// counters give the expected and the actual duration, the drift in percent, and the worst lateness
// of a single sample against its schedule.
#include "replay/replay_run.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

using quelvane::ArtisanCurvePoint;
using Clock = std::chrono::steady_clock;

class TimingPublisher final : public quelvane::EventPublisher
{
public:
    void publish(std::string name, quelvane::Json payload) override
    {
        const auto now = Clock::now();
        std::lock_guard lock(m_mutex);
        if (name == "roasting:data")
            m_samples.emplace_back(payload["timestamp"].get<double>(), now);
        else if (name == "roasting:status")
            m_done = true;
        m_changed.notify_all();
    }

    void wait_done()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done; });
    }

    std::vector<std::pair<double, Clock::time_point>> samples()
    {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<double, Clock::time_point>> m_samples;
    bool m_done = false;
};

void BM_ReplayPace(benchmark::State &state)
{
    const double speed = 128;
    const double rate_hz = static_cast<double>(state.range(0));
    const double seconds = static_cast<double>(state.range(1));
    std::vector<ArtisanCurvePoint> points;
    for (double t = 0; t < seconds; t += 1 / rate_hz)
        points.push_back({t, 100 + t / 10, 200 + t / 20, {{"burner_set", 50}}});
    const double expected = points.back().timestamp / speed;

    double actual = 0;
    double worst_lateness = 0;
    for (auto _ : state) {
        TimingPublisher publisher;
        const auto start = Clock::now();
        auto handle = quelvane::ReplayRun::start(points, {}, speed, publisher,
                                                 std::make_shared<quelvane::SteadyReplayClock>());
        publisher.wait_done();
        actual = std::chrono::duration<double>(Clock::now() - start).count();
        const auto samples = publisher.samples();
        const auto first = samples.front().second;
        for (const auto &[timestamp, at] : samples) {
            const double scheduled = timestamp / speed;
            worst_lateness = std::max(worst_lateness, std::chrono::duration<double>(at - first).count() - scheduled);
        }
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["expected_s"] = expected;
    state.counters["actual_s"] = actual;
    state.counters["drift_pct"] = (actual - expected) / expected * 100;
    state.counters["worst_lateness_ms"] = worst_lateness * 1000;
}
// A 20-minute log at 1 Hz and a 2-minute log at 10 Hz, each played once at speed 128.
BENCHMARK(BM_ReplayPace)->Args({1, 1200})->Args({10, 120})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
