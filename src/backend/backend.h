#pragma once

#include "lib/command_registry.h"
#include "lib/event_bus.h"
#include "lib/thread_pool.h"

#include <filesystem>
#include <memory>

namespace quelvane {

class DbConnection;
class InferenceEngine;
class ReplayState;
class SerialManager;

/// How many threads the back end's pools may grow to.
struct BackendOptions
{
    // Device commands wait on a thread of their own and imports wait on the blocking pool, so a
    // worker can be busy for seconds; the pools are generous so that waiting calls do not hold up
    // others.
    std::size_t worker_threads = 64;
    std::size_t blocking_threads = 32;
};

/// The back end of one process: its managed state, its worker pools, its event bus and the command
/// registry that serves them. The desktop application and the command-line client each build one.
///
/// Construction creates the managed state and registers the commands. Callers must not issue
/// commands before the set-up step has run. Destruction may begin while calls are in flight: new
/// calls are refused, what waits on the roaster is cancelled, and every call has ended before any
/// state is freed.
class Backend
{
public:
    Backend() : Backend(BackendOptions{}) {}
    explicit Backend(BackendOptions options);
    ~Backend();

    Backend(const Backend &) = delete;
    Backend &operator=(const Backend &) = delete;

    /// The set-up step: prepares the per-user data directory and what lives in it. Commands are
    /// served only after it succeeded.
    Result<void> set_up(const std::filesystem::path &data_dir);

    const CommandRegistry &commands() const { return m_registry; }
    EventBus &events() { return m_events; }
    /// Where blocking work (file parsing, long exports) runs, so that it never occupies a worker.
    ThreadPool &blocking_pool() { return m_blocking; }
    /// The one database connection, opened by `set_up` (empty before). Commands registered in
    /// `set_up` capture it and use it through `DbConnection::with_lock`.
    std::shared_ptr<DbConnection> database() const { return m_database; }

private:
    // The destructor stops accepting calls, cancels what waits on the roaster, and joins both pools
    // before any member is freed; only then do members go, in reverse declaration order, the event
    // bus last, after every publisher.
    EventBus m_events;
    ThreadPool m_blocking;
    std::shared_ptr<SerialManager> m_serial;
    std::shared_ptr<ReplayState> m_replay;
    std::shared_ptr<InferenceEngine> m_inference;
    std::shared_ptr<DbConnection> m_database;
    ThreadPool m_workers;
    CommandRegistry m_registry;
};

}  // namespace quelvane
