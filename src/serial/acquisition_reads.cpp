/*
 * Plans and performs one poll's reads for both protocols. For S7, the enabled sensors are grouped
 * by data block, each read is sized to cover its sensors, and each block is read from byte 0 with
 * smaller fallback reads, then decoded into a DbBlock. For Modbus, the enabled sensors are merged
 * into one register span per (function code, unit id). Each span is read in chunks and also laid
 * into one combined range, and modbus_block then decodes each sensor from its own group's
 * registers.
 */
#include "serial/acquisition_reads.h"

#include "serial/modbus_session.h"
#include "serial/s7_session.h"

#include <algorithm>
#include <map>

namespace quelvane {

namespace {

constexpr std::uint32_t first_fallback_size = 80;
constexpr std::uint32_t last_fallback_size = 40;
constexpr std::uint32_t min_extra_block_size = 40;
// 125 registers is the Modbus limit for one read of holding or input registers.
constexpr std::uint32_t max_registers_per_request = 125;

std::uint16_t sensor_block(const S7RegisterMap &map, const SensorMapping &sensor)
{
    return sensor.db_number.value_or(map.db_number);
}

std::uint16_t as_count(std::uint32_t size)
{
    // The size is clamped to 65535 so that it fits the 16-bit count of a read request.
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(size, 0xFFFF));
}

}  // namespace

std::string hex_bytes(std::span<const std::uint8_t> bytes)
{
    constexpr char digits[] = "0123456789ABCDEF";
    if (bytes.empty())
        return {};
    // n bytes take 3n − 1 characters ("00 1A FF" is 8 for 3 bytes). The separating blanks are
    // filled in up front, so the loop writes only the digits.
    std::string text(bytes.size() * 3 - 1, ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[3 * i] = digits[bytes[i] >> 4];
        text[3 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

std::vector<S7BlockPlan> plan_s7_blocks(const S7RegisterMap &map)
{
    std::map<std::uint16_t, std::uint32_t> sizes;
    // The map's own block is always planned, even with no sensors in it, so the plan never comes
    // back empty.
    sizes[map.db_number] = map.read_size;
    for (const auto &[key, sensor] : map.sensors) {
        if (!sensor.enabled)
            continue;
        const std::uint16_t db = sensor_block(map, sensor);
        const std::uint32_t end = std::uint32_t(sensor.address) + s7_sensor_width(sensor);
        // A block first named by a sensor starts at 40 bytes, and every block grows to reach its
        // furthest sensor. For example, a sensor at address 100 with width 4 makes its block
        // max(40, 104) = 104 bytes.
        auto [it, inserted] = sizes.try_emplace(db, min_extra_block_size);
        it->second = std::max(it->second, end);
    }
    std::vector<S7BlockPlan> plan;
    // std::map iterates in ascending block number, which gives the plan its order.
    for (const auto &[db, size] : sizes)
        plan.push_back({db, size});
    return plan;
}

Result<std::vector<DbBlock>> read_db_blocks(S7Session &session, const S7RegisterMap &map)
{
    const auto plan = plan_s7_blocks(map);
    std::vector<DbBlock> blocks;
    std::size_t failed = 0;
    for (const auto &[db, size] : plan) {
        auto bytes = session.read_db(db, 0, as_count(size));
        // The full size is tried first, then 80 bytes only if the full size was larger than 80,
        // then 40. A 60-byte block that fails goes straight to 40.
        if (!bytes.ok() && size > first_fallback_size)
            bytes = session.read_db(db, 0, first_fallback_size);
        if (!bytes.ok())
            bytes = session.read_db(db, 0, last_fallback_size);

        DbBlock block;
        block.db_number = db;
        // A block that could not be read is still returned, with only its number set, so the
        // result keeps one entry per planned block.
        if (!bytes.ok()) {
            ++failed;
            blocks.push_back(std::move(block));
            continue;
        }
        const auto &data = bytes.value();
        block.raw_hex = hex_bytes(data);
        block.byte_count = data.size();
        for (const auto &[key, sensor] : map.sensors) {
            if (!sensor.enabled || sensor_block(map, sensor) != db)
                continue;
            // Sensors are decoded only from the block they belong to. A sensor the decoder yields
            // no value for is left out of the block.
            if (auto value = read_sensor_s7_pub(data, sensor))
                block.set(key, *value);
        }
        blocks.push_back(std::move(block));
    }
    // The plan always holds at least the map's own block, so this fires only when one or more
    // reads were tried and every one failed. A partial success returns the blocks.
    if (failed == plan.size())
        return AppError::serial("All " + std::to_string(plan.size()) + " DB reads failed — connection lost");
    return blocks;
}

std::vector<ModbusGroup> plan_modbus_groups(const ModbusRegisterMap &map)
{
    std::map<std::pair<std::uint8_t, std::uint8_t>, ModbusGroup> groups;
    for (const auto &[key, sensor] : map.sensors) {
        if (!sensor.enabled)
            continue;
        // A sensor's own function code and unit id override the map's defaults.
        const std::uint8_t function = sensor.function_code.value_or(map.function_code);
        const std::uint8_t unit = sensor.unit_id.value_or(map.unit_id);
        const std::uint32_t start = sensor.address;
        const std::uint32_t end = start + modbus_sensor_width(sensor);
        // One group per (function code, unit id) spans from its lowest sensor start to its highest
        // sensor end, gaps included. Sensors at 10 (width 2) and 50 (width 1) give 10..51, which
        // is 41 registers.
        auto [it, inserted] = groups.try_emplace({function, unit}, ModbusGroup{function, unit, start, end});
        if (!inserted) {
            it->second.start = std::min(it->second.start, start);
            it->second.end = std::max(it->second.end, end);
        }
    }
    std::vector<ModbusGroup> plan;
    for (const auto &[key, group] : groups)
        plan.push_back(group);
    return plan;
}

Result<ModbusRange> read_modbus_grouped(ModbusSession &session, const ModbusRegisterMap &map)
{
    const auto groups = plan_modbus_groups(map);
    // With no enabled sensors, no request is sent and an empty range is returned.
    if (groups.empty())
        return ModbusRange{};
    std::uint32_t low = groups.front().start;
    std::uint32_t high = groups.front().end;
    for (const auto &group : groups) {
        low = std::min(low, group.start);
        high = std::max(high, group.end);
    }
    ModbusRange range;
    // The combined range covers every group from the lowest start to the highest end, including
    // registers between groups, which stay 0.
    range.start = static_cast<std::uint16_t>(low);
    range.registers.assign(high - low, 0);

    for (const auto &group : groups) {
        // The unit id is set on the session before each group's requests, since groups may address
        // different units.
        session.set_unit_id(group.unit_id);
        // Function code 3 (holding registers) is kept; every other code is read with 4 (input
        // registers).
        const std::uint8_t function = group.function_code == 3 ? 3 : 4;
        ModbusGroupValues read{group, std::vector<std::uint16_t>(group.end - group.start, 0)};
        // A group is read in chunks of at most 125 registers: a 300-register group is read as 125
        // at 0, 125 at 125 and 50 at 250.
        for (std::uint32_t at = group.start; at < group.end; at += max_registers_per_request) {
            const std::uint32_t count = std::min(max_registers_per_request, group.end - at);
            // A failure on any chunk fails the whole poll, discarding the groups already read.
            QV_TRY_ASSIGN(auto values, session.read_registers(function, static_cast<std::uint16_t>(at),
                                                              static_cast<std::uint16_t>(count)));
            // A reply carries exactly the registers asked for; copy no more than that in any case.
            const std::size_t copied = std::min<std::size_t>(values.size(), count);
            // A reply shorter than the request leaves the rest of that chunk at 0.
            std::copy_n(values.begin(), copied, read.registers.begin() + (at - group.start));
        }
        // Groups are copied into the combined range in plan order, so where addresses overlap the
        // later group overwrites the earlier.
        std::copy(read.registers.begin(), read.registers.end(), range.registers.begin() + (group.start - low));
        range.groups.push_back(std::move(read));
    }
    return range;
}

DbBlock modbus_block(const ModbusRegisterMap &map, const ModbusRange &range)
{
    DbBlock block;
    block.db_number = 0;
    // The byte count is two bytes per register of the combined range.
    block.byte_count = 2 * range.registers.size();
    // Holding and input registers (or two unit ids) may use the same addresses; a sensor is read
    // from its own group, never from another group's register at the same address.
    for (const auto &[key, sensor] : map.sensors) {
        const std::uint8_t function = sensor.function_code.value_or(map.function_code);
        const std::uint8_t unit = sensor.unit_id.value_or(map.unit_id);
        // This finds the group read with the sensor's effective function code and unit id.
        const auto group = std::find_if(range.groups.begin(), range.groups.end(), [&](const ModbusGroupValues &g) {
            return g.group.function_code == function && g.group.unit_id == unit;
        });
        // When no group matches that key, the sensor is decoded from the combined range instead.
        const auto value = group == range.groups.end()
            ? read_sensor_modbus_pub(range.registers, range.start, sensor)
            : read_sensor_modbus_pub(group->registers, static_cast<std::uint16_t>(group->group.start), sensor);
        if (value)
            block.set(key, *value);
    }
    return block;
}

}  // namespace quelvane
