#include "db/database_commands.h"

#include "db/db_connection.h"
#include "db/migration.h"
#include "db/sql_values.h"
#include "lib/command_registry.h"

#include <sqlite3.h>

namespace quelvane {

template <>
struct Decoder<QueryRequest>
{
    static QueryRequest decode(const Json &value)
    {
        expect_object(value, "struct QueryRequest");
        return QueryRequest{
            .sql = field<std::string>(value, "sql"),
            .params = field<std::vector<Json>>(value, "params"),
        };
    }
};

void to_json(Json &out, const ExecuteResult &result)
{
    out = Json::object();
    out["rowsAffected"] = result.rows_affected;
    out["lastInsertId"] = optional_json(result.last_insert_id);
}

template <>
struct Decoder<ExecuteRequest>
{
    static ExecuteRequest decode(const Json &value)
    {
        expect_object(value, "struct ExecuteRequest");
        ExecuteRequest request;
        request.sql = field<std::string>(value, "sql");
        request.params = field<std::vector<Json>>(value, "params");
        return request;
    }
};

namespace {

/// Prepares the one statement of `sql`. Callers send one statement per call; a second one would
/// otherwise be dropped without a word, so it is refused instead.
Result<SqliteStatement, SqliteFailure> prepare_single(SqliteConnection &connection, std::string_view sql)
{
    std::string_view tail;
    auto statement = connection.prepare(sql, &tail);
    if (!statement.ok() || tail.empty())
        return statement;
    auto next = connection.prepare(tail);
    if (!next.ok())
        return std::move(next).error();
    if (!next->empty())
        return SqliteFailure{SQLITE_ERROR, "only one statement per call is accepted"};
    return statement;
}

/// Runs one query: `start` makes the result from the prepared statement, then `read_row` adds each
/// row to it in turn.
template <class Start, class ReadRow>
Result<Json> collect_rows(SqliteConnection &connection, const QueryRequest &request, Start start, ReadRow read_row)
{
    auto prepared = prepare_single(connection, request.sql);
    if (!prepared.ok())
        return AppError::database("Prepare failed: " + prepared.error().message);
    auto &statement = prepared.value();
    if (auto bound = bind_json_parameters(statement, request.params); !bound.ok())
        return AppError::database("Query failed: " + bound.error().message);
    Json collected = start(statement);
    while (true) {
        auto row = statement.step();
        if (!row.ok())
            return AppError::database("Query failed: " + row.error().message);
        if (!row.value())
            break;
        read_row(statement, collected);
    }
    return collected;
}

Result<Json> run_query(SqliteConnection &connection, const QueryRequest &request)
{
    RowLayout layout;
    return collect_rows(
        connection, request,
        [&](const SqliteStatement &statement) {
            layout = row_layout(statement);
            return Json::array();
        },
        [&](const SqliteStatement &statement, Json &rows) { rows.push_back(row_to_json(statement, layout)); });
}

/// The result as a table: its column names once, and every row as an array of values in that
/// order. A long list read this way takes far less memory and time than row objects, which repeat
/// every name in every row.
Result<Json> run_table_query(SqliteConnection &connection, const QueryRequest &request)
{
    return collect_rows(
        connection, request,
        [](const SqliteStatement &statement) {
            Json table = Json::object();
            table["columns"] = column_names(statement);
            table["rows"] = Json::array();
            return table;
        },
        [](const SqliteStatement &statement, Json &table) { table["rows"].push_back(row_to_array(statement)); });
}

/// Runs one changing statement; a failure carries SQLite's message for the caller to prefix.
Result<ExecuteResult, SqliteFailure> run_statement(SqliteConnection &connection, const QueryRequest &request)
{
    auto statement = prepare_single(connection, request.sql);
    if (!statement.ok())
        return std::move(statement).error();
    QV_TRY(bind_json_parameters(statement.value(), request.params));
    const auto changes_before = connection.total_changes();
    QV_TRY(statement->run());

    ExecuteResult result;
    // SQLite keeps the count of the last INSERT, UPDATE or DELETE across other statements; a
    // statement that changed nothing (DDL, a SELECT) reports 0 rather than that stale count.
    result.rows_affected = connection.total_changes() != changes_before ? connection.changes() : 0;
    if (const auto id = connection.last_insert_rowid(); id > 0)
        result.last_insert_id = id;
    return result;
}

void restore_foreign_keys(SqliteConnection &connection)
{
    (void)connection.execute_script("PRAGMA foreign_keys=ON");
}

Result<std::vector<ExecuteResult>> run_batch(SqliteConnection &connection, const std::vector<ExecuteRequest> &statements)
{
    // Foreign keys are off for the whole batch: a caller rewriting a parent row with INSERT OR
    // REPLACE keeps its dependent rows, and rows may arrive in any order.
    if (auto off = connection.execute_script("PRAGMA foreign_keys=OFF"); !off.ok())
        return AppError::database("PRAGMA OFF failed: " + off.error().message);
    if (auto begun = connection.execute_script("BEGIN"); !begun.ok()) {
        restore_foreign_keys(connection);
        return AppError::database("BEGIN failed: " + begun.error().message);
    }

    std::vector<ExecuteResult> results;
    results.reserve(statements.size());
    for (const auto &request : statements) {
        auto result = run_statement(connection, request);
        if (!result.ok()) {
            (void)connection.execute_script("ROLLBACK");
            restore_foreign_keys(connection);
            return AppError::database("Batch execute failed: " + result.error().message);
        }
        results.push_back(result.value());
    }

    if (auto committed = connection.execute_script("COMMIT"); !committed.ok()) {
        // A transaction left open would swallow every later command's writes into a commit that
        // never comes; the batch has failed, so it is undone.
        if (connection.in_transaction())
            (void)connection.execute_script("ROLLBACK");
        restore_foreign_keys(connection);
        return AppError::database("COMMIT failed: " + committed.error().message);
    }
    restore_foreign_keys(connection);
    return results;
}

}  // namespace

void register_database_commands(CommandRegistry &registry, std::shared_ptr<DbConnection> db)
{
    registry.add<QueryRequest>("db_query", {"request"}, [db](QueryRequest request) -> Result<Json> {
        return db->with_lock([&](SqliteConnection &connection) { return run_query(connection, request); });
    });

    registry.add<QueryRequest>("db_query_table", {"request"}, [db](QueryRequest request) -> Result<Json> {
        return db->with_lock([&](SqliteConnection &connection) { return run_table_query(connection, request); });
    });

    registry.add<QueryRequest>("db_execute", {"request"}, [db](QueryRequest request) -> Result<ExecuteResult> {
        auto result = db->with_lock([&](SqliteConnection &connection) { return run_statement(connection, request); });
        if (!result.ok())
            return AppError::database("Execute failed: " + result.error().message);
        return result.value();
    });

    registry.add<std::vector<ExecuteRequest>>(
        "db_execute_batch", {"statements"},
        [db](std::vector<ExecuteRequest> statements) -> Result<std::vector<ExecuteResult>> {
            return db->with_lock([&](SqliteConnection &connection) { return run_batch(connection, statements); });
        });
}

void register_migration_list_command(CommandRegistry &registry)
{
    registry.add<>("db_get_migrations", {}, []() -> Result<Json> {
        Json list = Json::array();
        for (const auto &migration : built_in_migrations())
            list.push_back(Json::array({std::string(migration.name), std::string(migration.sql)}));
        return list;
    });
}

}  // namespace quelvane
