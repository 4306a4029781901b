#pragma once

#include "db/migration.h"
#include "lib/result.h"

#include <span>

namespace quelvane {

class SqliteConnection;

/// Brings the database up to date: creates `schema_migrations` if needed, then runs, in list order,
/// every migration whose name it has not recorded.
///
/// Each migration is atomic: its statements and its record commit together or not at all, so a
/// failure (a bad script, a full disk, a crash) leaves the database as it was before that
/// migration, ready to try it again at the next start.
Result<void> apply_migrations(SqliteConnection &connection, std::span<const Migration> migrations);

}  // namespace quelvane
