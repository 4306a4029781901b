/*
 * Starts a program beside the test with posix_spawn, with standard input read from /dev/null and
 * standard output and error written to the given files, and watches for it to end. ChildProcess
 * keeps the pid and whether it has been reaped. wait polls waitpid without blocking and marks the
 * child reaped. If the child has not been reaped when the object goes, the destructor kills it and
 * then reaps it. wait_for_line re-reads the whole file on each poll and looks only at complete
 * lines.
 */
#include "child_process.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

// Passed to posix_spawn, so the child inherits the test's environment.
extern char **environ;

namespace quelvane::test {

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const std::filesystem::path &out,
                           const std::filesystem::path &err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // O_TRUNC empties any output left by an earlier run, so reads see only this child's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] must be a path. A failed spawn leaves m_pid at
    // -1, so started() is false and signal, wait and the destructor do nothing.
    if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess()
{
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

void ChildProcess::signal(int number) const
{
    if (m_pid > 0 && !m_reaped)
        ::kill(m_pid, number);
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_pid > 0 && !m_reaped) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = true;
            // For example, exit(3) gives 3 and death by SIGKILL (9) gives -9.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        // The deadline is checked only after a poll, so a zero timeout still checks once.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // This is also reached when the child never started or was already reaped, so a second wait
    // returns empty.
    return std::nullopt;
}

std::string read_file(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<std::string> wait_for_line(const std::filesystem::path &file,
                                         const std::function<bool(const std::string &)> &match,
                                         std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A do-while, so the file is read at least once even when the timeout has already passed.
    do {
        std::string text = read_file(file);
        // Text after the last newline is a line still being written, so it is dropped. With no
        // newline at all, nothing is matched.
        text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);  // whole lines only
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (match(line))
                return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

}  // namespace quelvane::test
