/*
 * Reads roaster command maps out of stored JSON columns, filling defaults for absent fields, and
 * answers lookups by command id: the map holding a command, its control type code, its display
 * label and the switch state the PLC reports. CommandMap::parse unwraps the column with
 * decode_stored, then builds one RoasterCommand per object entry with parse_command. Each entry's
 * list position is its default display order. from_columns parses all three columns and splits the
 * legacy map into buttons and sliders only when neither split column yields a map.
 */
#include "roasting/command_map.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace quelvane {
namespace {

/// A stored JSON column may hold the object itself, its text, or that text encoded once more.
Json decode_stored(const Json &stored)
{
    Json value = stored;
    // At most two unwrapping passes: plain JSON text takes one and doubly encoded text takes two.
    // Text encoded three times stays a string, so parse rejects it as not an object.
    for (int depth = 0; depth < 2 && value.is_string(); ++depth) {
        // Parsing without exceptions turns invalid text into a discarded value, which is reported
        // as null so the caller sees a non-object.
        value = Json::parse(value.get<std::string>(), nullptr, false);
        if (value.is_discarded())
            return nullptr;
    }
    return value;
}

template <class T>
std::optional<T> optional_number(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // A key holding the wrong type counts as absent, so "min": "5" falls back to the default 0
    // rather than failing.
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<T>();
}

std::string text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const Json &object, const char *key, bool fallback)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

RoasterCommand parse_command(const Json &object, int position)
{
    RoasterCommand command;
    command.id = text(object, "id");
    command.category = text(object, "category");
    command.label_key = text(object, "labelKey");
    command.group = text(object, "group");
    // The default is the entry's index in the whole list, skipped non-object entries included. For
    // [object, 5, object] the second command gets order 2.
    command.display_order = optional_number<int>(object, "displayOrder").value_or(position);
    command.visible = flag(object, "visible", true);
    command.trigger_enabled = flag(object, "triggerEnabled", false);
    command.value = optional_number<double>(object, "value");
    // An empty writeType stays unset, leaving the planner to choose its default write type.
    if (const auto type = text(object, "writeType"); !type.empty())
        command.write_type = type;
    command.inverted = flag(object, "inverted", false);
    command.db_number = optional_number<int>(object, "dbNumber");
    command.byte_offset = optional_number<int>(object, "byteOffset");
    command.bit_offset = optional_number<int>(object, "bitOffset");
    command.address = optional_number<int>(object, "address");
    command.unit_id = optional_number<int>(object, "unitId");
    command.min = optional_number<double>(object, "min").value_or(0);
    command.max = optional_number<double>(object, "max").value_or(100);
    command.step = optional_number<double>(object, "step").value_or(1);
    command.scale = optional_number<double>(object, "scale").value_or(1);
    command.write_offset = optional_number<double>(object, "writeOffset").value_or(0);
    command.unit = text(object, "unit");
    return command;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // Going through unsigned char keeps std::tolower defined for bytes above 127.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool contains_any(std::string_view haystack, std::initializer_list<std::string_view> needles)
{
    return std::ranges::any_of(needles, [&](std::string_view n) { return haystack.find(n) != std::string_view::npos; });
}

// Copies the protocol and keeps only buttons or only non-buttons. Returns empty when none match,
// so a legacy map of buttons alone leaves no control map.
std::optional<CommandMap> only(const CommandMap &map, bool buttons)
{
    CommandMap part{map.protocol, {}};
    for (const auto &command : map.commands)
        if (command.is_button() == buttons)
            part.commands.push_back(command);
    if (part.commands.empty())
        return std::nullopt;
    return part;
}

}  // namespace

double RoasterCommand::clamp(double value) const
{
    if (is_button())
        return value;
    // Ordering the bounds first keeps std::clamp's precondition when min > max. With min 100, max
    // 0 and value 150, the result is 100.
    return std::clamp(value, std::min(min, max), std::max(min, max));
}

const RoasterCommand *CommandMap::find(std::string_view id) const
{
    // The first command with the id wins, so a later duplicate is never found.
    const auto it = std::ranges::find(commands, id, &RoasterCommand::id);
    return it == commands.end() ? nullptr : &*it;
}

std::optional<CommandMap> CommandMap::parse(const Json &stored)
{
    const Json value = decode_stored(stored);
    if (!value.is_object())
        return std::nullopt;
    const auto commands = value.find("commands");
    // A present but empty "commands" array still gives a map, just with no commands.
    if (commands == value.end() || !commands->is_array())
        return std::nullopt;
    CommandMap map;
    map.protocol = text(value, "protocol");
    int position = 0;
    for (const auto &command : *commands) {
        // Non-object entries are skipped but still advance the position used for display order.
        if (command.is_object())
            map.commands.push_back(parse_command(command, position));
        ++position;
    }
    return map;
}

RoasterCommandMaps RoasterCommandMaps::from_columns(const Json &switch_column, const Json &control_column,
                                                    const Json &legacy_column)
{
    RoasterCommandMaps maps;
    maps.switch_map = CommandMap::parse(switch_column);
    maps.control_map = CommandMap::parse(control_column);
    maps.legacy_map = CommandMap::parse(legacy_column);
    // The legacy map is only split when both split columns fail to parse. It is kept either way,
    // so map_with can still fall back to it.
    if (!maps.switch_map && !maps.control_map && maps.legacy_map) {
        maps.switch_map = only(*maps.legacy_map, true);
        maps.control_map = only(*maps.legacy_map, false);
    }
    return maps;
}

const CommandMap *RoasterCommandMaps::map_with(std::string_view id) const
{
    // Searching control before switch makes a split map answer before the legacy map it may have
    // been derived from.
    for (const auto *map : {&control_map, &switch_map, &legacy_map})
        if (*map && (*map)->find(id))
            return &**map;
    return nullptr;
}

std::optional<int> control_type_code(std::string_view command_id)
{
    const std::string id = lower(command_id);
    // The order of the tests decides overlaps: "fan_speed" gives 2 before "speed" is tried, and
    // "gas_pressure" gives 3 before "pressure" is tried.
    if (contains_any(id, {"air", "fan", "exhaust"}))
        return 2;
    if (contains_any(id, {"drum", "speed"}))
        return 1;
    if (contains_any(id, {"burner", "power", "gas"}))
        return 3;
    if (contains_any(id, {"damper", "pressure"}))
        return 0;
    return std::nullopt;
}

std::string command_label(const RoasterCommand &command)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> texts{{
        {"machine_on", "Machine ON"},   {"machine_off", "Machine OFF"}, {"light", "Light"},
        {"cooling_on", "Cooling ON"},   {"cooling_off", "Cooling OFF"}, {"stirrer_on", "Stirrer ON"},
        {"stirrer_off", "Stirrer OFF"}, {"burner_auto", "Burner Auto"}, {"airflow", "Airflow"},
        {"drum_speed", "Drum Speed"},   {"sp", "Setpoint (SP)"},        {"burner", "Burner"},
        {"group.machine", "Machine"},   {"group.burner", "Burner"},     {"group.cooling", "Cooling"},
        {"group.drum", "Drum"},         {"group.control", "Control"},
    }};
    const std::string_view key = command.label_key;
    // 7 is the length of "custom:"; the rest is shown verbatim.
    if (key.starts_with("custom:"))
        return std::string(key.substr(7));
    std::string_view name = key;
    if (name.starts_with("command."))
        name.remove_prefix(8);
    for (const auto &[known, label] : texts)
        if (known == name)
            return std::string(label);
    // The fallback splits the full key, not the stripped name. "command.foo_bar" gives "foo_bar",
    // a key without a dot is returned whole, and an empty key gives an empty label.
    const auto dot = key.rfind('.');
    return std::string(dot == std::string_view::npos ? key : key.substr(dot + 1));
}

std::optional<bool> reported_switch_state(const RoasterCommand &command, const DataPoint *latest)
{
    if (!latest)
        return std::nullopt;
    const auto reading = latest->block_value(command.id);
    if (!reading)
        return std::nullopt;
    // Any nonzero reading, negative included, reads as on. The command's inverted flag is not
    // applied here.
    return *reading != 0;
}

}  // namespace quelvane
