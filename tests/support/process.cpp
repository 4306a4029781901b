/*
 * Runs a child process through posix_spawn with its standard input, output and error on three
 * pipes. A single poll loop feeds the input and drains both outputs together, so a child blocked
 * on a full pipe cannot stall the exchange. Once both outputs reach end of file, the child is
 * reaped and its exit code is reported.
 */
#include "support/process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

extern char **environ;

namespace quelvane::test {

ProcessResult run_process(const std::vector<std::string> &argv, const std::string &input,
                          const std::vector<std::string> &extra_env)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    // Each of the six original pipe ends is closed in the child after the dup2 calls. If the child
    // kept the write end of its own stdin pipe, it would never see end of file.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        posix_spawn_file_actions_addclose(&actions, fd);

    std::vector<char *> args;
    for (const auto &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_storage;
    for (char **e = environ; *e; ++e)
        env_storage.emplace_back(*e);
    // The extra entries are appended after the inherited environment, not merged with it.
    env_storage.insert(env_storage.end(), extra_env.begin(), extra_env.end());
    std::vector<char *> env;
    for (auto &e : env_storage)
        env.push_back(e.data());
    env.push_back(nullptr);

    // A child that exits before reading all its input closes the pipe: the write then fails with
    // EPIPE instead of killing the test. The child itself keeps the default disposition.
    static const bool sigpipe_ignored = [] { return std::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)sigpipe_ignored;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path to the executable.
    const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes the child's pipe ends so that end of file on stdout and stderr arrives
    // once the child side closes them.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        throw std::runtime_error("posix_spawn " + argv[0] + ": " + std::strerror(spawned));
    }

    ProcessResult result;
    std::size_t written = 0;
    int stdin_fd = in_pipe[1];
    // With no input, stdin is closed at once so the child reads end of file; a descriptor of -1
    // makes poll skip that entry.
    if (input.empty()) {
        close(stdin_fd);
        stdin_fd = -1;
    }
    bool out_open = true, err_open = true;
    char buffer[65536];
    while (out_open || err_open) {
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {stdin_fd, POLLOUT, 0}};
        if (!out_open)
            fds[0].fd = -1;
        if (!err_open)
            fds[1].fd = -1;
        // An interrupted poll loops again; any other poll failure ends collection with whatever
        // output was read so far.
        if (poll(fds, 3, -1) < 0 && errno != EINTR)
            break;
        // An error or hang-up on stdin also leads to a write, which then fails and closes the
        // descriptor instead of polling it again.
        if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = write(stdin_fd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                close(stdin_fd);
                stdin_fd = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            // A read of zero (end of file) or an error marks that stream closed; the loop ends
            // only when both are closed.
            if (n <= 0) {
                (i == 0 ? out_open : err_open) = false;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
    if (stdin_fd >= 0)
        close(stdin_fd);
    close(out_pipe[0]);
    close(err_pipe[0]);

    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code and is reported as -1.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace quelvane::test
