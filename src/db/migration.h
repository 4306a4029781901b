#pragma once

#include <span>
#include <string_view>

namespace quelvane {

/// One step of the database schema: a name recorded in `schema_migrations` once it has run, and a
/// script of one or more SQL statements.
///
/// The runner wraps each script in a transaction of its own, so a script never opens or ends one.
/// A script that says "PRAGMA foreign_keys=OFF" gets foreign keys switched off around that
/// transaction (the pragma has no effect inside one) and on again afterwards.
struct Migration
{
    std::string_view name;
    std::string_view sql;

    /// Whether the script has to run with foreign key enforcement off.
    bool needs_foreign_keys_off() const;
};

/// The built-in migrations, in the order they apply. Names are part of the file format: a shipped
/// name never changes, moves or gets new SQL.
std::span<const Migration> built_in_migrations();

}  // namespace quelvane
