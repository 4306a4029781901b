/*
 * Builds the decoding error messages: describe names the kind of JSON value, with its text for
 * scalars, and the two throwers add the "invalid type" or "invalid value" prefix and the expected
 * type.
 */
#include "lib/json_decode.h"

namespace quelvane {

namespace decode_detail {

std::string describe(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean `" + value.dump() + "`";
    // dump() adds the quotes and escapes, giving string "abc".
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // Covers the remaining kinds, such as binary and discarded values.
    default: return "value";
    }
}

void invalid_type(const Json &value, std::string_view expected)
{
    throw DecodeError("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

void invalid_integer(const Json &value, std::string_view expected)
{
    throw DecodeError("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

}  // namespace decode_detail

const Json &expect_object(const Json &value, std::string_view what)
{
    // invalid_type never returns, so only an object is handed back.
    if (!value.is_object())
        decode_detail::invalid_type(value, what);
    return value;
}

}  // namespace quelvane
