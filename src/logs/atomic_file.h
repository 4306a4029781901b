#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quelvane {

/// Replaces the file at `path` with `content` all at once: the bytes go to a temporary file in the
/// same directory, which is renamed over `path` only when it was written completely. A failure
/// leaves the earlier file (or none) and no temporary file behind.
std::error_code write_file_atomically(const std::filesystem::path &path, std::string_view content);

}  // namespace quelvane
