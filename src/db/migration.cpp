/*
 * Decides by a plain, case-sensitive text search whether a script needs foreign keys off.
 */
#include "db/migration.h"

namespace quelvane {

bool Migration::needs_foreign_keys_off() const
{
    return sql.find("PRAGMA foreign_keys=OFF") != std::string_view::npos;
}

}  // namespace quelvane
