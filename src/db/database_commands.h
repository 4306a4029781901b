#pragma once

#include "lib/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

class CommandRegistry;
class DbConnection;

/// One SQL statement with its parameters, the first binding ?1 (`db_query`, `db_query_table`,
/// `db_execute`, and each element of `db_execute_batch`).
struct QueryRequest
{
    std::string sql;
    std::vector<Json> params;
};

/// One element of `db_execute_batch`'s `statements`: the same two fields.
struct ExecuteRequest : QueryRequest
{
};

/// What one changing statement did.
struct ExecuteResult
{
    std::int64_t rows_affected = 0;
    /// The connection's most recent inserted row id, empty while nothing was ever inserted.
    std::optional<std::int64_t> last_insert_id;
};

void to_json(Json &out, const ExecuteResult &result);

/// On the shared connection: `db_query` (rows as objects keyed by column name), `db_query_table`
/// ({"columns": [names], "rows": [[values]]}, for long lists), `db_execute` and `db_execute_batch`.
void register_database_commands(CommandRegistry &registry, std::shared_ptr<DbConnection> db);

/// `db_get_migrations`: the built-in migration list; it needs no database.
void register_migration_list_command(CommandRegistry &registry);

}  // namespace quelvane
