#pragma once

#include "simulator.h"

#include <string>
#include <variant>
#include <vector>

namespace quelvane::sim {

struct SimCommandLine
{
    SimulatorOptions options;
    Fault fault = Fault::None;
    std::uint64_t fault_after = 0;
    std::uint64_t fault_count = 0;  // 0: every request after `fault_after`
    std::string log_writes;  // file for one JSON line per write received; empty: none
    bool help = false;
};

extern const char *const sim_usage_text;

/// Parses the arguments after the program name; an error text on failure.
std::variant<SimCommandLine, std::string> parse_sim_options(const std::vector<std::string> &args);

}  // namespace quelvane::sim
