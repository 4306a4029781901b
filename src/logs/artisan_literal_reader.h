#pragma once

#include "logs/artisan_fields.h"

#include <optional>
#include <string_view>

namespace quelvane {

/// Reads the members the import needs straight from a log's Python-literal text, in one pass and
/// without building a document. Reads exactly what the JSON codec path (`python_repr_to_json`, then
/// a JSON parse) would read, but only for text in the plain form Artisan writes: anything else (a
/// syntax error, mismatched tuple brackets, a number out of range, nesting deeper than 256, …)
/// gives none, and the caller takes the codec path, which also words the error.
std::optional<ArtisanFields> read_artisan_literal(std::string_view text);

}  // namespace quelvane
