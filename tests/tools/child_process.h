#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quelvane::test {

/// A program running beside the test, its standard output and error going to files and its standard
/// input empty. Killed (SIGKILL) and reaped when the object goes away while it still runs.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string> &argv, const std::filesystem::path &out, const std::filesystem::path &err);
    ~ChildProcess();

    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    bool started() const { return m_pid > 0; }
    void signal(int number) const;
    /// Waits for the end: the exit status, or minus the signal that ended it; empty on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

/// Polls `file` until a line satisfies `match` (the line), or `timeout` passes (empty).
std::optional<std::string> wait_for_line(const std::filesystem::path &file,
                                         const std::function<bool(const std::string &)> &match,
                                         std::chrono::milliseconds timeout);

std::string read_file(const std::filesystem::path &file);

}  // namespace quelvane::test
