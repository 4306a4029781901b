#pragma once

#include "lib/result.h"

#include <filesystem>

namespace quelvane {

/// The per-user application data directory shared by the desktop application and the command-line
/// client: `$XDG_DATA_HOME/quelvane-scope`, or `~/.local/share/quelvane-scope`.
/// Fails with "Failed to resolve app data directory" when neither variable is usable.
Result<std::filesystem::path, std::string> default_data_dir();

}  // namespace quelvane
