/*
 * Runs the simulated roasting controller as a command-line program. It parses options, optionally
 * logs every memory write, and starts the Simulator's protocol servers. It then waits in poll on a
 * signal descriptor and standard input. Lines on standard input are short commands: charge, drop,
 * fault, status, and quit or exit. SIGINT, SIGTERM or a quit command stops the simulator, and once
 * standard input ends the program keeps serving until a signal arrives.
 */
#include "sim_options.h"
#include "simulator.h"
#include "write_log.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <sstream>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace quelvane::sim;

namespace {

const char *phase_name(RoastPhase phase)
{
    switch (phase) {
    case RoastPhase::Preheat: return "preheat";
    case RoastPhase::Roasting: return "roasting";
    case RoastPhase::Cooling: return "cooling";
    }
    // Reached only for a value outside the three named phases.
    return "?";
}

void print_status(const Readings &r)
{
    // Temperatures print to one decimal and the other readings as whole numbers. The flush lets a
    // piped reader see each status line at once.
    std::printf("phase=%s roast=%.0fs bt=%.1f et=%.1f burner=%.0f%% air=%.0f%% drum=%.0frpm crack=%s\n",
                phase_name(r.phase), r.roast_seconds, r.bt, r.et, r.power, r.airflow, r.drum_rpm,
                r.first_crack ? "yes" : "no");
    std::fflush(stdout);
}

/// One line from standard input; false when the simulator should stop.
bool run_command(Simulator &simulator, const std::string &line)
{
    // Only the first word picks the command; an empty line is ignored and keeps the simulator
    // running.
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command.empty())
        return true;
    if (command == "quit" || command == "exit")
        return false;
    if (command == "charge") {
        simulator.charge();
    } else if (command == "drop") {
        simulator.drop();
    } else if (command == "status") {
        print_status(simulator.readings());
    } else if (command == "fault") {
        std::string mode;
        std::uint64_t after = 0;
        std::uint64_t count = 0;
        // after and count stay 0 when omitted or unreadable. An unknown mode leaves the current
        // fault settings unchanged.
        words >> mode >> after >> count;
        Fault fault;
        if (!parse_fault(mode, fault)) {
            std::fprintf(stderr, "quelvane-sim: fault needs none, silent, garbage or close\n");
            return true;
        }
        simulator.faults().set(fault, after, count);
    } else {
        std::fprintf(stderr, "quelvane-sim: unknown command: %s (charge, drop, fault, status, quit)\n", command.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    // A bad command line exits with 2, while failing to open the write log or to start the
    // simulator exits with 1.
    auto parsed = parse_sim_options(std::vector<std::string>(argv + 1, argv + argc));
    if (auto *error = std::get_if<std::string>(&parsed)) {
        std::fprintf(stderr, "quelvane-sim: %s\n\n%s", error->c_str(), sim_usage_text);
        return 2;
    }
    auto &command_line = std::get<SimCommandLine>(parsed);
    if (command_line.help) {
        std::fputs(sim_usage_text, stdout);
        return 0;
    }

    // Signals are taken through a descriptor on this thread, so every other thread leaves them alone.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // The mask is set before the simulator starts any thread, so threads created later inherit it.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);

    WriteLog write_log;
    // An empty log_writes path means no write log, and the write observer is installed only in
    // that case.
    if (!command_line.log_writes.empty()) {
        if (auto error = write_log.open(command_line.log_writes); !error.empty()) {
            std::fprintf(stderr, "quelvane-sim: %s\n", error.c_str());
            return 1;
        }
    }
    Simulator simulator(command_line.options);
    if (!command_line.log_writes.empty())
        simulator.memory().set_write_observer([&write_log](const WriteRecord &record) { write_log.append(record); });
    // Command-line faults are armed before start, so the very first request already meets them.
    simulator.faults().set(command_line.fault, command_line.fault_after, command_line.fault_count);
    if (auto error = simulator.start(); !error.empty()) {
        std::fprintf(stderr, "quelvane-sim: %s\n", error.c_str());
        return 1;
    }
    const auto &address = command_line.options.bind_address;
    if (simulator.modbus())
        std::printf("quelvane-sim: Modbus TCP listening on %s:%u\n", address.c_str(), simulator.modbus_port());
    if (simulator.s7())
        std::printf("quelvane-sim: S7 listening on %s:%u\n", address.c_str(), simulator.s7_port());
    std::fflush(stdout);

    // Entry 0 is the signal descriptor and entry 1 is standard input. Lowering count to 1 drops
    // standard input from the poll set.
    pollfd waits[2] = {{signal_fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    nfds_t count = 2;
    std::string pending;
    bool running = true;
    while (running) {
        // A failed poll is simply retried.
        if (::poll(waits, count, -1) < 0)
            continue;
        // A pending signal ends the loop before any input ready in the same wakeup is handled.
        if (waits[0].revents & POLLIN)
            break;
        // POLLHUP and POLLERR are watched too, so the end of input shows up as a read that returns
        // 0 or fails.
        if (count == 2 && waits[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[512];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                count = 1;  // no more commands; keep serving until a signal
                continue;
            }
            // A partial line waits in pending until its newline arrives.
            pending.append(buffer, static_cast<std::size_t>(n));
            // Complete lines run in order; a quit stops the loop and leaves any later buffered
            // lines unrun.
            for (std::size_t end; running && (end = pending.find('\n')) != std::string::npos;) {
                running = run_command(simulator, pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    }
    simulator.stop();
    ::close(signal_fd);
    return 0;
}
