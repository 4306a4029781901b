#pragma once

#include "db/db_connection.h"
#include "lib/json.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quelvane::test {

/// Opens (and migrates) the database in `data_dir`; fails the test when that fails.
std::shared_ptr<DbConnection> open_database(const std::filesystem::path &data_dir);

/// Runs one SELECT and returns its rows as objects, as `db_query` would.
Json select(DbConnection &db, const std::string &sql);
Json select(SqliteConnection &connection, const std::string &sql);

/// Runs a script of statements; fails the test when one fails.
void execute(DbConnection &db, const std::string &script);
void execute(SqliteConnection &connection, const std::string &script);

/// A database file in `data_dir` that stopped after the first `steps` built-in migrations, with
/// `legacy_rows` (a script) run on it with foreign keys on, as an older version would have left it.
void build_database_at_step(const std::filesystem::path &data_dir, std::size_t steps,
                            const std::string &legacy_rows = {});

}  // namespace quelvane::test
