#pragma once

#include "lib/json.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// Readers of one database row (a JSON object of column values): NULL, a missing column or a value of
/// another type reads as absent.
std::optional<QString> row_text(const Json &row, const char *column);
std::optional<int> row_int(const Json &row, const char *column);
std::optional<double> row_number(const Json &row, const char *column);
/// True only when the column holds exactly 1 (how the database stores booleans).
bool row_flag(const Json &row, const char *column);
/// A column of JSON text, parsed; absent when NULL, blank or not JSON.
std::optional<Json> row_json(const Json &row, const char *column);

/// A statement parameter: the value, or NULL when absent.
Json param(const std::optional<QString> &value);
Json param(const QString &value);
template <class T>
Json param(const std::optional<T> &value)
{
    return optional_json(value);
}
/// JSON kept in the database is stored as its text.
Json json_text_param(const std::optional<Json> &value);

/// The parameters of a statement that takes one record id (?1).
inline Json id_params(const QString &id)
{
    return Json::array({id.toStdString()});
}

/// Matches the record with one id (removing a record from a store's list).
struct has_id
{
    QString id;
    template <class Record>
    bool operator()(const Record &record) const
    {
        return record.id == id;
    }
};

/// A JSON string member as text; absent when missing or not a string.
std::optional<QString> json_text(const Json &object, const char *key);

}  // namespace quelvane::ui
