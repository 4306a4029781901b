/*
 * Each merge function looks up one member of a JSON object and leaves the caller's field untouched
 * when that member is absent. Otherwise it either overwrites the field or returns an error text
 * naming the key, so a caller can merge field by field and stop at the first failure.
 */
#include "roasting/settings_json.h"

#include <cmath>

namespace quelvane::settings_json {

namespace {

// A stored null is treated exactly like a missing member, so it keeps the current value instead of
// failing the type check.
const Json *member(const Json &object, std::string_view key)
{
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string wrong_type(std::string_view key, std::string_view expected)
{
    return "`" + std::string(key) + "` must be " + std::string(expected);
}

}  // namespace

Result<void, std::string> merge_number(const Json &object, std::string_view key, double &field)
{
    if (const Json *value = member(object, key)) {
        if (!value->is_number())
            return wrong_type(key, "a number");
        field = value->get<double>();
    }
    return {};
}

Result<void, std::string> merge_integer(const Json &object, std::string_view key, int &field)
{
    // Only whole values within ±1e9 pass before the conversion to int: 3.0 is accepted, while 3.5
    // or 2e10 is reported as not a whole number.
    if (const Json *value = member(object, key)) {
        if (!value->is_number() || std::trunc(value->get<double>()) != value->get<double>()
            || std::fabs(value->get<double>()) > 1e9)
            return wrong_type(key, "a whole number");
        field = value->get<int>();
    }
    return {};
}

Result<void, std::string> merge_bool(const Json &object, std::string_view key, bool &field)
{
    if (const Json *value = member(object, key)) {
        if (!value->is_boolean())
            return wrong_type(key, "true or false");
        field = value->get<bool>();
    }
    return {};
}

Result<void, std::string> merge_string(const Json &object, std::string_view key, std::string &field)
{
    if (const Json *value = member(object, key)) {
        if (!value->is_string())
            return wrong_type(key, "a string");
        field = value->get<std::string>();
    }
    return {};
}

}  // namespace quelvane::settings_json
