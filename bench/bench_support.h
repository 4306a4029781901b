#pragma once

#include "lib/command_registry.h"
#include "lib/json.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quelvane::bench {

/// A database directory of its own, removed at the end.
struct ScratchDir
{
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quelvane-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

/// The result of a command that must succeed.
inline Json must(CallOutcome outcome)
{
    if (!outcome.ok())
        throw std::runtime_error(outcome.error().text);
    return std::move(outcome).value();
}

}  // namespace quelvane::bench
