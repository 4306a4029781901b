/*
 * Prepares stored roaster command maps for use. normalize_command_map checks that a map has a
 * `commands` array and fills missing display and slider defaults. resolve_command_maps prefers the
 * two split maps and otherwise splits an older single map into its button and slider commands.
 */
#include "data/command_maps.h"

namespace quelvane::ui {
namespace {

void set_default(Json &command, const char *key, Json value)
{
    // A key that is present is kept as it is, even when its value is null.
    if (!command.contains(key))
        command[key] = std::move(value);
}

std::optional<Json> commands_of_category(const Json &legacy, const char *category)
{
    Json picked = Json::array();
    // The legacy map was normalized before this call, so `commands` exists and is an array.
    for (const Json &command : legacy["commands"]) {
        if (command.is_object() && command.value("category", std::string()) == category)
            picked.push_back(command);
    }
    // A category with no commands gives an absent map, not an empty one.
    if (picked.empty())
        return std::nullopt;
    Json map = Json::object();
    map["protocol"] = legacy.contains("protocol") ? legacy["protocol"] : Json(nullptr);
    map["commands"] = std::move(picked);
    // The commands already got their defaults from the legacy normalization, so displayOrder keeps
    // the position in the old map. A button at legacy index 3 stays at 3, even when it is the
    // first button.
    return normalize_command_map(map);
}

}  // namespace

std::optional<Json> normalize_command_map(const std::optional<Json> &map)
{
    if (!map || !map->is_object() || !map->contains("commands") || !(*map)["commands"].is_array())
        return std::nullopt;
    Json normalized = *map;
    // The index counts every entry, including non-objects, so displayOrder is always the array
    // position: in [5, {...}] the object gets 1.
    int index = 0;
    for (Json &command : normalized["commands"]) {
        if (command.is_object()) {
            set_default(command, "displayOrder", index);
            set_default(command, "visible", true);
            if (command.value("category", std::string()) == "slider") {
                set_default(command, "min", 0);
                set_default(command, "max", 100);
                set_default(command, "step", 1);
                set_default(command, "scale", 1);
                set_default(command, "unit", "");
            }
        }
        ++index;
    }
    return normalized;
}

CommandMaps resolve_command_maps(const std::optional<Json> &switchMap, const std::optional<Json> &controlMap,
                                 const std::optional<Json> &legacyMap)
{
    // When either split map is present, the legacy map is ignored. This holds even if that map
    // normalizes to absent.
    if (switchMap || controlMap)
        return CommandMaps{normalize_command_map(switchMap), normalize_command_map(controlMap)};
    const std::optional<Json> legacy = normalize_command_map(legacyMap);
    if (!legacy)
        return {};
    return CommandMaps{commands_of_category(*legacy, "button"), commands_of_category(*legacy, "slider")};
}

}  // namespace quelvane::ui
