// Importing an Artisan log, side by side with Python's ast.literal_eval (how Artisan itself reads a
// log) on the same file: a 20-minute log at 1 Hz with four extra devices, and a two-hour log at 10 Hz.
// Counters: MB/s of file text, Python's time per read and the ratio python / ours.
#include "lib/json.h"
#include "logs/artisan_import.h"
#include "logs/python_literal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

namespace {

using quelvane::Json;

double rounded(double value)
{
    return std::round(value * 100) / 100;
}

// A log in the form Artisan writes: the repr of a dict on one line, preheat before CHARGE and a
// cooling tail after DROP, `devices` extra devices (two channels each) on their own time axes.
std::string artisan_log(double seconds, double rate_hz, int devices)
{
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0, 0.3);
    const auto count = static_cast<std::size_t>(seconds * rate_hz);
    Json timex = Json::array(), temp1 = Json::array(), temp2 = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        const double minutes = t / 60;
        timex.push_back(rounded(t));
        temp1.push_back(rounded(180 + 60 * std::tanh(minutes / 6) + noise(random)));
        temp2.push_back(rounded(minutes < 1 ? 200 - 100 * minutes : 100 + 12 * (minutes - 1) + noise(random)));
    }
    Json extratimex = Json::array(), extratemp1 = Json::array(), extratemp2 = Json::array();
    Json extraname1 = Json::array(), extraname2 = Json::array();
    const char *names1[] = {"{3} %", "Airflow %"};
    const char *names2[] = {"드럼 RPM", "Pressure Pa"};
    for (int d = 0; d < devices / 2; ++d) {
        Json times = Json::array(), a = Json::array(), b = Json::array();
        for (std::size_t i = 0; i < count; ++i) {
            times.push_back(timex[i]);
            a.push_back(rounded(40 + 20 * std::sin(static_cast<double>(i) / 300)));
            b.push_back(rounded(60 + noise(random)));
        }
        extratimex.push_back(std::move(times));
        extratemp1.push_back(std::move(a));
        extratemp2.push_back(std::move(b));
        extraname1.push_back(names1[d % 2]);
        extraname2.push_back(names2[d % 2]);
    }
    Json events = Json::array(), types = Json::array(), values = Json::array();
    for (std::size_t k = 0; k < 40; ++k) {
        events.push_back(k * count / 40);
        types.push_back(k % 4);
        values.push_back(rounded(1 + static_cast<double>(k % 10) / 2));
    }
    const std::size_t charge = count / 20, drop = count * 17 / 20;
    const Json log = {
        {"recording_version", "3"}, {"version", "3.4.0"}, {"mode", "C"}, {"title", "Sweet Maria's Kenya"},
        {"roastertype", "Acme 15"}, {"weight", {15000.0, 12800.0, "g"}}, {"samplinginterval", 1 / rate_hz},
        {"timex", timex}, {"temp1", temp1}, {"temp2", temp2},
        {"timeindex", {charge, count / 4, count * 2 / 3, 0, 0, 0, drop, 0}},
        {"specialevents", events}, {"specialeventstype", types}, {"specialeventsvalue", values},
        {"etypes", {"Air", "Drum", "Damper", "버너", "--"}}, {"extradevices", Json::array()},
        {"extratimex", extratimex}, {"extratemp1", extratemp1}, {"extratemp2", extratemp2},
        {"extraname1", extraname1}, {"extraname2", extraname2},
        {"computed", {{"CHARGE_BT", 200.0}, {"TP_time", 60.0}, {"det", nullptr}, {"ok", true}}},
    };
    return quelvane::json_to_python_repr(log.dump(-1, ' ', false));
}

struct Fixture
{
    std::filesystem::path path;
    std::uintmax_t bytes = 0;
    double python_seconds = 0;  // one ast.literal_eval of the file

    ~Fixture()
    {
        if (!path.empty())
            std::filesystem::remove(path);
    }
};

// The best of three ast.literal_eval runs on the file's text, in seconds (0 when Python is missing).
double python_literal_eval_seconds(const std::filesystem::path &path)
{
    const auto script = std::filesystem::temp_directory_path() / "quelvane-bench-literal-eval.py";
    std::ofstream(script) << "import ast, sys, time\n"
                             "s = open(sys.argv[1], encoding='utf-8').read()\n"
                             "best = float('inf')\n"
                             "for _ in range(3):\n"
                             "    t = time.perf_counter()\n"
                             "    ast.literal_eval(s)\n"
                             "    best = min(best, time.perf_counter() - t)\n"
                             "print(best)\n";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + path.string() + "'";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return 0;
    double seconds = 0;
    if (std::fscanf(pipe, "%lf", &seconds) != 1)
        seconds = 0;
    ::pclose(pipe);
    std::filesystem::remove(script);
    return seconds;
}

Fixture &fixture(int which)
{
    static Fixture fixtures[2];
    Fixture &f = fixtures[which];
    if (f.path.empty()) {
        f.path = std::filesystem::temp_directory_path()
            / (which == 0 ? "quelvane-bench-20min-1hz.alog" : "quelvane-bench-2h-10hz.alog");
        std::ofstream(f.path, std::ios::binary) << (which == 0 ? artisan_log(20 * 60, 1, 4) : artisan_log(2 * 3600, 10, 2));
        f.bytes = std::filesystem::file_size(f.path);
        f.python_seconds = python_literal_eval_seconds(f.path);
    }
    return f;
}

void BM_ImportArtisan(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    std::cerr.setstate(std::ios::failbit);  // the import's "[alog]" diagnostics
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = quelvane::import_artisan_file(f.path);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!result.ok())
            state.SkipWithError(result.error().display().c_str());
        benchmark::DoNotOptimize(result);
    }
    std::cerr.clear();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
    state.counters["python_literal_eval_ms"] = f.python_seconds * 1000;
    state.counters["best_ms"] = best * 1000;
    state.counters["python_over_ours"] = f.python_seconds / best;
}
BENCHMARK(BM_ImportArtisan)->Arg(0)->Arg(1)->ArgName("log")->Unit(benchmark::kMillisecond);

void BM_PythonReprToJson(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    std::ifstream in(f.path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state)
        benchmark::DoNotOptimize(quelvane::python_repr_to_json(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PythonReprToJson)->Arg(0)->Arg(1)->ArgName("log")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
