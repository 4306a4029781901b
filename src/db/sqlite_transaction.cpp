/*
 * Scopes one SQLite transaction. begin issues BEGIN IMMEDIATE and returns a guard, commit issues
 * COMMIT, and the destructor rolls back whatever is still open.
 */
#include "db/sqlite_transaction.h"

#include <utility>

namespace quelvane {

Result<SqliteTransaction, SqliteFailure> SqliteTransaction::begin(SqliteConnection &connection)
{
    QV_TRY(connection.execute_script("BEGIN IMMEDIATE"));
    return SqliteTransaction(connection);
}

SqliteTransaction::~SqliteTransaction()
{
    // The check skips ROLLBACK when SQLite has already ended the transaction itself, which would
    // make ROLLBACK fail. A rollback failure is dropped because a destructor cannot report it.
    if (m_connection && m_connection->in_transaction())
        (void)m_connection->execute_script("ROLLBACK");
}

// The moved-from guard holds null, so only the new owner can roll back.
SqliteTransaction::SqliteTransaction(SqliteTransaction &&other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr))
{
}

Result<void, SqliteFailure> SqliteTransaction::commit()
{
    // The pointer is cleared first, so the destructor never acts after commit, whether or not
    // COMMIT succeeded.
    SqliteConnection *connection = std::exchange(m_connection, nullptr);
    auto committed = connection->execute_script("COMMIT");
    // A failed COMMIT can leave the transaction open; it would swallow every later write.
    if (!committed.ok() && connection->in_transaction())
        (void)connection->execute_script("ROLLBACK");
    return committed;
}

}  // namespace quelvane
