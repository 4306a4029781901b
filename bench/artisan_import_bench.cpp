// Importing an Artisan log, side by side with Python's ast.literal_eval (how Artisan itself reads a
// log) on the same file: a 21.5-minute log at 1 Hz with four extra devices (about 370 kB, the size of
// a real one), and a two-hour log at 10 Hz. Counters: MB/s of file text, Python's time per read and
// the ratio python / ours. The import reads the literal in one pass; "via JSON" is the codec path
// (Python literal → JSON text → document) it falls back on, for comparison.
//
// ARTISAN_BENCH_LOG_DIR=dir keeps the generated logs there (to time `quelvane-cli call import_artisan`
// on them).
#include "lib/json.h"
#include "lib/log.h"
#include "logs/artisan_import.h"
#include "logs/artisan_json_fields.h"
#include "logs/artisan_literal_reader.h"
#include "logs/artisan_reader.h"
#include "logs/python_literal.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using quelvane::Json;

double rounded(double value)
{
    return std::round(value * 100) / 100;
}

// A reading that came from the PLC as a 32-bit float: it prints with all its digits.
double plc_reading(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

// A log in the form Artisan writes: the repr of a dict on one line, preheat before CHARGE and a
// cooling tail after DROP, `devices` extra devices (two channels each) on their own time axes.
std::string artisan_log(double seconds, double rate_hz, int devices)
{
    std::mt19937 random(42);
    std::normal_distribution<double> noise(0, 0.3);
    std::uniform_real_distribution<double> jitter(0, 0.01);
    const auto count = static_cast<std::size_t>(seconds * rate_hz);
    Json timex = Json::array(), temp1 = Json::array(), temp2 = Json::array();
    for (std::size_t i = 0; i < count; ++i) {
        // Artisan records when each sample was taken, a few milliseconds off the tick, in full.
        const double t = static_cast<double>(i) / rate_hz + jitter(random);
        const double minutes = t / 60;
        timex.push_back(t);
        temp1.push_back(plc_reading(180 + 60 * std::tanh(minutes / 6) + noise(random)));
        temp2.push_back(plc_reading(minutes < 1 ? 200 - 100 * minutes : 100 + 12 * (minutes - 1) + noise(random)));
    }
    Json extratimex = Json::array(), extratemp1 = Json::array(), extratemp2 = Json::array();
    Json extraname1 = Json::array(), extraname2 = Json::array();
    const char *names1[] = {"{3} %", "Airflow %"};
    const char *names2[] = {"드럼 RPM", "Pressure Pa"};
    for (int d = 0; d < devices; ++d) {
        Json times = Json::array(), a = Json::array(), b = Json::array();
        for (std::size_t i = 0; i < count; ++i) {
            times.push_back(timex[i]);
            a.push_back(plc_reading(40 + 20 * std::sin(static_cast<double>(i + 50 * d) / 300)));
            b.push_back(plc_reading(60 + noise(random)));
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
    // Python's repr puts a blank after each comma and colon.
    const std::string literal = quelvane::json_to_python_repr(log.dump(-1, ' ', false));
    std::string text;
    text.reserve(literal.size() * 11 / 10);
    bool in_string = false;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        text.push_back(c);
        if (in_string && c == '\\') {
            text.push_back(literal[++i]);
        } else if (c == '\'') {
            in_string = !in_string;
        } else if (!in_string && (c == ',' || c == ':')) {
            text.push_back(' ');
        }
    }
    return text;
}

struct Fixture
{
    std::filesystem::path path;
    bool keep = false;
    std::uintmax_t bytes = 0;
    double python_seconds = 0;  // one ast.literal_eval of the file

    ~Fixture()
    {
        if (!path.empty() && !keep)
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
        const char *keep_dir = std::getenv("ARTISAN_BENCH_LOG_DIR");
        f.keep = keep_dir != nullptr && *keep_dir != '\0';
        f.path = (f.keep ? std::filesystem::path(keep_dir) : std::filesystem::temp_directory_path())
            / (which == 0 ? "quelvane-bench-20min-1hz.alog" : "quelvane-bench-2h-10hz.alog");
        std::ofstream(f.path, std::ios::binary) << (which == 0 ? artisan_log(21.5 * 60, 1, 4) : artisan_log(2 * 3600, 10, 2));
        f.bytes = std::filesystem::file_size(f.path);
        f.python_seconds = python_literal_eval_seconds(f.path);
    }
    return f;
}

void BM_ImportArtisan(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    quelvane::Log::set_threshold(quelvane::LogLevel::Warn);  // the import's "[alog]" lines
    double best = 1e9;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = quelvane::import_artisan_file(f.path);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!result.ok())
            state.SkipWithError(result.error().display().c_str());
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
    state.counters["python_literal_eval_ms"] = f.python_seconds * 1000;
    state.counters["best_ms"] = best * 1000;
    state.counters["python_over_ours"] = f.python_seconds / best;
}
BENCHMARK(BM_ImportArtisan)->Arg(0)->Arg(1)->ArgName("log")->Unit(benchmark::kMillisecond);

// What `quelvane-cli call import_artisan` does besides starting up: the import, its result as a JSON
// document, and that document as text.
void BM_ImportArtisanAsJsonText(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    quelvane::Log::set_threshold(quelvane::LogLevel::Warn);
    std::size_t out = 0;
    for (auto _ : state) {
        auto result = quelvane::import_artisan_file(f.path);
        const std::string text = Json(result.value()).dump(-1, ' ', false, Json::error_handler_t::replace);
        out = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["json_MB"] = static_cast<double>(out) / 1e6;
}
BENCHMARK(BM_ImportArtisanAsJsonText)->Arg(0)->Arg(1)->ArgName("log")->Unit(benchmark::kMillisecond);

std::string file_text(const Fixture &f)
{
    auto bytes = quelvane::read_file_bytes(f.path);
    return bytes.ok() ? quelvane::artisan_text_from_bytes(std::move(bytes.value())).value_or(std::string()) : std::string();
}

// The same import through the codec path: Python literal → JSON text → document → fields.
void BM_ImportArtisanViaJson(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    quelvane::Log::set_threshold(quelvane::LogLevel::Warn);
    for (auto _ : state) {
        auto bytes = quelvane::read_file_bytes(f.path);
        auto text = quelvane::artisan_text_from_bytes(std::move(bytes.value()));
        auto fields = quelvane::read_artisan_fields_via_json(text.value());
        auto result = quelvane::import_artisan_fields(fields.value(), f.path);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}
BENCHMARK(BM_ImportArtisanViaJson)->Arg(0)->Arg(1)->ArgName("log")->Unit(benchmark::kMillisecond);

// Reading the literal alone, without the file and the derivation.
void BM_ReadArtisanLiteral(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    const std::string text = file_text(f);
    for (auto _ : state) {
        auto fields = quelvane::read_artisan_literal(text);
        if (!fields)
            state.SkipWithError("the log left the one-pass reader");
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadArtisanLiteral)->Arg(0)->Arg(1)->ArgName("log")->Unit(benchmark::kMillisecond);

void BM_PythonReprToJson(benchmark::State &state)
{
    const Fixture &f = fixture(static_cast<int>(state.range(0)));
    const std::string text = file_text(f);
    for (auto _ : state)
        benchmark::DoNotOptimize(quelvane::python_repr_to_json(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PythonReprToJson)->Arg(0)->Arg(1)->ArgName("log")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
