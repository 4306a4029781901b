#pragma once

#include <string>
#include <vector>

namespace quelvane::test {

struct ProcessResult
{
    int exit_status = -1;  // the exit code, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

/// Runs `argv` to its end with `input` on its standard input, collecting both output streams.
ProcessResult run_process(const std::vector<std::string> &argv, const std::string &input = {},
                          const std::vector<std::string> &extra_env = {});

}  // namespace quelvane::test
