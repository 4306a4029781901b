/*
 * Binds typed C++ values to the numbered parameters of SQLite statements, then prepares or runs
 * those statements with the values attached. prepare_bound prepares the SQL through the
 * connection, then numbers the values from ?1 in argument order and picks a bind_value overload
 * for each one. execute calls prepare_bound and then runs the statement to completion. An
 * std::optional argument binds NULL when empty; otherwise it goes through the overload for the
 * type it holds.
 */
#pragma once

#include "db/sqlite_connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

// Typed binding for statements the back end writes itself; an empty optional binds NULL.
inline Result<void, SqliteFailure> bind_value(SqliteStatement &statement, int index, std::string_view value)
{
    // Every text overload goes through bind_text, which binds with SQLITE_TRANSIENT so SQLite
    // copies the bytes; the caller's string need not outlive the statement.
    return statement.bind_text(index, value);
}

inline Result<void, SqliteFailure> bind_value(SqliteStatement &statement, int index, const std::string &value)
{
    return statement.bind_text(index, value);
}

inline Result<void, SqliteFailure> bind_value(SqliteStatement &statement, int index, const char *value)
{
    return statement.bind_text(index, value);
}

inline Result<void, SqliteFailure> bind_value(SqliteStatement &statement, int index, double value)
{
    return statement.bind_double(index, value);
}

inline Result<void, SqliteFailure> bind_value(SqliteStatement &statement, int index, std::int64_t value)
{
    return statement.bind_int64(index, value);
}

// Without this overload a std::uint8_t would convert equally well to std::int64_t and to double,
// and the call would be ambiguous; here it widens to a 64-bit INTEGER, so 255 binds as 255.
inline Result<void, SqliteFailure> bind_value(SqliteStatement &statement, int index, std::uint8_t value)
{
    return statement.bind_int64(index, value);
}

template <class T>
Result<void, SqliteFailure> bind_value(SqliteStatement &statement, int index, const std::optional<T> &value)
{
    // For example, an empty std::optional<std::string> binds NULL, and a filled one binds its
    // string as TEXT.
    if (!value)
        return statement.bind_null(index);
    return bind_value(statement, index, *value);
}

/// Prepares `sql` and binds `values` to ?1, ?2, … left to right, stopping at the first failure.
template <class... Values>
Result<SqliteStatement, SqliteFailure> prepare_bound(SqliteConnection &connection, std::string_view sql,
                                                     const Values &...values)
{
    auto statement = connection.prepare(sql);
    if (!statement.ok())
        return std::move(statement).error();
    // index is pre-incremented before each bind, so the first value lands on ?1 and the third on
    // ?3.
    int index = 0;
    // bound starts out as success, so the first bind runs. The comma fold visits values left to
    // right and skips every bind after bound holds a failure, so the failure kept is the first
    // one. With no values, nothing is bound.
    Result<void, SqliteFailure> bound;
    ((bound.ok() ? (void)(bound = bind_value(statement.value(), ++index, values)) : void()), ...);
    QV_TRY(bound);
    return std::move(statement).value();
}

/// Prepares `sql`, binds `values` and runs it to completion.
template <class... Values>
Result<void, SqliteFailure> execute(SqliteConnection &connection, std::string_view sql, const Values &...values)
{
    // A prepare or bind failure returns before run, so a partly bound statement never executes.
    auto statement = prepare_bound(connection, sql, values...);
    if (!statement.ok())
        return std::move(statement).error();
    return statement->run();
}

}  // namespace quelvane
