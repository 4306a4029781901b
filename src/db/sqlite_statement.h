#pragma once

#include "lib/app_error.h"
#include "lib/result.h"

#include <cstdint>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace quelvane {

/// One prepared SQLite statement, finalised when the object goes away. An empty statement (from
/// SQL that holds only blanks or comments) has no parameters, no columns and no rows.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3 *db, sqlite3_stmt *statement) : m_db(db), m_statement(statement) {}
    ~SqliteStatement();

    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool empty() const { return m_statement == nullptr; }

    /// The highest parameter number the statement declares (?1, ?2, … or plain ?).
    int parameter_count() const;
    Result<void, SqliteFailure> bind_null(int index);
    Result<void, SqliteFailure> bind_int64(int index, std::int64_t value);
    Result<void, SqliteFailure> bind_double(int index, double value);
    Result<void, SqliteFailure> bind_text(int index, std::string_view value);

    /// Runs the statement to its next row: true when a row is ready, false when it is done.
    Result<bool, SqliteFailure> step();
    /// Runs the statement to completion, passing over any rows.
    Result<void, SqliteFailure> run();

    int column_count() const;
    std::string_view column_name(int column) const;
    /// SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL of the current row.
    int column_type(int column) const;
    std::int64_t column_int64(int column) const;
    double column_double(int column) const;
    std::string_view column_text(int column) const;
    int column_bytes(int column) const;

private:
    SqliteFailure failure(int code) const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
};

}  // namespace quelvane
