/*
 * Starts a peer server as a child process with its stdin and stdout on pipes, then waits for its
 * first line, "PORT <n>", which names the port it listens on. Any other first line, an exit before
 * a line, or no line within the start limit leaves the port at 0 and a message in the error. The
 * destructor closes the child's stdin, sends it SIGTERM and reaps it. The free functions build the
 * peers' command lines from paths set as build macros.
 */
#include "peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Passed to posix_spawn so that the child inherits the test's environment.
extern char **environ;

namespace quelvane::test {

namespace {

// Node builds its native addon from source at install time, and pymodbus may need a while to
// import on a busy machine: give a peer this long to say its port.
constexpr auto start_limit = std::chrono::seconds(60);

// An interpreted peer is named by its script, not by the interpreter.
std::string peer_name(const std::vector<std::string> &argv)
{
    // Takes the first argument ending in .py or .js, otherwise the program itself; argv must not
    // be empty.
    for (const auto &arg : argv)
        if (arg.ends_with(".py") || arg.ends_with(".js"))
            return arg;
    return argv[0];
}

}  // namespace

PeerProcess::PeerProcess(const std::vector<std::string> &argv)
{
    int in_pipe[2];
    int out_pipe[2];
    // O_CLOEXEC keeps the pipe ends out of the child except for the two that dup2 installs, since
    // the duplicates do not carry the flag.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads the in_pipe and writes to the out_pipe; stderr is inherited, so the peer's
    // errors appear in the test output.
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a full path; the pointers point into
    // argv, which outlives the call.
    const int status = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    // With its copy of the write end closed, the parent's read returns 0 once the child exits.
    m_stdin = in_pipe[1];
    m_stdout = out_pipe[0];
    // The pipe ends are stored before this check so that the destructor closes them, and a pid of
    // -1 keeps it from signalling.
    if (status != 0) {
        m_pid = -1;
        m_error = "cannot start " + argv[0] + ": " + std::strerror(status) + " (scripts/install-deps.sh installs it)";
        return;
    }

    const std::string name = peer_name(argv);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + start_limit;
    // Reads in chunks until a newline arrives; anything after the first line is ignored.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{m_stdout, POLLIN, 0};
        // The deadline is shared by all reads, and a poll result of 0 (time-out) or less (error)
        // ends the wait.
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            m_error = name + " did not report its port in time";
            return;
        }
        char chunk[256];
        const ssize_t n = ::read(m_stdout, chunk, sizeof chunk);
        // Zero is end of file: the child closed its stdout, most often by exiting.
        if (n <= 0) {
            m_error = name + " ended before it reported its port (its error output is above; scripts/install-deps.sh installs the peers)";
            return;
        }
        line.append(chunk, static_cast<std::size_t>(n));
    }
    // A peer that lacks a module says "MISSING <module> (<package>)" instead of its port.
    if (line.rfind("PORT ", 0) != 0) {
        m_error = name + " did not start: " + line.substr(0, line.find('\n'));
        return;
    }
    // "PORT 40123\n" gives 40123; stoi stops at the newline.
    m_port = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

PeerProcess::~PeerProcess()
{
    // Closing stdin first gives the peer end of file; waitpid is retried when interrupted so that
    // the child is always reaped.
    if (m_stdin >= 0)
        ::close(m_stdin);
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_stdout >= 0)
        ::close(m_stdout);
}

std::string peers_dir()
{
    return QV_PEERS_DIR;
}

std::string libmodbus_server_path()
{
    return QV_LIBMODBUS_SERVER;
}

std::vector<std::string> libmodbus_server_command()
{
    return {libmodbus_server_path()};
}

std::vector<std::string> pymodbus_server_command()
{
    // Debian's interpreter: the one python3-pymodbus is installed for.
    return {"/usr/bin/python3", peers_dir() + "/pymodbus_server.py"};
}

// Each block becomes one argument "<db>=<hex bytes>".
std::vector<std::string> snap7_server_command(const std::vector<std::pair<int, std::vector<std::uint8_t>>> &blocks)
{
    // Debian's node: the addon is built against its headers.
    std::vector<std::string> argv{"/usr/bin/node", peers_dir() + "/snap7_server.js"};
    for (const auto &[db, bytes] : blocks) {
        // Two lowercase hex digits per byte, high nibble first: block 1 with bytes 0x0A and 0xFF
        // gives "1=0aff".
        static constexpr char digits[] = "0123456789abcdef";
        std::string arg = std::to_string(db) + "=";
        for (auto b : bytes) {
            arg.push_back(digits[b >> 4]);
            arg.push_back(digits[b & 0x0F]);
        }
        argv.push_back(arg);
    }
    return argv;
}

}  // namespace quelvane::test
