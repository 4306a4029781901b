#include "cli_options.h"

namespace quelvane::cli {

const char *const usage_text =
    "Usage:\n"
    "  quelvane-cli call <command> [<json-args>] [--data-dir DIR]\n"
    "      Runs one command; prints its JSON result, or its error on stderr (exit status 1).\n"
    "  quelvane-cli serve [--data-dir DIR]\n"
    "      Reads JSON lines {\"id\": …, \"command\": \"name\", \"args\": {…}} on stdin and answers each with\n"
    "      {\"id\": …, \"ok\": result} or {\"id\": …, \"error\": \"text\"}; every back-end event is written as\n"
    "      {\"event\": \"name\", \"payload\": …}.\n"
    "  quelvane-cli list [--data-dir DIR]\n"
    "      Prints the registered command names.\n"
    "  quelvane-cli analyze FILE [--as live|replay] [--settings JSON-FILE] [--series]\n"
    "      Reads an Artisan log (.alog, .json or a ZIP holding one), records its samples as a roast that\n"
    "      starts at the first sample, ends it as a stop does and prints one JSON object: file, mode,\n"
    "      sourceUnit, points, chargeResets, events, chargeTemp, dropTemp, dryEndTime, dryEndTemp,\n"
    "      firstCrackTime, firstCrackTemp, roastingTime, developmentTime, developmentRatio, phases.\n"
    "      Times are on the roast timeline (seconds), temperatures in degrees Celsius, absent values null.\n"
    "      --as replay (default): as the application replays the log: its marks are added when reached,\n"
    "          no temperature filter, no charge reset; the detector adds what the log does not mark.\n"
    "      --as live: as a roaster's live samples: full input filters, the timeline restarts at the\n"
    "          charge fall, events come from detection only (the log's marks are ignored).\n"
    "      --settings: {\"general\": {...}, \"events\": {...}} in the stored settings' JSON forms, merged\n"
    "          over the defaults (for example {\"events\": {\"fcTemp\": 198, \"autoDetect\": {\"sc\": true}}}).\n"
    "      --series adds \"series\": one {time, bt, et, btRor, etRor} per recorded point, the RoR being the\n"
    "          gauge's software rate of rise there (null where there is none).\n"
    "      Needs no database and leaves the data directory alone. A bad log or settings file prints the\n"
    "      error on stderr and exits with status 1.\n"
    "\n"
    "--data-dir defaults to the desktop application's own data directory.\n";

Result<CliOptions, std::string> parse_cli_options(const std::vector<std::string> &args)
{
    CliOptions options;
    std::vector<std::string> positional;
    bool analyze_flags = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto &arg = args[i];
        if (arg == "--data-dir") {
            if (i + 1 >= args.size())
                return std::string("--data-dir needs a directory");
            options.data_dir = std::filesystem::path(args[++i]);
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            options.data_dir = std::filesystem::path(arg.substr(11));
        } else if (arg == "--as") {
            if (i + 1 >= args.size())
                return std::string("--as needs live or replay");
            const auto &as = args[++i];
            if (as != "live" && as != "replay")
                return "--as must be live or replay, not " + as;
            options.analyze_live = as == "live";
            analyze_flags = true;
        } else if (arg == "--settings") {
            if (i + 1 >= args.size())
                return std::string("--settings needs a JSON file");
            options.settings_file = std::filesystem::path(args[++i]);
            analyze_flags = true;
        } else if (arg == "--series") {
            options.series = true;
            analyze_flags = true;
        } else if (arg == "-h" || arg == "--help") {
            options.mode = Mode::Help;
            return options;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty())
        return std::string("missing mode: call, serve, list or analyze");

    const auto &mode = positional[0];
    if (mode == "list" && positional.size() == 1) {
        options.mode = Mode::List;
    } else if (mode == "serve" && positional.size() == 1) {
        options.mode = Mode::Serve;
    } else if (mode == "call" && (positional.size() == 2 || positional.size() == 3)) {
        options.mode = Mode::Call;
        options.command = positional[1];
        if (positional.size() == 3) {
            options.arguments = Json::parse(positional[2], nullptr, false);
            if (options.arguments.is_discarded() || !options.arguments.is_object())
                return std::string("the arguments must be one JSON object");
        }
    } else if (mode == "analyze" && positional.size() == 2) {
        options.mode = Mode::Analyze;
        options.log_file = positional[1];
    } else {
        return "unexpected arguments for " + mode;
    }
    if (analyze_flags && options.mode != Mode::Analyze)
        return std::string("--as, --settings and --series belong to analyze");
    return options;
}

}  // namespace quelvane::cli
