#pragma once

#include "lib/json.h"
#include "lib/result.h"
#include "roasting/command_map.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

/// One back-end write command: its name ("serial_write_db", …) and the `request` argument.
struct DeviceWrite
{
    std::string command;
    Json request;
    /// How long to wait after the previous write of the same plan (the length of a pulse).
    std::chrono::milliseconds delay_before{0};

    /// The full argument object the command takes: {"request": …}.
    Json arguments() const { return Json{{"request", request}}; }
};

/// The writes that carry out one command, in order.
struct CommandPlan
{
    std::string command_id;
    std::vector<DeviceWrite> writes;
    /// The setpoint actually written after clamping to the command's range, in engineering units.
    std::optional<double> setpoint;
    /// The value asked for, when clamping changed it.
    std::optional<double> clamped_from;
};

/// How a setpoint outside the command's range is treated.
enum class RangePolicy { clamp, pass };

/// The writes for executing command `id` of `map` with `value`: a button switches on when
/// `value` ≠ 0, anything else writes `value` as a setpoint (clamped to its range unless told
/// otherwise). A missing command, a Modbus command without an address and the "websocket" protocol
/// are errors, so no caller takes them for a write that happened.
Result<CommandPlan> plan_command(const CommandMap &map, std::string_view id, double value,
                                 RangePolicy range = RangePolicy::clamp);

/// The writes that switch button `id` off explicitly: the opposite of what a press writes, even for
/// a command with a set value (a press of which always writes that value). A pulse has no off state
/// and plans no write.
Result<CommandPlan> plan_switch_off(const CommandMap &map, std::string_view id);

}  // namespace quelvane
