# Writes a C++ source that holds every migration script of MIGRATIONS_DIR as a string literal, in
# the order of the file names (001_…, 002_…). The file name without ".sql" is the migration's name.
#
#   cmake -DMIGRATIONS_DIR=<dir> -DOUTPUT=<file.cpp> -P embed_migrations.cmake

file(GLOB scripts LIST_DIRECTORIES false "${MIGRATIONS_DIR}/*.sql")
list(SORT scripts)

set(delimiter "qv_sql")
set(entries "")
set(count 0)
foreach(script IN LISTS scripts)
    get_filename_component(name "${script}" NAME_WE)
    file(READ "${script}" sql)
    string(FIND "${sql}" ")${delimiter}\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${script} contains the literal delimiter )${delimiter}\"")
    endif()
    string(APPEND entries "    Migration{\"${name}\", R\"${delimiter}(${sql})${delimiter}\"},\n")
    math(EXPR count "${count} + 1")
endforeach()

set(text "// Generated from src/db/migrations/*.sql by embed_migrations.cmake; edit the scripts, not this file.
#include \"db/migration.h\"

#include <array>

namespace quelvane {

namespace {
constexpr std::array<Migration, ${count}> migrations{{
${entries}}};
}  // namespace

std::span<const Migration> built_in_migrations()
{
    return migrations;
}

}  // namespace quelvane
")

file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
