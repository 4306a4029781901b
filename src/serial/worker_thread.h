#pragma once

#include "lib/log.h"
#include "lib/result.h"
#include "lib/thread_name.h"

#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace quelvane {

/// How the failures of a device command's worker thread are worded.
struct WorkerNames
{
    std::string name;         // "{name} panicked: …"
    std::string join_failed;  // "{name} failed to join", or the scanner's own text
    std::string log_prefix;   // standard-error prefix for panics; empty writes nothing
};

inline WorkerNames worker_names(std::string name, std::string log_prefix = {})
{
    std::string join_failed = name + " failed to join";
    return WorkerNames{std::move(name), std::move(join_failed), std::move(log_prefix)};
}

/// Runs `operation` on a thread of its own and waits for it. A failure that escapes the operation
/// (an exception) fails the call with "{name} panicked: …" instead of ending the process.
template <class T, class Operation>
Result<T> run_on_worker(const WorkerNames &names, Operation operation)
{
    struct Outcome
    {
        std::optional<Result<T>> result;
        std::optional<std::string> panic;  // set when the operation threw; empty text: no message
    };
    // Shared with the thread, so what it writes to stays alive whatever happens to the caller.
    auto outcome = std::make_shared<Outcome>();
    std::thread thread;
    try {
        thread = std::thread([outcome, name = names.name, operation = std::move(operation)]() mutable {
            set_current_thread_name(name);
            try {
                outcome->result.emplace(operation());
            } catch (const std::exception &e) {
                outcome->panic = e.what();
            } catch (...) {
                outcome->panic = std::string();
            }
        });
    } catch (const std::system_error &) {
        return AppError::serial("failed to spawn thread");
    }
    try {
        thread.join();
    } catch (const std::system_error &) {
        thread.detach();
        return AppError::serial(names.join_failed);
    }
    if (outcome->panic) {
        const std::string text = outcome->panic->empty() ? names.name + " panicked (unknown cause)"
                                                         : names.name + " panicked: " + *outcome->panic;
        if (!names.log_prefix.empty())
            Log::warn(names.log_prefix + text);
        return AppError::serial(text);
    }
    return std::move(*outcome->result);
}

}  // namespace quelvane
