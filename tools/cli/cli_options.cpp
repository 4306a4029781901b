/*
 * Turns the command-line words into a CliOptions, or into an error message for stderr, for the
 * five modes the usage text describes. parse_cli_options first walks all words, consuming each
 * option with its value, collecting the rest as positionals and noting whether analyze-only or
 * roast-only options were seen. It then takes the mode from the first positional, checks the
 * operand count and the mode's own requirements, and finally rejects options that belong to
 * another mode. amount validates the numeric roast options.
 */
#include "cli_options.h"

#include <charconv>
#include <cmath>

namespace quelvane::cli {

// Keep this in step with parse_cli_options, which enforces the option-to-mode rules it describes.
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
    "  quelvane-cli roast --roaster ID [--profile ID] [--stop-at-drop SECONDS | --stop-after SECONDS]\n"
    "                    [--name TEXT] [--charge-weight G] [--drop-weight G] [--data-dir DIR]\n"
    "      Records one roast from the stored roaster without a window: connects as the application does\n"
    "      (address, port, poll interval and maps of the roaster's record), records and detects the events,\n"
    "      plays the profile's setpoints and triggers, journals the roast while it runs, and saves it as a\n"
    "      batch (exporting an Artisan log when the stored settings ask for it). It stops the given seconds\n"
    "      after the drop, after the given seconds of recording, or on SIGINT or SIGTERM; the roast is saved\n"
    "      in every case. Prints {batchId, points, events, controlEvents, roastingTime, developmentTime,\n"
    "      developmentRatio} on stdout (points and controlEvents are counts, events the stored events as\n"
    "      {type, time, bt, et, auto}, times in seconds) and its progress on stderr. Weights in grams.\n"
    "      Exit status: 0 saved, 1 the save failed, 2 a bad option, 3 no such roaster or profile, 4 the\n"
    "      roaster's controller cannot be reached.\n"
    "\n"
    "--data-dir defaults to the desktop application's own data directory.\n";

namespace {

/// A number of seconds or grams: finite and not negative.
Result<double, std::string> amount(const std::string &option, const std::string &text)
{
    double value = 0;
    const auto *end = text.data() + text.size();
    // from_chars reads no leading whitespace and ignores the locale; stop points just past the
    // last character it consumed.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Rejects empty text, text that is no number, trailing characters ("12s" stops at the s),
    // infinity or NaN, and negatives; "0" passes.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) || value < 0)
        return option + " needs a number of at least 0, not \"" + text + "\"";
    return value;
}

}  // namespace

Result<CliOptions, std::string> parse_cli_options(const std::vector<std::string> &args)
{
    CliOptions options;
    std::vector<std::string> positional;
    // The mode is known only after the loop, so these record that a mode-specific option appeared
    // and the mismatch is reported at the end.
    bool analyze_flags = false;
    bool roast_flags = false;
    // Options are taken wherever they stand, before or after the mode; any word not recognised, an
    // unknown --flag included, lands among the positionals.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto &arg = args[i];
        if (arg == "--roaster" || arg == "--profile" || arg == "--name" || arg == "--stop-at-drop"
            || arg == "--stop-after" || arg == "--charge-weight" || arg == "--drop-weight") {
            // A value-taking option as the last word is an error rather than a read past the end.
            if (i + 1 >= args.size())
                return arg + " needs a value";
            const auto &value = args[++i];
            roast_flags = true;
            if (arg == "--roaster") {
                options.roaster_id = value;
            } else if (arg == "--profile") {
                options.profile_id = value;
            } else if (arg == "--name") {
                options.batch_name = value;
            } else {
                // The four remaining options are amounts; once validated, the conditional below
                // picks which of their fields receives the number.
                auto number = amount(arg, value);
                if (!number.ok())
                    return number.error();
                (arg == "--stop-at-drop"    ? options.stop_at_drop
                 : arg == "--stop-after"    ? options.stop_after
                 : arg == "--charge-weight" ? options.charge_weight
                                            : options.drop_weight) = number.value();
            }
        } else if (arg == "--data-dir") {
            if (i + 1 >= args.size())
                return std::string("--data-dir needs a directory");
            // --data-dir is accepted with every mode.
            options.data_dir = std::filesystem::path(args[++i]);
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            // 11 is the length of "--data-dir="; an empty remainder gives an empty path.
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
            // Help returns at once and skips all mode checks; only options before it have been
            // checked.
            options.mode = Mode::Help;
            return options;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty())
        return std::string("missing mode: call, serve, list, analyze or roast");

    // The first positional is the mode and the rest its operands, whose count must match exactly,
    // so a stray word or unknown option fails as unexpected arguments.
    const auto &mode = positional[0];
    if (mode == "list" && positional.size() == 1) {
        options.mode = Mode::List;
    } else if (mode == "serve" && positional.size() == 1) {
        options.mode = Mode::Serve;
    } else if (mode == "call" && (positional.size() == 2 || positional.size() == 3)) {
        options.mode = Mode::Call;
        options.command = positional[1];
        if (positional.size() == 3) {
            // With exceptions off the JSON parser returns a discarded value on bad input instead
            // of throwing; arrays and scalars are refused as well.
            options.arguments = Json::parse(positional[2], nullptr, false);
            if (options.arguments.is_discarded() || !options.arguments.is_object())
                return std::string("the arguments must be one JSON object");
        }
    } else if (mode == "roast" && positional.size() == 1) {
        options.mode = Mode::Roast;
        if (options.roaster_id.empty())
            return std::string("roast needs --roaster ID");
        // Fires only when both stop options were given.
        if (options.stop_at_drop && options.stop_after)
            return std::string("--stop-at-drop and --stop-after exclude each other");
    } else if (mode == "analyze" && positional.size() == 2) {
        options.mode = Mode::Analyze;
        options.log_file = positional[1];
    } else {
        return "unexpected arguments for " + mode;
    }
    // Checked after the mode is set, so that for example "analyze FILE --roaster X" fails with the
    // roast-only message.
    if (analyze_flags && options.mode != Mode::Analyze)
        return std::string("--as, --settings and --series belong to analyze");
    if (roast_flags && options.mode != Mode::Roast)
        return std::string("--roaster, --profile, --stop-at-drop, --stop-after, --name, --charge-weight and "
                           "--drop-weight belong to roast");
    return options;
}

}  // namespace quelvane::cli
