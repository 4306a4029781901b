// Write latency of profile playback: from the scheduler's tick to the value arriving in the
// simulated PLC's memory over loopback (Modbus TCP and S7), and how long the tick itself takes. The
// tick hands its write over and returns; a tick that waited for the PLC would take as long as the
// write.
#include "simulator.h"

#include "backend/backend.h"
#include "roasting/registry_device_writer.h"
#include "roasting/setpoint_scheduler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace quelvane;

namespace {

using Clock = std::chrono::steady_clock;

std::string read_text(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void BM_PlaybackWriteLatency(benchmark::State &state, const std::string &protocol)
{
    sim::SimulatorOptions options;
    (protocol == "modbus" ? options.modbus_port : options.s7_port) = 0;
    options.run_clock = false;
    sim::Simulator simulator(options);
    std::atomic<std::int64_t> arrived_ns{0};
    simulator.memory().set_write_observer([&](const sim::WriteRecord &) {
        arrived_ns.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    });
    if (!simulator.start().empty()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const auto data_dir = std::filesystem::temp_directory_path() / ("quelvane-playback-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data_dir);
    {
        Backend backend;
        if (!backend.set_up(data_dir).ok()) {
            state.SkipWithError("back end set-up failed");
            return;
        }
        const std::string maps_dir = QUELVANE_SIM_MAPS;
        const Json connect{{"request",
                            {{"portName", ""},
                             {"baudRate", 0},
                             {"protocol", protocol},
                             {"ipAddress", "127.0.0.1"},
                             {"port", protocol == "modbus" ? simulator.modbus_port() : simulator.s7_port()},
                             {"pollIntervalMs", 1000},
                             {"registerMap", read_text(maps_dir + "/" + protocol + "_register_map.json")}}}};
        if (!backend.commands().call("serial_connect", connect).get().ok()) {
            state.SkipWithError("connect failed");
            return;
        }
        const auto maps = RoasterCommandMaps::from_columns(
            nullptr, read_text(maps_dir + "/" + protocol + "_control_command_map.json"), nullptr);
        RegistryDeviceWriter writer(backend.commands());
        SetpointScheduler scheduler(writer, nullptr, nullptr);
        // A ramp steep enough that every send writes a new value.
        scheduler.load(SetpointSchedule::parse(
            Json{{"burner_set", {{{"time", 0}, {"value", 0}}, {{"time", 2500}, {"value", 100}}}}}));

        std::vector<double> latency_us, tick_us;
        double t = 0;
        for (auto _ : state) {
            t += 5;  // 0.2 % further up the ramp: every send writes
            arrived_ns.store(0, std::memory_order_release);
            const auto start = Clock::now();
            scheduler.tick(PlaybackContext{.elapsed = t, .recording = true, .maps = &maps});
            const auto ticked = Clock::now();
            std::int64_t arrived = 0;
            while ((arrived = arrived_ns.load(std::memory_order_acquire)) == 0 && Clock::now() - start < std::chrono::seconds(2))
                std::this_thread::yield();
            if (arrived == 0) {
                state.SkipWithError("a write did not reach the simulator");
                break;
            }
            writer.wait_for_outcome(std::chrono::seconds(2));
            writer.deliver();
            latency_us.push_back(static_cast<double>(arrived - start.time_since_epoch().count()) / 1000.0);
            tick_us.push_back(std::chrono::duration<double, std::micro>(ticked - start).count());
        }
        state.counters["latency_p50_us"] = percentile(latency_us, 0.50);
        state.counters["latency_p99_us"] = percentile(latency_us, 0.99);
        state.counters["tick_p99_us"] = percentile(tick_us, 0.99);
        state.counters["tick_max_us"] = percentile(tick_us, 1.0);
        (void)backend.commands().call("serial_disconnect", Json::object()).get();
    }
    simulator.stop();
    std::filesystem::remove_all(data_dir);
}

// The same ticks against a controller that accepts the connection but never answers: every write
// waits out its time-out on a worker, and each tick must still return at once. `writes_pending` is
// how many writes were still unanswered after the last tick (all of them, when no tick waited).
void BM_PlaybackTickWithSilentPlc(benchmark::State &state)
{
    sim::SimulatorOptions options;
    options.modbus_port = 0;
    options.run_clock = false;
    sim::Simulator simulator(options);
    if (!simulator.start().empty()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    const auto data_dir =
        std::filesystem::temp_directory_path() / ("quelvane-playback-silent-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data_dir);
    {
        Backend backend;
        if (!backend.set_up(data_dir).ok()) {
            state.SkipWithError("back end set-up failed");
            return;
        }
        const std::string maps_dir = QUELVANE_SIM_MAPS;
        const auto maps =
            RoasterCommandMaps::from_columns(nullptr, read_text(maps_dir + "/modbus_control_command_map.json"), nullptr);
        RegistryDeviceWriter writer(backend.commands());
        SetpointScheduler scheduler(writer, nullptr, nullptr);
        scheduler.load(SetpointSchedule::parse(
            Json{{"burner_set", {{{"time", 0}, {"value", 0}}, {{"time", 2500}, {"value", 100}}}}}));
        simulator.faults().set(sim::Fault::Silent);

        std::vector<double> tick_us;
        double t = 0;
        for (auto _ : state) {
            t += 5;
            const auto start = Clock::now();
            scheduler.tick(PlaybackContext{.elapsed = t, .recording = true, .maps = &maps});
            tick_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        state.counters["tick_p50_us"] = percentile(tick_us, 0.50);
        state.counters["tick_max_us"] = percentile(tick_us, 1.0);
        state.counters["writes_pending"] = static_cast<double>(writer.pending());
        simulator.faults().set(sim::Fault::None);
        // The writer's destructor waits for the writes to time out.
    }
    simulator.stop();
    std::filesystem::remove_all(data_dir);
}

BENCHMARK(BM_PlaybackTickWithSilentPlc)->Iterations(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_CAPTURE(BM_PlaybackWriteLatency, modbus, std::string("modbus"))->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PlaybackWriteLatency, s7, std::string("s7"))->Iterations(500)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
