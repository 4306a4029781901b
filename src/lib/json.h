#pragma once

#include <nlohmann/json.hpp>

namespace quelvane {

/// Every JSON value that crosses the command boundary keeps its members in insertion order.
using Json = nlohmann::ordered_json;

}  // namespace quelvane
