#pragma once

#include "db/sqlite_statement.h"
#include "lib/json.h"
#include "lib/result.h"

#include <string>
#include <utility>
#include <vector>

namespace quelvane {

/// Binds JSON values to a statement's parameters in order (the first to ?1): null as NULL, booleans
/// as 1/0, integers that fit 64 signed bits as INTEGER, larger ones and fractions as REAL, strings
/// as TEXT, arrays and objects as their compact JSON text. The count must match the statement's.
Result<void, SqliteFailure> bind_json_parameters(SqliteStatement &statement, const std::vector<Json> &params);

/// One column of the current row as JSON: INTEGER as an integer, REAL as a number (null when not
/// finite), TEXT as a string, a BLOB as "[blob N bytes]", NULL as null. No storage class is
/// converted into another.
Json column_to_json(const SqliteStatement &statement, int column);

/// Which column fills each member of a row object: names in ascending byte order, and for a name
/// that several columns share, the last of them.
using RowLayout = std::vector<std::pair<std::string, int>>;
RowLayout row_layout(const SqliteStatement &statement);

/// The current row as a JSON object laid out by `layout`.
Json row_to_json(const SqliteStatement &statement, const RowLayout &layout);

/// The names of a statement's result columns, in statement order.
Json column_names(const SqliteStatement &statement);

/// The current row as a JSON array of its values in statement order.
Json row_to_array(const SqliteStatement &statement);

}  // namespace quelvane
