#pragma once

#include "db/sqlite_statement.h"
#include "lib/app_error.h"
#include "lib/result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace quelvane {

/// One open SQLite database connection, closed when the object goes away. It does no locking of
/// its own beyond SQLite's: whoever shares it serialises the use (see `DbConnection`).
class SqliteConnection
{
public:
    /// Opens `path` with SQLite's `flags` (SQLITE_OPEN_…). The failure carries SQLite's message.
    static Result<SqliteConnection, SqliteFailure> open(const std::filesystem::path &path, int flags);

    ~SqliteConnection();
    SqliteConnection(SqliteConnection &&other) noexcept;
    SqliteConnection &operator=(SqliteConnection &&other) noexcept;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    Result<void, SqliteFailure> set_busy_timeout(int milliseconds);

    /// Runs a script of any number of statements, each to completion, stopping at the first failure.
    Result<void, SqliteFailure> execute_script(const std::string &sql);

    /// Prepares the first statement of `sql`; `tail` (when given) receives the text after it.
    Result<SqliteStatement, SqliteFailure> prepare(std::string_view sql, std::string_view *tail = nullptr);

    /// Rows changed by the most recent INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    /// Rows changed since the connection opened, by every statement and trigger.
    std::int64_t total_changes() const;
    /// The row id of the most recent successful INSERT on this connection, 0 when there was none.
    std::int64_t last_insert_rowid() const;
    /// True while a transaction is open.
    bool in_transaction() const;

    sqlite3 *handle() const { return m_db; }

private:
    explicit SqliteConnection(sqlite3 *db) : m_db(db) {}
    SqliteFailure failure(int code) const;

    sqlite3 *m_db = nullptr;
};

}  // namespace quelvane
