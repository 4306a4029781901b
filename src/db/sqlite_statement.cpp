/*
 * Owns one sqlite3_stmt, finalising it on destruction and on move assignment, and keeps the
 * connection's sqlite3 handle to read error messages. Each bind returns a SqliteFailure when
 * SQLite gives a code other than OK. step advances to the next row, and run repeats step until the
 * statement is done. The column readers read whatever row the last step produced. An empty
 * statement, whose sqlite3_stmt is null, counts zero parameters and zero columns and steps
 * straight to done.
 */
#include "db/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

namespace quelvane {

SqliteStatement::~SqliteStatement()
{
    // sqlite3_finalize on null does nothing, so empty and moved-from statements destruct quietly.
    sqlite3_finalize(m_statement);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_statement(std::exchange(other.m_statement, nullptr))
{
}

// Any statement already held is finalised before the other's is taken; the self-check keeps a
// self-move from finalising its own statement.
SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_statement);
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

SqliteFailure SqliteStatement::failure(int code) const
{
    // A default-constructed statement has no handle, so the failure falls back to SQLite's generic
    // text for the code.
    return SqliteFailure{code, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code)};
}

int SqliteStatement::parameter_count() const
{
    // The null check makes an empty statement report 0, so bind_json_parameters accepts an empty
    // list for it.
    return m_statement ? sqlite3_bind_parameter_count(m_statement) : 0;
}

Result<void, SqliteFailure> SqliteStatement::bind_null(int index)
{
    if (const int rc = sqlite3_bind_null(m_statement, index); rc != SQLITE_OK)
        return failure(rc);
    return {};
}

Result<void, SqliteFailure> SqliteStatement::bind_int64(int index, std::int64_t value)
{
    if (const int rc = sqlite3_bind_int64(m_statement, index, value); rc != SQLITE_OK)
        return failure(rc);
    return {};
}

Result<void, SqliteFailure> SqliteStatement::bind_double(int index, double value)
{
    if (const int rc = sqlite3_bind_double(m_statement, index, value); rc != SQLITE_OK)
        return failure(rc);
    return {};
}

Result<void, SqliteFailure> SqliteStatement::bind_text(int index, std::string_view value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may go away once this returns; the
    // 64-bit length takes sizes beyond int.
    const int rc = sqlite3_bind_text64(m_statement, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        return failure(rc);
    return {};
}

Result<bool, SqliteFailure> SqliteStatement::step()
{
    // An empty statement counts as done at once, so run on it succeeds without touching SQLite.
    if (!m_statement)
        return false;
    switch (const int rc = sqlite3_step(m_statement)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    // Every other code, such as SQLITE_BUSY or a constraint failure, becomes a failure carrying
    // SQLite's message.
    default: return failure(rc);
    }
}

Result<void, SqliteFailure> SqliteStatement::run()
{
    while (true) {
        // Each row is stepped over and dropped; the first failing step ends the loop with its
        // failure.
        auto more = step();
        if (!more.ok())
            return std::move(more).error();
        if (!more.value())
            return {};
    }
}

int SqliteStatement::column_count() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

std::string_view SqliteStatement::column_name(int column) const
{
    const char *name = sqlite3_column_name(m_statement, column);
    // A null name becomes an empty view, so callers never build a string from null.
    return name ? std::string_view(name) : std::string_view();
}

int SqliteStatement::column_type(int column) const
{
    // The storage class belongs to the current row's value, so one column can report different
    // types from row to row.
    return sqlite3_column_type(m_statement, column);
}

std::int64_t SqliteStatement::column_int64(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqliteStatement::column_double(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

std::string_view SqliteStatement::column_text(int column) const
{
    // The text pointer comes first: asking for the size before it could hand back a UTF-16 length.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // A NULL value gives a null pointer and reads as an empty view; a returned view stays valid
    // only until the next step or finalize.
    return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

int SqliteStatement::column_bytes(int column) const
{
    return sqlite3_column_bytes(m_statement, column);
}

}  // namespace quelvane
