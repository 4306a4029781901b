/*
 * Test helpers that open databases through DbConnection, run SQL on either a locked DbConnection
 * or a bare SqliteConnection, and build a database stopped part-way through the built-in
 * migrations. Failures are recorded with ADD_FAILURE and the helper returns what it has, so
 * callers check the result themselves; the DbConnection overloads only take its lock and pass the
 * bare connection on.
 */
#include "db_fixture.h"

#include "db/migration_runner.h"
#include "db/sql_values.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace quelvane::test {

std::shared_ptr<DbConnection> open_database(const std::filesystem::path &data_dir)
{
    auto opened = DbConnection::open(data_dir);
    if (!opened.ok()) {
        ADD_FAILURE() << opened.error().display();
        return nullptr;
    }
    return opened.value();
}

Json select(SqliteConnection &connection, const std::string &sql)
{
    Json rows = Json::array();
    auto statement = connection.prepare(sql);
    if (!statement.ok()) {
        ADD_FAILURE() << sql << ": " << statement.error().message;
        return rows;
    }
    // The column layout is read once and reused for every row.
    const auto layout = row_layout(statement.value());
    while (true) {
        auto row = statement->step();
        if (!row.ok()) {
            ADD_FAILURE() << sql << ": " << row.error().message;
            break;
        }
        // A false step result means the statement has no more rows.
        if (!row.value())
            break;
        rows.push_back(row_to_json(statement.value(), layout));
    }
    return rows;
}

Json select(DbConnection &db, const std::string &sql)
{
    return db.with_lock([&](SqliteConnection &connection) { return select(connection, sql); });
}

void execute(SqliteConnection &connection, const std::string &script)
{
    auto done = connection.execute_script(script);
    if (!done.ok())
        ADD_FAILURE() << done.error().message;
}

void execute(DbConnection &db, const std::string &script)
{
    db.with_lock([&](SqliteConnection &connection) { execute(connection, script); });
}

void build_database_at_step(const std::filesystem::path &data_dir, std::size_t steps, const std::string &legacy_rows)
{
    std::filesystem::create_directories(data_dir);
    // Opens the file directly instead of through DbConnection::open, so only the first steps
    // migrations are applied.
    auto opened = SqliteConnection::open(data_dir / DbConnection::file_name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto connection = std::move(opened).value();
    execute(connection, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
    auto applied = apply_migrations(connection, built_in_migrations().first(steps));
    ASSERT_TRUE(applied.ok()) << applied.error().display();
    if (!legacy_rows.empty())
        execute(connection, legacy_rows);
}

}  // namespace quelvane::test
