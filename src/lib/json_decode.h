#pragma once

#include "lib/json.h"

#include <concepts>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

/// A JSON value that does not have the shape a command argument needs. Thrown only inside decoding
/// and turned into the command's argument error by the registry; it never leaves a command call.
class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace decode_detail {
/// How an unexpected value is named in messages: `string "abc"`, `integer `7``, `null`, …
std::string describe(const Json &value);
[[noreturn]] void invalid_type(const Json &value, std::string_view expected);
[[noreturn]] void invalid_integer(const Json &value, std::string_view expected);
}  // namespace decode_detail

/// Converts a JSON value into `T`, or throws `DecodeError` with a message such as
/// "invalid type: string \"5\", expected i64". Request records specialise it.
template <class T>
struct Decoder;

template <class T>
T decode(const Json &value)
{
    return Decoder<T>::decode(value);
}

template <>
struct Decoder<Json>
{
    static Json decode(const Json &value) { return value; }
};

template <>
struct Decoder<bool>
{
    static bool decode(const Json &value)
    {
        if (!value.is_boolean())
            decode_detail::invalid_type(value, "a boolean");
        return value.get<bool>();
    }
};

template <>
struct Decoder<std::string>
{
    static std::string decode(const Json &value)
    {
        if (!value.is_string())
            decode_detail::invalid_type(value, "a string");
        return value.get<std::string>();
    }
};

template <std::integral T>
    requires(!std::same_as<T, bool>)
struct Decoder<T>
{
    static constexpr std::string_view expected()
    {
        if constexpr (std::is_signed_v<T>)
            return sizeof(T) == 1 ? "i8" : sizeof(T) == 2 ? "i16" : sizeof(T) == 4 ? "i32" : "i64";
        else
            return sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : sizeof(T) == 4 ? "u32" : "u64";
    }

    static T decode(const Json &value)
    {
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                decode_detail::invalid_integer(value, expected());
            return static_cast<T>(v);
        }
        if (value.is_number_integer()) {
            const auto v = value.get<std::int64_t>();
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min())
                || (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                decode_detail::invalid_integer(value, expected());
            return static_cast<T>(v);
        }
        decode_detail::invalid_type(value, expected());
    }
};

template <std::floating_point T>
struct Decoder<T>
{
    static T decode(const Json &value)
    {
        if (!value.is_number())
            decode_detail::invalid_type(value, sizeof(T) == 4 ? "f32" : "f64");
        return value.get<T>();
    }
};

template <class T>
struct Decoder<std::optional<T>>
{
    static std::optional<T> decode(const Json &value)
    {
        if (value.is_null())
            return std::nullopt;
        return Decoder<T>::decode(value);
    }
};

template <class T>
struct Decoder<std::vector<T>>
{
    static std::vector<T> decode(const Json &value)
    {
        if (!value.is_array())
            decode_detail::invalid_type(value, "a sequence");
        std::vector<T> out;
        out.reserve(value.size());
        for (const auto &item : value)
            out.push_back(Decoder<T>::decode(item));
        return out;
    }
};

/// Checks that `value` is an object; `what` names the record in the message ("struct QueryRequest").
const Json &expect_object(const Json &value, std::string_view what);

/// A required member: absent gives "missing field `key`".
template <class T>
T field(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end())
        throw DecodeError("missing field `" + std::string(key) + "`");
    return decode<T>(*it);
}

/// An optional member: absent or null gives `std::nullopt`.
template <class T>
std::optional<T> optional_field(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    return decode<T>(*it);
}

/// A member with a default: absent or null gives `fallback`.
template <class T>
T field_or(const Json &object, std::string_view key, T fallback)
{
    auto value = optional_field<T>(object, key);
    return value ? std::move(*value) : std::move(fallback);
}

}  // namespace quelvane
