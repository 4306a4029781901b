#pragma once

#include "lib/json.h"

#include <optional>

namespace quelvane::ui {

/// A stored command map made ready for use: without a `commands` array it counts as absent; each
/// command gets `displayOrder` (its index) and `visible` (true) where missing, and each "slider"
/// command gets `min` 0, `max` 100, `step` 1, `scale` 1 and `unit` "" where missing.
std::optional<Json> normalize_command_map(const std::optional<Json> &map);

/// A roaster's switch (button) and control (slider) command maps.
struct CommandMaps
{
    std::optional<Json> switchMap;
    std::optional<Json> controlMap;

    friend bool operator==(const CommandMaps &, const CommandMaps &) = default;
};

/// The maps of a stored row: the two split columns when either is set; otherwise the older single
/// map split into its "button" and "slider" commands (each only when non-empty, both with the old
/// map's protocol); otherwise none.
CommandMaps resolve_command_maps(const std::optional<Json> &switchMap, const std::optional<Json> &controlMap,
                                 const std::optional<Json> &legacyMap);

}  // namespace quelvane::ui
