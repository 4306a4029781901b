#pragma once

#include "lib/result.h"
#include "logs/artisan_fields.h"
#include "logs/artisan_log.h"

#include <filesystem>
#include <string_view>

namespace quelvane {

/// Reads the Artisan log at `path` (".alog", ".json", or a ZIP archive holding one) as a roast
/// curve with times relative to CHARGE. Blocking: callers run it on the blocking pool.
Result<ImportArtisanResponse> import_artisan_file(const std::filesystem::path &path);

/// The same from the log's text (the Python-literal or JSON form); `path` only names the log when
/// it has no title.
Result<ImportArtisanResponse> import_artisan_text(std::string_view text, const std::filesystem::path &path);

/// The same from the members already read from a log.
Result<ImportArtisanResponse> import_artisan_fields(const ArtisanFields &log, const std::filesystem::path &path);

}  // namespace quelvane
