/*
 * Turns one command id and value into the ordered device writes that carry it out over S7 or
 * Modbus. plan looks the command up, rejects other protocols, then sends buttons to s7_button or
 * modbus_button and turns every other command into a scaled setpoint write. Switch tells the
 * builders whether the on/off state comes from the value or is an explicit off. The two public
 * entry points differ only in the Switch and range policy they pass. Each failure is logged and
 * returned as a serial AppError.
 */
#include "roasting/command_plan.h"

#include "lib/log.h"

#include <cmath>
#include "roasting/number_text.h"

namespace quelvane {
namespace {

using std::chrono::milliseconds;

enum class Switch { from_value, on, off };

// The command's value is the pulse length in ms, rounded: 250.4 gives 250. A missing, zero or
// negative value gives 100 ms.
milliseconds pulse_length(const RoasterCommand &command)
{
    const double length = command.value.value_or(0);
    return milliseconds(length > 0 ? static_cast<long long>(std::llround(length)) : 100);
}

long long raw_setpoint(const RoasterCommand &command, double value)
{
    // The offset is added before scaling: value 200, offset -50 and scale 10 give 1500, rounded to
    // the nearest whole number.
    return std::llround((value + command.write_offset) * command.scale);
}

Json s7_bit(const RoasterCommand &command, bool value)
{
    // Missing S7 address parts are written as 0.
    return Json{{"dbNumber", command.db_number.value_or(0)},
                {"byteOffset", command.byte_offset.value_or(0)},
                {"bitOffset", command.bit_offset.value_or(0)},
                {"value", value}};
}

Json s7_int(const RoasterCommand &command, long long value)
{
    return Json{{"dbNumber", command.db_number.value_or(0)}, {"start", command.byte_offset.value_or(0)}, {"value", value}};
}

Json modbus(int address, const RoasterCommand &command, Json value)
{
    // A missing unit id defaults to 1.
    return Json{{"address", address}, {"value", std::move(value)}, {"unitId", command.unit_id.value_or(1)}};
}

std::vector<DeviceWrite> s7_button(const RoasterCommand &command, bool on, Switch how)
{
    // Without a write type, a negative bit offset selects an integer write and anything else, an
    // absent offset included, selects a bit write.
    const std::string type = command.write_type.value_or(command.bit_offset.value_or(0) < 0 ? "int" : "bool");
    if (type == "pulse") {
        if (how == Switch::off)
            return {};
        // The pulse writes false at once, then true after the pulse length has passed.
        return {{"serial_write_db_bool", s7_bit(command, false), milliseconds(0)},
                {"serial_write_db_bool", s7_bit(command, true), pulse_length(command)}};
    }
    if (type == "bool") {
        // A set value wins over the on/off asked for, so a press always writes the same state;
        // switching off explicitly writes the opposite of that state.
        bool state = command.value && how == Switch::from_value ? *command.value != 0 : on;
        if (how == Switch::off)
            state = command.value ? *command.value == 0 : false;
        // Comparing with inverted flips the written bit for inverted commands: state on with
        // inverted set writes false.
        return {{"serial_write_db_bool", s7_bit(command, state != command.inverted), milliseconds(0)}};
    }
    // Integer buttons write their rounded set value when pressed and 1 or 0 otherwise. An explicit
    // off always writes 0, and inverted is ignored.
    long long value = on ? 1 : 0;
    if (command.value && how != Switch::off)
        value = std::llround(*command.value);
    return {{"serial_write_db", s7_int(command, value), milliseconds(0)}};
}

Result<std::vector<DeviceWrite>> modbus_button(const RoasterCommand &command, bool on, Switch how)
{
    // The Modbus address prefers address and falls back to byteOffset.
    const auto address = command.address ? command.address : command.byte_offset;
    Log::debug("[executeModbusButton] " + command.id
               + " address=" + (command.address ? std::to_string(*command.address) : "-")
               + " byteOffset=" + (command.byte_offset ? std::to_string(*command.byte_offset) : "-")
               + " writeType=" + command.write_type.value_or("-")
               + " value=" + (command.value ? number_text(*command.value) : "-") + " on=" + (on ? "true" : "false"));
    if (!address) {
        Log::warn("[executeModbusButton] no address or byteOffset for: " + command.id);
        return AppError::serial("No address or byteOffset for command: " + command.id);
    }
    const std::string type = command.write_type.value_or("int");
    if (type == "bool")
        return std::vector<DeviceWrite>{{"serial_write_coil", modbus(*address, command, on != command.inverted), milliseconds(0)}};
    if (type == "pulse") {
        if (how == Switch::off)
            return std::vector<DeviceWrite>{};
        return std::vector<DeviceWrite>{{"serial_write_register", modbus(*address, command, 0), milliseconds(0)},
                                        {"serial_write_register", modbus(*address, command, 1), pulse_length(command)}};
    }
    long long value = on ? 1 : 0;
    if (command.value && how != Switch::off)
        value = std::llround(*command.value);
    return std::vector<DeviceWrite>{{"serial_write_register", modbus(*address, command, value), milliseconds(0)}};
}

Result<CommandPlan> plan(const CommandMap &map, std::string_view id, double value, RangePolicy range, Switch how)
{
    const RoasterCommand *command = map.find(id);
    if (!command) {
        Log::warn("[executeCommand] Command not found: " + std::string(id));
        return AppError::serial("Command not found: " + std::string(id));
    }
    Log::debug("[executeCommand] " + command->id + " protocol=" + map.protocol + " category=" + command->category
               + " value=" + number_text(value));
    // The protocol is checked after the lookup, so an unknown id reports as missing whatever the
    // protocol is.
    if (map.protocol != "s7" && map.protocol != "modbus") {
        if (map.protocol == "websocket")
            Log::warn("[executeCommand] Websocket not yet implemented");
        return AppError::serial("No write path for protocol \"" + map.protocol + "\"");
    }

    CommandPlan result{command->id, {}, std::nullopt, std::nullopt};
    // An explicit off is never on; otherwise any nonzero value means on.
    const bool on = how == Switch::from_value ? value != 0 : how == Switch::on;
    if (command->is_button()) {
        if (map.protocol == "s7") {
            result.writes = s7_button(*command, on, how);
        } else {
            QV_TRY_ASSIGN(result.writes, modbus_button(*command, on, how));
        }
        return result;
    }

    // Under pass, the value is written as asked and clamped_from stays empty. Under clamp, min 0,
    // max 100 and value 120 give setpoint 100 with clamped_from 120.
    const double setpoint = range == RangePolicy::clamp ? command->clamp(value) : value;
    if (setpoint != value) {
        result.clamped_from = value;
        Log::info("[executeCommand] " + command->id + " value " + number_text(value) + " clamped to "
                  + number_text(setpoint) + " (range " + number_text(command->min) + " to " + number_text(command->max)
                  + ")");
    }
    result.setpoint = setpoint;
    // The raw value comes from the clamped setpoint, so scaling never pushes an out-of-range
    // request onto the device.
    const long long raw = raw_setpoint(*command, setpoint);
    if (map.protocol == "s7") {
        result.writes = {{"serial_write_db", s7_int(*command, raw), milliseconds(0)}};
        return result;
    }
    // Only the Modbus setpoint path needs an address; the S7 write above uses the DB number and
    // byte offset with their 0 defaults.
    const auto address = command->address ? command->address : command->byte_offset;
    if (!address) {
        Log::warn("[executeModbusSlider] no address or byteOffset for: " + command->id);
        return AppError::serial("No address or byteOffset for command: " + command->id);
    }
    result.writes = {{"serial_write_register", modbus(*address, *command, raw), milliseconds(0)}};
    return result;
}

}  // namespace

Result<CommandPlan> plan_command(const CommandMap &map, std::string_view id, double value, RangePolicy range)
{
    return plan(map, id, value, range, Switch::from_value);
}

Result<CommandPlan> plan_switch_off(const CommandMap &map, std::string_view id)
{
    // For a non-button command this plans a write of setpoint 0, unclamped, since pass skips the
    // range.
    return plan(map, id, 0, RangePolicy::pass, Switch::off);
}

}  // namespace quelvane
