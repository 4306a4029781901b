#include "db/db_connection.h"

#include "db/migration_runner.h"

#include <sqlite3.h>

namespace quelvane {

namespace {

// Every use goes through the DbConnection mutex, so SQLite's own per-connection mutex is left out.
constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int busy_timeout_ms = 5000;

}  // namespace

DbConnection::DbConnection(SqliteConnection connection, std::filesystem::path file_path)
    : m_connection(std::move(connection)), m_file_path(std::move(file_path))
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
    if (auto pragmas = connection.execute_script("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !pragmas.ok())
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
