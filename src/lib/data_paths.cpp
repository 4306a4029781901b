/*
 * Resolves the per-user data directory from XDG_DATA_HOME, then HOME, taking a variable only when
 * it is set, non-empty and absolute.
 */
#include "lib/data_paths.h"

#include <cstdlib>

namespace quelvane {

Result<std::filesystem::path, std::string> default_data_dir()
{
    namespace fs = std::filesystem;
    // XDG asks that a relative XDG_DATA_HOME be ignored.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "quelvane-scope";
    if (const char *home = std::getenv("HOME"); home && *home && fs::path(home).is_absolute())
        return fs::path(home) / ".local" / "share" / "quelvane-scope";
    // Reached when both variables are unset, empty or relative.
    return std::string("Failed to resolve app data directory");
}

}  // namespace quelvane
