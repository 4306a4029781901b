/*
 * Reads typed values out of a database row held as a JSON object, and builds statement parameters
 * back from record fields. Each reader goes through one lookup that treats a non-object row, a
 * missing column and a NULL column alike. It then checks the stored type, so a mismatch reads as
 * absent instead of throwing.
 */
#include "data/row_fields.h"

#include <cmath>

namespace quelvane::ui {
namespace {

const Json *column_of(const Json &row, const char *column)
{
    if (!row.is_object())
        return nullptr;
    const auto it = row.find(column);
    // A NULL column counts as absent here, so no reader has to test for it separately.
    if (it == row.end() || it->is_null())
        return nullptr;
    return &*it;
}

}  // namespace

std::optional<QString> row_text(const Json &row, const char *column)
{
    const Json *value = column_of(row, column);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<int> row_int(const Json &row, const char *column)
{
    const Json *value = column_of(row, column);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    // Rounds to the nearest integer with halves away from zero, so 2.5 reads as 3 and -2.5 as -3.
    return static_cast<int>(std::lround(number));
}

std::optional<double> row_number(const Json &row, const char *column)
{
    const Json *value = column_of(row, column);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

bool row_flag(const Json &row, const char *column)
{
    const Json *value = column_of(row, column);
    // A JSON true is not a number, so only a stored numeric 1 counts; 0, 2 or 1.5 read false.
    return value != nullptr && value->is_number() && value->get<double>() == 1.0;
}

std::optional<Json> row_json(const Json &row, const char *column)
{
    const Json *value = column_of(row, column);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        return value->is_structured() ? std::optional<Json>(*value) : std::nullopt;
    const std::string &text = value->get_ref<const std::string &>();
    // Parsing without exceptions means blank or malformed text comes back discarded, and text that
    // parses to null also counts as absent.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || parsed.is_null())
        return std::nullopt;
    return parsed;
}

Json param(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json param(const QString &value)
{
    return Json(value.toStdString());
}

Json json_text_param(const std::optional<Json> &value)
{
    return value ? Json(value->dump()) : Json(nullptr);
}

std::optional<QString> json_text(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace quelvane::ui
