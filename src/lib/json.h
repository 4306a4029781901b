#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace quelvane {

/// Every JSON value that crosses the command boundary keeps its members in insertion order.
using Json = nlohmann::ordered_json;

/// The value, or JSON null when it is absent.
template <class T>
Json optional_json(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

}  // namespace quelvane
