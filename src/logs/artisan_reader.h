#pragma once

#include "lib/result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace quelvane {

/// Reads the whole file at `path` as bytes. Failure: "Cannot read file {path}: {error}".
Result<std::string> read_file_bytes(const std::filesystem::path &path);

/// The log text held in the bytes of a log file: a ZIP archive (starting with "PK") gives its first
/// ".alog" or ".json" entry, read completely with its checksum verified; any other file is the text
/// itself. Invalid UTF-8 becomes U+FFFD and leading byte-order marks are removed.
Result<std::string> artisan_text_from_bytes(std::string bytes);

}  // namespace quelvane
