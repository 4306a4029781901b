#include "cli_options.h"
#include "headless_roast.h"
#include "serve_loop.h"

#include "roast_analysis.h"

#include "backend/backend.h"
#include "lib/data_paths.h"
#include "logs/artisan_import.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

using namespace quelvane;

namespace {

// One call, run on this thread: nothing else is served meanwhile, so a trip through the worker
// pool would only start a thread. The result is written as it is serialised (for an imported log,
// straight from the log without a document in between).
int run_call(Backend &backend, const cli::CliOptions &options)
{
    std::cout.flush();
    JsonWriter out(stdout);
    auto outcome = backend.commands().call_here(options.command, options.arguments, out);
    if (!outcome.ok()) {
        std::cerr << outcome.error().text << '\n';
        return 1;
    }
    out.flush();
    std::fputc('\n', stdout);
    return 0;
}

// Needs no back end: nothing of the database or the data directory is touched.
int run_analyze(const cli::CliOptions &options)
{
    cli::AnalysisSettings settings;
    if (options.settings_file) {
        auto read = cli::read_analysis_settings(*options.settings_file);
        if (!read.ok()) {
            std::cerr << read.error() << '\n';
            return 1;
        }
        settings = read.value();
    }
    auto log = import_artisan_file(options.log_file);
    if (!log.ok()) {
        std::cerr << log.error().display() << '\n';
        return 1;
    }
    const auto mode = options.analyze_live ? cli::AnalysisMode::live : cli::AnalysisMode::replay;
    const Json result = cli::analyze_roast(log.value(), options.log_file.string(), mode, settings, options.series);
    std::cout << result.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    auto parsed = cli::parse_cli_options(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok()) {
        std::cerr << "quelvane-cli: " << parsed.error() << "\n\n" << cli::usage_text;
        return 2;
    }
    const auto &options = parsed.value();
    if (options.mode == cli::Mode::Help) {
        std::cout << cli::usage_text;
        return 0;
    }
    if (options.mode == cli::Mode::Analyze)
        return run_analyze(options);

    Backend backend;
    // A command served without the database (an import, a recommendation, a device command) runs
    // before it is opened: a one-off call stays quick and leaves the data directory alone.
    if (options.mode == cli::Mode::Call) {
        const auto served = backend.commands().names();
        if (std::ranges::find(served, options.command) != served.end())
            return run_call(backend, options);
    }

    std::filesystem::path data_dir;
    if (options.data_dir) {
        data_dir = *options.data_dir;
    } else {
        auto resolved = default_data_dir();
        if (!resolved.ok()) {
            std::cerr << resolved.error() << '\n';
            return 1;
        }
        data_dir = resolved.value();
    }
    if (auto ready = backend.set_up(data_dir); !ready.ok()) {
        std::cerr << "Failed to initialize SQLite database: " << ready.error().debug() << '\n';
        return 1;
    }

    // Listing comes after the set-up step: the database commands are registered there.
    if (options.mode == cli::Mode::List) {
        for (const auto &name : backend.commands().names())
            std::cout << name << '\n';
        return 0;
    }
    if (options.mode == cli::Mode::Roast) {
        static std::atomic<bool> stop{false};
        cli::stop_on_signals(stop);
        return cli::run_headless_roast(backend, options, stop, std::cout, std::cerr);
    }
    if (options.mode == cli::Mode::Serve) {
        cli::serve_loop(backend, std::cin, std::cout);
        return 0;
    }
    return run_call(backend, options);
}
