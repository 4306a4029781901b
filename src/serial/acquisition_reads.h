#pragma once

#include "lib/result.h"
#include "lib/roast_data_event.h"
#include "serial/register_map.h"

#include <cstdint>
#include <vector>

namespace quelvane {

class S7Session;
class ModbusSession;

/// One data block the S7 read step reads, from byte 0.
struct S7BlockPlan
{
    std::uint16_t db_number = 0;
    std::uint32_t size = 0;  // bytes
};

/// The data blocks of a map, ascending: the map's own block (at least `readSize` bytes) and every
/// block an enabled sensor names (at least 40 bytes), each large enough for its sensors.
std::vector<S7BlockPlan> plan_s7_blocks(const S7RegisterMap &map);

/// Reads every block of the map, falling back to 80 and then 40 bytes for a block that does not
/// answer; fails only when no block could be read.
Result<std::vector<DbBlock>> read_db_blocks(S7Session &session, const S7RegisterMap &map);

/// One run of registers read with one (function code, unit id).
struct ModbusGroup
{
    std::uint8_t function_code = 0;
    std::uint8_t unit_id = 0;
    std::uint32_t start = 0;  // first register
    std::uint32_t end = 0;    // one past the last register
};

/// The read groups of a map, in ascending (function code, unit id).
std::vector<ModbusGroup> plan_modbus_groups(const ModbusRegisterMap &map);

/// The registers one group read, from its first register.
struct ModbusGroupValues
{
    ModbusGroup group;
    std::vector<std::uint16_t> registers;
};

/// The registers of the whole mapped range and the address of its first register (where groups
/// overlap, the later group's values stand), and each group's own registers.
struct ModbusRange
{
    std::vector<std::uint16_t> registers;
    std::uint16_t start = 0;
    std::vector<ModbusGroupValues> groups;
};

/// Reads every group of the map in requests of at most 125 registers.
Result<ModbusRange> read_modbus_grouped(ModbusSession &session, const ModbusRegisterMap &map);

/// The single block a Modbus poll publishes: the decoded values of every enabled sensor, each from
/// the registers of its own (function code, unit id) group.
DbBlock modbus_block(const ModbusRegisterMap &map, const ModbusRange &range);

/// "00 1A FF".
std::string hex_bytes(std::span<const std::uint8_t> bytes);

}  // namespace quelvane
