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
    "\n"
    "--data-dir defaults to the desktop application's own data directory.\n";

Result<CliOptions, std::string> parse_cli_options(const std::vector<std::string> &args)
{
    CliOptions options;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const auto &arg = args[i];
        if (arg == "--data-dir") {
            if (i + 1 >= args.size())
                return std::string("--data-dir needs a directory");
            options.data_dir = std::filesystem::path(args[++i]);
        } else if (arg.rfind("--data-dir=", 0) == 0) {
            options.data_dir = std::filesystem::path(arg.substr(11));
        } else if (arg == "-h" || arg == "--help") {
            options.mode = Mode::Help;
            return options;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty())
        return std::string("missing mode: call, serve or list");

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
    } else {
        return "unexpected arguments for " + mode;
    }
    return options;
}

}  // namespace quelvane::cli
