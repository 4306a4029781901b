// Sustained acquisition against the roaster simulator on loopback, in its own process: samples per
// second at a 50 ms poll interval, the spread of the intervals between samples, and the CPU time
// this process spends per sample. S7 reads a map of two data blocks; Modbus a map of 200
// registers in two groups (input and holding registers, 100 each).
#include "lib/event_bus.h"
#include "serial/acquisition.h"
#include "serial/register_map.h"
#include "serial/serial_manager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawn so the simulator inherits this process's environment.
extern char **environ;

namespace {

using namespace quelvane;
using Clock = std::chrono::steady_clock;

constexpr auto run_time = std::chrono::seconds(6);
// Over the 6 s run this poll interval allows at most about 120 samples, a bound to read the
// counters against.
constexpr std::uint64_t poll_interval_ms = 50;

/// quelvane-sim in a child process, on free ports; stopped with SIGTERM and waited for.
class SimulatorProcess
{
public:
    // Starts the simulator with port 0 for both protocols and reads its stdout until both chosen
    // ports are known. The text after the last ":" of a line is the port: a line containing
    // "Modbus" sets the Modbus port, and any other line sets the S7 port. If the pipe or the spawn
    // fails, the ports stay 0, which run_polling reports as a simulator that did not start.
    SimulatorProcess()
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // Only the parent keeps the read end.
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        const char *argv[] = {QUELVANE_SIM_PATH, "--modbus", "0", "--s7", "0", "--auto", "--speed", "10", nullptr};
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE *lines = ::fdopen(out[0], "r");
        char line[256];
        while ((m_modbus == 0 || m_s7 == 0) && lines && std::fgets(line, sizeof line, lines)) {
            const std::string text(line);
            const auto colon = text.rfind(':');
            const auto port = static_cast<std::uint16_t>(std::stoi(text.substr(colon + 1)));
            (text.find("Modbus") != std::string::npos ? m_modbus : m_s7) = port;
        }
        if (lines)
            std::fclose(lines);
    }
    // SIGTERM, then waitpid, so the child neither outlives the run nor stays a zombie.
    ~SimulatorProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::uint16_t modbus_port() const { return m_modbus; }
    std::uint16_t s7_port() const { return m_s7; }

private:
    pid_t m_pid = -1;
    std::uint16_t m_modbus = 0;
    std::uint16_t m_s7 = 0;
};

/// Notes when each sample arrives.
class SampleClock final : public EventPublisher
{
public:
    // Counts only "roasting:data" events. The mutex is there because publish and arrivals may run
    // on different threads.
    void publish(std::string name, Json) override
    {
        if (name != "roasting:data")
            return;
        std::lock_guard lock(m_mutex);
        m_arrivals.push_back(Clock::now());
    }
    // Returns a copy, so the caller reads it without holding the lock.
    std::vector<Clock::time_point> arrivals()
    {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }

private:
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_arrivals;
};

double cpu_seconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User plus system time of the whole process, all threads included, in seconds.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes the element at floor(p·n), clamped to the last one. For n = 10, p = 0.5 picks the sixth
// smallest and p = 0.99 picks index 9, the largest. An empty input gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

std::string read_file(const char *path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds four i16 sensors with scale 10, named g0_0, g0_99, g1_0 and g1_99. Addresses 0 and 99 sit
// at the two ends of each group's 100 registers. Group 0 reads input registers (function code 4)
// and group 1 reads holding registers (code 3).
std::string modbus_map_200()
{
    std::string sensors;
    for (int group = 0; group < 2; ++group)
        for (int address : {0, 99}) {
            if (!sensors.empty())
                sensors += ",";
            sensors += "\"g" + std::to_string(group) + "_" + std::to_string(address) + "\": {\"enabled\": true, \"address\": "
                       + std::to_string(address) + ", \"dataType\": \"i16\", \"scale\": 10, \"functionCode\": "
                       + (group == 0 ? "4" : "3") + "}";
        }
    return R"({"protocol": "modbus", "sensors": {)" + sensors + "}}";
}

void run_polling(benchmark::State &state, const std::string &protocol, const std::string &map_text)
{
    SimulatorProcess simulator;
    const std::uint16_t port = protocol == "s7" ? simulator.s7_port() : simulator.modbus_port();
    // Port 0 means the simulator never printed that protocol's port.
    if (port == 0) {
        state.SkipWithError("quelvane-sim did not start");
        return;
    }
    auto map = parse_register_map(map_text);
    if (!map.ok()) {
        state.SkipWithError(map.error().c_str());
        return;
    }
    for (auto _ : state) {
        // A fresh clock and manager for each iteration, so arrivals never carry over between runs.
        SampleClock samples;
        SerialManager manager(samples);
        // Taken before connect_tcp, so connecting counts toward the CPU per sample.
        const double cpu_before = cpu_seconds();
        const auto started = Clock::now();
        auto connected = manager.connect_tcp("127.0.0.1", protocol, map.value(), port, poll_interval_ms);
        if (!connected.ok()) {
            state.SkipWithError(connected.error().display().c_str());
            return;
        }
        std::this_thread::sleep_for(run_time);
        (void)manager.disconnect();
        // Elapsed covers the connect and the disconnect as well as the sleep. For example, 120
        // arrivals over 6.05 s give about 19.8 samples per second.
        const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
        const double cpu = cpu_seconds() - cpu_before;

        const auto arrivals = samples.arrivals();
        std::vector<double> intervals;
        // n arrivals give n − 1 intervals.
        for (std::size_t i = 1; i < arrivals.size(); ++i)
            intervals.push_back(std::chrono::duration<double, std::milli>(arrivals[i] - arrivals[i - 1]).count());
        const double median = percentile(intervals, 0.5);
        std::vector<double> jitter;
        for (const double interval : intervals)
            jitter.push_back(std::abs(interval - median));
        state.counters["samples_per_s"] = static_cast<double>(arrivals.size()) / elapsed;
        state.counters["interval_p50_ms"] = median;
        state.counters["interval_p99_ms"] = percentile(intervals, 0.99);
        state.counters["jitter_p50_ms"] = percentile(jitter, 0.5);
        state.counters["jitter_p99_ms"] = percentile(jitter, 0.99);
        // With 0.12 s of CPU over 120 samples, this is 1000 µs. No arrivals gives 0 rather than a
        // division by zero.
        state.counters["cpu_us_per_sample"] = arrivals.empty() ? 0 : cpu / static_cast<double>(arrivals.size()) * 1e6;
    }
}

void BM_S7TwoBlocksAt50ms(benchmark::State &state)
{
    run_polling(state, "s7", read_file(QUELVANE_SIM_MAPS "/s7_register_map.json"));
}

void BM_Modbus200RegistersAt50ms(benchmark::State &state)
{
    run_polling(state, "modbus", modbus_map_200());
}

}  // namespace

// A single iteration each, since one run already takes over 6 s of wall-clock time, which
// UseRealTime reports in seconds.
BENCHMARK(BM_S7TwoBlocksAt50ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_Modbus200RegistersAt50ms)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
