#pragma once

#include "lib/json.h"
#include "lib/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvane::cli {

enum class Mode { Call, Serve, List, Analyze, Help };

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
};

/// Parses `quelvane-cli call <command> [<json-args>] [--data-dir DIR] | serve [--data-dir DIR] | list |
/// analyze FILE [--as live|replay] [--settings JSON-FILE] [--series]`.
/// A usage error is returned as its message.
Result<CliOptions, std::string> parse_cli_options(const std::vector<std::string> &args);

extern const char *const usage_text;

}  // namespace quelvane::cli
