#pragma once

#include "lib/json.h"
#include "roasting/data_point.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

/// One entry of a roaster's command map: where and how to write a switch ("button") or a setpoint
/// ("slider") on the PLC.
struct RoasterCommand
{
    std::string id;
    std::string category;  ///< "button"; anything else is a setpoint
    std::string label_key;
    std::string group;
    int display_order = 0;
    bool visible = true;
    bool trigger_enabled = false;
    std::optional<double> value;  ///< buttons: fixed value to write; for "pulse" the length in ms
    std::optional<std::string> write_type;  ///< "bool", "int" or "pulse"
    bool inverted = false;
    std::optional<int> db_number;
    std::optional<int> byte_offset;
    std::optional<int> bit_offset;
    std::optional<int> address;
    std::optional<int> unit_id;
    double min = 0;
    double max = 100;
    double step = 1;
    double scale = 1;
    double write_offset = 0;
    std::string unit;

    bool is_button() const { return category == "button"; }
    /// `value` clamped to [`min`, `max`]; buttons pass unchanged.
    double clamp(double value) const;
    /// What a press of the button writes: its set value, else 1.
    double press_value() const { return value.value_or(1); }
};

/// A command map: the protocol and its commands.
struct CommandMap
{
    std::string protocol;  ///< "s7", "modbus" or "websocket"
    std::vector<RoasterCommand> commands;

    /// The command with this id, or null.
    const RoasterCommand *find(std::string_view id) const;

    /// Reads a stored map (JSON object or its text, possibly encoded twice), filling defaults; empty
    /// when the value has no `commands` list.
    static std::optional<CommandMap> parse(const Json &stored);
};

/// The command maps of one roaster as they are stored: the switch and control maps, and the older
/// single map that rows from before the split still carry.
struct RoasterCommandMaps
{
    std::optional<CommandMap> switch_map;
    std::optional<CommandMap> control_map;
    std::optional<CommandMap> legacy_map;

    /// Normalises the three stored columns: the split maps when either is present, else the legacy
    /// map's buttons and sliders split into them.
    static RoasterCommandMaps from_columns(const Json &switch_column, const Json &control_column,
                                           const Json &legacy_column);

    /// The map holding a command with `id`: control first, then switch, then legacy; null when none.
    const CommandMap *map_with(std::string_view id) const;
};

/// The control-event type code of a command, by its id (case-insensitive substrings): air, fan or
/// exhaust → air (2); drum or speed → drum (1); burner, power or gas → power (3); damper or
/// pressure → pressure (0). Empty for any other command. Playback, triggers and manual controls all
/// use this one mapping so a batch stores the same type for the same command.
std::optional<int> control_type_code(std::string_view command_id);

/// The display label of a command: the text after "custom:", the English command text of a known
/// key, else the part after the last ".".
std::string command_label(const RoasterCommand &command);

/// The state the PLC reports for a switch: the latest reading under the command's id, on when it is
/// not 0; nothing when the roaster's register map does not read it (then no state is shown).
std::optional<bool> reported_switch_state(const RoasterCommand &command, const DataPoint *latest);

}  // namespace quelvane
