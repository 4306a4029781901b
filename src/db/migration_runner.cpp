/*
 * Brings a database's schema up to date by recording each migration's name in `schema_migrations`
 * and applying the unrecorded ones in list order. `apply_migrations` creates the record table,
 * asks `is_recorded` for each migration, and hands each pending one to `apply_one`, switching
 * foreign keys off around it when the script asks for that. `apply_one` runs the script and its
 * record row in one BEGIN IMMEDIATE transaction and calls `roll_back` on any failed step. The loop
 * stops at the first failure, so migrations before it stay committed and later ones are left for
 * the next run.
 */
#include "db/migration_runner.h"

#include "db/sqlite_connection.h"

#include <string>

namespace quelvane {

namespace {

// `version` holds the migration name, and IF NOT EXISTS makes this statement do nothing on every
// run after the first.
constexpr auto create_record_table = R"(CREATE TABLE IF NOT EXISTS schema_migrations (
    version TEXT PRIMARY KEY,
    applied_at TEXT NOT NULL DEFAULT (datetime('now'))
))";

AppError migration_failed(const Migration &migration, const SqliteFailure &failure)
{
    return AppError::database("Migration " + std::string(migration.name) + " failed: " + failure.message);
}

// COUNT always yields one row, so `row.value()` is true in practice; a step that yields no row
// still reads as not recorded.
Result<bool, SqliteFailure> is_recorded(SqliteConnection &connection, const Migration &migration)
{
    auto statement = connection.prepare("SELECT COUNT(*) FROM schema_migrations WHERE version = ?1");
    if (!statement.ok())
        return std::move(statement).error();
    QV_TRY(statement->bind_text(1, migration.name));
    auto row = statement->step();
    if (!row.ok())
        return std::move(row).error();
    return row.value() && statement->column_int64(0) > 0;
}

// `version` is the primary key, so a name that is already present makes this insert fail, and
// `apply_one` then rolls the migration back.
Result<void, SqliteFailure> record(SqliteConnection &connection, const Migration &migration)
{
    auto statement = connection.prepare("INSERT INTO schema_migrations (version) VALUES (?1)");
    if (!statement.ok())
        return std::move(statement).error();
    QV_TRY(statement->bind_text(1, migration.name));
    return statement->run();
}

void roll_back(SqliteConnection &connection)
{
    // Some failures (a full disk, an I/O error) already ended the transaction; then there is
    // nothing left to undo and ROLLBACK's own complaint says only that.
    if (connection.in_transaction())
        (void)connection.execute_script("ROLLBACK");
}

/// Runs one migration inside its own transaction, with its record.
Result<void> apply_one(SqliteConnection &connection, const Migration &migration)
{
    // IMMEDIATE takes the write lock before any statement of the script runs, so a competing
    // writer is met here and not halfway through the script.
    if (auto begun = connection.execute_script("BEGIN IMMEDIATE"); !begun.ok())
        return migration_failed(migration, begun.error());
    if (auto ran = connection.execute_script(std::string(migration.sql)); !ran.ok()) {
        roll_back(connection);
        return migration_failed(migration, ran.error());
    }
    if (auto recorded = record(connection, migration); !recorded.ok()) {
        roll_back(connection);
        return AppError::database(recorded.error().message);
    }
    // A failed COMMIT can leave the transaction open, so it is rolled back as well; `roll_back`
    // skips the ROLLBACK when it has already ended.
    if (auto committed = connection.execute_script("COMMIT"); !committed.ok()) {
        roll_back(connection);
        return migration_failed(migration, committed.error());
    }
    return {};
}

}  // namespace

Result<void> apply_migrations(SqliteConnection &connection, std::span<const Migration> migrations)
{
    if (auto created = connection.execute_script(create_record_table); !created.ok())
        return AppError::database(created.error().message);

    for (const auto &migration : migrations) {
        auto recorded = is_recorded(connection, migration);
        if (!recorded.ok())
            return AppError::database(recorded.error().message);
        if (recorded.value())
            continue;

        // PRAGMA foreign_keys does nothing inside a transaction, so a rebuild that must not cascade
        // switches enforcement off before its transaction begins and back on once it has ended.
        const bool foreign_keys_off = migration.needs_foreign_keys_off();
        // If switching enforcement off fails, no transaction has been opened yet, so returning
        // here leaves the database untouched.
        if (foreign_keys_off) {
            if (auto off = connection.execute_script("PRAGMA foreign_keys=OFF"); !off.ok())
                return migration_failed(migration, off.error());
        }
        auto applied = apply_one(connection, migration);
        // Enforcement is switched back on whether or not the migration succeeded. A failed ON is
        // reported only when the migration itself committed; when both fail, the migration's own
        // error is returned.
        if (foreign_keys_off) {
            auto on = connection.execute_script("PRAGMA foreign_keys=ON");
            if (applied.ok() && !on.ok())
                return AppError::database("PRAGMA failed: " + on.error().message);
        }
        if (!applied.ok())
            return applied;
    }
    return {};
}

}  // namespace quelvane
