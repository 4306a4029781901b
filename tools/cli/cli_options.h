#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvane::cli {

enum class Mode { Call, Serve, List, Analyze, Roast, Help };

struct CliOptions
{
    Mode mode = Mode::Help;
    std::string command;       // call: the command name
    Json arguments = Json::object();  // call: the argument object
    std::optional<std::filesystem::path> data_dir;
    // analyze
    std::filesystem::path log_file;
    bool analyze_live = false;  // --as live (the default is replay)
    std::optional<std::filesystem::path> settings_file;
    bool series = false;
    // roast
    std::string roaster_id;
    std::optional<std::string> profile_id;
    std::optional<double> stop_at_drop;  ///< seconds after the drop
    std::optional<double> stop_after;    ///< seconds after recording started
    std::optional<std::string> batch_name;
    std::optional<double> charge_weight;  ///< grams
    std::optional<double> drop_weight;    ///< grams
};

/// Parses `quelvane-cli call <command> [<json-args>] [--data-dir DIR] | serve [--data-dir DIR] | list |
/// analyze FILE [--as live|replay] [--settings JSON-FILE] [--series] | roast --roaster ID [--profile ID]
/// [--stop-at-drop SECONDS | --stop-after SECONDS] [--name TEXT] [--charge-weight G] [--drop-weight G]
/// [--data-dir DIR]`.
/// A usage error is returned as its message.
Result<CliOptions, std::string> parse_cli_options(const std::vector<std::string> &args);

extern const char *const usage_text;

}  // namespace quelvane::cli
