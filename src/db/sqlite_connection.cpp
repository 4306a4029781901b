/*
 * Owns one sqlite3 handle as a move-only value and reports SQLite errors as a SqliteFailure
 * carrying the result code and SQLite's message. open creates the handle and switches on extended
 * result codes. prepare hands out SqliteStatement objects that share the same handle. The
 * remaining methods pass counts and transaction state straight through from SQLite.
 */
#include "db/sqlite_connection.h"

#include <sqlite3.h>

#include <utility>

namespace quelvane {

Result<SqliteConnection, SqliteFailure> SqliteConnection::open(const std::filesystem::path &path, int flags)
{
    sqlite3 *db = nullptr;
    // SQLite takes a narrow C string, so the path goes through path.string() before the call.
    const int rc = sqlite3_open_v2(path.string().c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite hands back a handle even when opening fails; it carries the message and must be closed.
        SqliteFailure failure{rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
        // sqlite3_close on a null handle does nothing, so this holds even when no handle came
        // back.
        sqlite3_close(db);
        return failure;
    }
    // With extended codes, failures carry finer codes, such as SQLITE_CONSTRAINT_UNIQUE (2067) in
    // place of SQLITE_CONSTRAINT (19).
    sqlite3_extended_result_codes(db, 1);
    return SqliteConnection(db);
}

SqliteConnection::~SqliteConnection()
{
    // Statements are owned by their `SqliteStatement`s, which never outlive a command, so closing
    // here finds none left.
    sqlite3_close(m_db);
}

// The moved-from object keeps a null handle, so its destructor's close does nothing.
SqliteConnection::SqliteConnection(SqliteConnection &&other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

SqliteConnection &SqliteConnection::operator=(SqliteConnection &&other) noexcept
{
    // Without the self-check, a self-move would close the handle it is about to keep.
    if (this != &other) {
        sqlite3_close(m_db);
        m_db = std::exchange(other.m_db, nullptr);
    }
    return *this;
}

SqliteFailure SqliteConnection::failure(int code) const
{
    // sqlite3_errmsg reports the latest call on the handle, so this must run straight after the
    // call that failed.
    return SqliteFailure{code, sqlite3_errmsg(m_db)};
}

Result<void, SqliteFailure> SqliteConnection::set_busy_timeout(int milliseconds)
{
    if (const int rc = sqlite3_busy_timeout(m_db, milliseconds); rc != SQLITE_OK)
        return failure(rc);
    return {};
}

Result<void, SqliteFailure> SqliteConnection::execute_script(const std::string &sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
    if (rc == SQLITE_OK)
        return {};
    SqliteFailure out{rc, message ? message : sqlite3_errmsg(m_db)};
    sqlite3_free(message);
    return out;
}

Result<SqliteStatement, SqliteFailure> SqliteConnection::prepare(std::string_view sql, std::string_view *tail)
{
    sqlite3_stmt *statement = nullptr;
    const char *rest = nullptr;
    // Passing the byte length lets sql be a view that is not null-terminated.
    const int rc = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &statement, &rest);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return failure(rc);
    }
    // rest points into sql's own buffer, so for "SELECT 1; SELECT 2" the tail is " SELECT 2".
    if (tail)
        *tail = rest ? sql.substr(static_cast<std::size_t>(rest - sql.data())) : std::string_view();
    // SQL holding only blanks or comments yields a null statement, which becomes an empty
    // SqliteStatement.
    return SqliteStatement(m_db, statement);
}

std::int64_t SqliteConnection::changes() const
{
    return sqlite3_changes64(m_db);
}

std::int64_t SqliteConnection::total_changes() const
{
    return sqlite3_total_changes64(m_db);
}

std::int64_t SqliteConnection::last_insert_rowid() const
{
    return sqlite3_last_insert_rowid(m_db);
}

bool SqliteConnection::in_transaction() const
{
    // SQLite leaves autocommit mode while a transaction is open, so 0 here means one is active.
    return sqlite3_get_autocommit(m_db) == 0;
}

}  // namespace quelvane
