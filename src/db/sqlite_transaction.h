#pragma once

#include "db/sqlite_connection.h"

namespace quelvane {

/// A transaction on a connection: rolled back when the object goes away uncommitted, so every
/// early return of a multi-statement write leaves the database as it was.
class SqliteTransaction
{
public:
    /// Begins an immediate transaction: a writer takes the write lock up front rather than failing
    /// half way through on another connection's lock.
    static Result<SqliteTransaction, SqliteFailure> begin(SqliteConnection &connection);

    ~SqliteTransaction();
    SqliteTransaction(SqliteTransaction &&other) noexcept;
    SqliteTransaction &operator=(SqliteTransaction &&) = delete;
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    Result<void, SqliteFailure> commit();

private:
    explicit SqliteTransaction(SqliteConnection &connection) : m_connection(&connection) {}

    SqliteConnection *m_connection;  // null once committed or rolled back
};

}  // namespace quelvane
