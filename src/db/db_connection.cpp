#include "db/db_connection.h"

#include "db/migration_runner.h"

#include <sqlite3.h>

namespace quelvane {

namespace {

// Every use goes through the DbConnection mutex, so SQLite's own per-connection mutex is left out.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int busy_timeout_ms = 5000;
// The recording journal is only worth its writes if a commit survives a power cut, so every commit
// is synced (FULL), whatever default the SQLite library was built with (some builds pick NORMAL for
// WAL, which may lose the last commits).
constexpr const char *connection_pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";

}  // namespace

DbConnection::DbConnection(SqliteConnection connection, std::filesystem::path file_path)
    : m_connection(std::move(connection)),
      m_file_path(std::move(file_path)),
      m_recording_locks(m_file_path.parent_path() / "recording-locks")
{
}

Result<std::shared_ptr<DbConnection>> DbConnection::open(const std::filesystem::path &data_dir)
{
    return open(data_dir, built_in_migrations());
}

Result<std::shared_ptr<DbConnection>> DbConnection::open(const std::filesystem::path &data_dir,
                                                         std::span<const Migration> migrations)
{
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error)
        return AppError::database("Failed to create data dir: " + error.message());

    const auto file_path = data_dir / file_name;
    auto opened = SqliteConnection::open(file_path, open_flags);
    if (!opened.ok())
        return AppError::database("Failed to open DB: " + opened.error().message);
    auto connection = std::move(opened).value();
    if (auto timeout = connection.set_busy_timeout(busy_timeout_ms); !timeout.ok())
        return AppError::database("Failed to open DB: " + timeout.error().message);
    if (auto pragmas = connection.execute_script(connection_pragmas); !pragmas.ok())
        return AppError::database("PRAGMA failed: " + pragmas.error().message);

    std::shared_ptr<DbConnection> db(new DbConnection(std::move(connection), file_path));
    {
        auto guard = db->lock();
        QV_TRY(apply_migrations(guard.connection(), migrations));
    }
    return db;
}

DbConnection::Guard DbConnection::lock()
{
    return Guard(m_mutex, m_connection);
}

}  // namespace quelvane
