#pragma once

#include "db/migration.h"
#include "db/recording_locks.h"
#include "db/sqlite_connection.h"
#include "lib/result.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

namespace quelvane {

/// The application's one connection to its database file, "quelvane.db" in the data directory,
/// behind one mutex. Every database command takes the lock once and keeps it for all of its
/// statements, so the statements of two commands never interleave.
class DbConnection
{
public:
    static constexpr std::string_view file_name = "quelvane.db";

    /// Creates `data_dir` if needed, opens or creates the database file in it, switches on
    /// write-ahead logging with a sync at every commit and foreign keys, and applies the pending
    /// built-in migrations.
    static Result<std::shared_ptr<DbConnection>> open(const std::filesystem::path &data_dir);
    /// The same with a migration list of the caller's (tests build databases at earlier steps).
    static Result<std::shared_ptr<DbConnection>> open(const std::filesystem::path &data_dir,
                                                      std::span<const Migration> migrations);

    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    /// Exclusive use of the connection until the guard goes away.
    class Guard
    {
    public:
        SqliteConnection &connection() { return m_connection; }
        SqliteConnection *operator->() { return &m_connection; }

    private:
        friend class DbConnection;
        Guard(std::mutex &mutex, SqliteConnection &connection) : m_lock(mutex), m_connection(connection) {}

        std::unique_lock<std::mutex> m_lock;
        SqliteConnection &m_connection;
    };

    /// Blocks until no other command holds the connection, then holds it for the caller.
    Guard lock();

    /// Runs `work(SqliteConnection &)` while holding the lock and returns what it returns. Work
    /// must not wait for anything but the database while it holds the connection.
    template <class Work>
    decltype(auto) with_lock(Work &&work)
    {
        auto guard = lock();
        return std::forward<Work>(work)(guard.connection());
    }

    const std::filesystem::path &file_path() const { return m_file_path; }

    /// Which recordings this connection writes, and whether another process writes one: their lock
    /// files live beside the database, in "recording-locks".
    RecordingLocks &recording_locks() { return m_recording_locks; }

private:
    DbConnection(SqliteConnection connection, std::filesystem::path file_path);

    std::mutex m_mutex;
    SqliteConnection m_connection;
    std::filesystem::path m_file_path;
    RecordingLocks m_recording_locks;
};

}  // namespace quelvane
