/*
 * Converts JSON values into SQLite statement parameters, and the columns of result rows back into
 * JSON. bind_json_parameters checks the argument count against the statement, then binds each
 * value by its JSON type through bind_one. On the read side, column_to_json maps one column of the
 * current row by its storage class. row_layout works out the member-to-column order once per
 * statement, and row_to_json applies that order to each row. column_names and row_to_array give
 * the positional form, in which duplicate column names are all kept.
 */
#include "db/sql_values.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace quelvane {

namespace {

Result<void, SqliteFailure> bind_one(SqliteStatement &statement, int index, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return statement.bind_null(index);
    case Json::value_t::boolean: return statement.bind_int64(index, value.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer: return statement.bind_int64(index, value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        // Unsigned values up to 9223372036854775807 bind as INTEGER; 9223372036854775808 and above
        // only fit as REAL and lose precision past 2^53.
        if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return statement.bind_int64(index, static_cast<std::int64_t>(number));
        return statement.bind_double(index, static_cast<double>(number));
    }
    case Json::value_t::number_float: return statement.bind_double(index, value.get<double>());
    // get_ref reads the string without copying it; bind_text makes SQLite's own copy.
    case Json::value_t::string: return statement.bind_text(index, value.get_ref<const std::string &>());
    // Arrays, objects and any type not listed above bind as their compact dump() text, so [1,2]
    // arrives as the TEXT "[1,2]".
    default: return statement.bind_text(index, value.dump());
    }
}

}  // namespace

Result<void, SqliteFailure> bind_json_parameters(SqliteStatement &statement, const std::vector<Json> &params)
{
    // parameter_count is the highest parameter number, so "SELECT ?1, ?3" takes 3 even though it
    // names only two.
    const int expected = statement.parameter_count();
    // The count must match exactly; a short list would otherwise leave the remaining parameters
    // NULL without a word. The failure uses SQLITE_RANGE and names both counts.
    if (params.size() != static_cast<std::size_t>(expected)) {
        return SqliteFailure{SQLITE_RANGE, "wrong number of parameters: the statement takes " + std::to_string(expected)
                                               + ", " + std::to_string(params.size()) + " given"};
    }
    for (std::size_t i = 0; i < params.size(); ++i)
        QV_TRY(bind_one(statement, static_cast<int>(i) + 1, params[i]));
    return {};
}

Json column_to_json(const SqliteStatement &statement, int column)
{
    switch (statement.column_type(column)) {
    case SQLITE_INTEGER: return statement.column_int64(column);
    case SQLITE_FLOAT: {
        const double number = statement.column_double(column);
        // JSON has no value for infinity, so an infinite REAL comes back as null rather than as
        // unwritable JSON.
        return std::isfinite(number) ? Json(number) : Json(nullptr);
    }
    // The text is copied because the view points into SQLite's memory, which the next step or
    // finalize releases.
    case SQLITE_TEXT: return std::string(statement.column_text(column));
    // The bytes of a blob are never returned; a 16-byte blob reads as "[blob 16 bytes]".
    case SQLITE_BLOB: return "[blob " + std::to_string(statement.column_bytes(column)) + " bytes]";
    default: return nullptr;
    }
}

RowLayout row_layout(const SqliteStatement &statement)
{
    RowLayout layout;
    const int count = statement.column_count();
    layout.reserve(static_cast<std::size_t>(count));
    // Each name is paired with its column index before sorting, so the index survives the reorder.
    for (int column = 0; column < count; ++column)
        layout.emplace_back(std::string(statement.column_name(column)), column);
    // A stable sort keeps columns of one name in statement order, so the last of each run wins.
    std::stable_sort(layout.begin(), layout.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    RowLayout unique;
    unique.reserve(layout.size());
    // Example: columns (b, a, b) sort to (a,1), (b,0), (b,2) and collapse to (a,1), (b,2), so
    // member b reads column 2.
    for (auto &entry : layout) {
        if (!unique.empty() && unique.back().first == entry.first)
            unique.back().second = entry.second;
        else
            unique.push_back(std::move(entry));
    }
    return unique;
}

Json row_to_json(const SqliteStatement &statement, const RowLayout &layout)
{
    // The value is created as an object up front, so get_ref to object_t finds a real container
    // instead of throwing on null.
    Json row(Json::value_t::object);
    auto &members = row.get_ref<Json::object_t &>();
    members.reserve(layout.size());
    // Names in a layout are unique, so members go straight to the end without the map's look-up.
    for (const auto &[name, column] : layout)
        members.Container::emplace_back(name, column_to_json(statement, column));
    return row;
}

Json column_names(const SqliteStatement &statement)
{
    // Unlike row_layout, this keeps every column, duplicates included, in statement order,
    // matching row_to_array position for position.
    Json names(Json::value_t::array);
    const int count = statement.column_count();
    names.get_ref<Json::array_t &>().reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column)
        names.push_back(std::string(statement.column_name(column)));
    return names;
}

Json row_to_array(const SqliteStatement &statement)
{
    Json row(Json::value_t::array);
    auto &values = row.get_ref<Json::array_t &>();
    const int count = statement.column_count();
    values.reserve(static_cast<std::size_t>(count));
    for (int column = 0; column < count; ++column)
        values.push_back(column_to_json(statement, column));
    return row;
}

}  // namespace quelvane
