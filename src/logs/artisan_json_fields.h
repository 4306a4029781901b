#pragma once

#include "lib/result.h"
#include "logs/artisan_fields.h"

#include <nlohmann/json.hpp>

#include <string_view>

namespace quelvane {

/// The members the import needs from a log parsed as JSON; a value that is no object has none.
ArtisanFields artisan_fields_from_json(const nlohmann::json &log);

/// A log's Python-literal text read through the codec: `python_repr_to_json`, a JSON parse, then
/// the members. Reads any text the codec makes valid JSON of; fails with "JSON parse error: …".
Result<ArtisanFields> read_artisan_fields_via_json(std::string_view text);

}  // namespace quelvane
