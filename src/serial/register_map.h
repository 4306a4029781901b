#pragma once

#include "lib/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace quelvane {

/// Where one live value lives in the controller and how its raw value becomes an engineering value.
struct SensorMapping
{
    bool enabled = false;
    std::optional<std::string> name;  // display only
    std::optional<std::string> unit;  // display only
    std::uint16_t address = 0;        // S7: byte offset in the data block; Modbus: register address
    std::string data_type;            // "f32", "u32", "u16", "i16"; anything else reads one byte / register
    double scale = 1.0;               // divisor; 0 counts as 1
    double offset = 0.0;              // added after scaling
    std::optional<std::uint8_t> decimal_places;  // display only
    std::optional<std::uint16_t> db_number;      // S7: overrides the map's data block
    std::optional<std::uint8_t> function_code;   // Modbus: overrides the map's
    std::optional<std::uint8_t> unit_id;         // Modbus: overrides the map's
    std::optional<std::string> byte_order;       // Modbus 32-bit types: "LE" puts the low word first
};

/// Sensors by sensor key ("bt", "et", "burner", …).
using SensorMap = std::map<std::string, SensorMapping, std::less<>>;

struct S7RegisterMap
{
    std::uint16_t db_number = 2;   // the default data block, always read
    std::uint16_t start_byte = 0;  // kept; reads always start at byte 0
    std::uint16_t read_size = 80;  // least number of bytes read from the default block
    SensorMap sensors;
};

struct ModbusRegisterMap
{
    std::uint8_t function_code = 4;  // 3 reads holding registers, anything else input registers
    std::uint16_t start_address = 0;     // kept, unused by acquisition
    std::uint16_t register_count = 125;  // kept, unused by acquisition
    std::uint8_t unit_id = 1;
    SensorMap sensors;
};

/// A roaster's register map, tagged by its "protocol" member ("s7" or "modbus").
using RegisterMap = std::variant<S7RegisterMap, ModbusRegisterMap>;

/// Parses register map JSON text. Any invalid member, a missing required one, or a member given
/// twice fails the whole map; the error text says why.
Result<RegisterMap, std::string> parse_register_map(std::string_view json_text);

/// Decodes one sensor from the bytes of a data block read from byte 0; nothing for a disabled sensor.
std::optional<double> read_sensor_s7_pub(std::span<const std::uint8_t> block, const SensorMapping &sensor);
/// Decodes one sensor from the registers of a read group whose first register is at `base`;
/// nothing for a disabled sensor.
std::optional<double> read_sensor_modbus_pub(std::span<const std::uint16_t> registers, std::uint16_t base,
                                             const SensorMapping &sensor);

/// Bytes an S7 sensor occupies (4 for "f32" and "u32", else 2).
std::uint16_t s7_sensor_width(const SensorMapping &sensor);
/// Registers a Modbus sensor occupies (2 for "f32" and "u32", else 1).
std::uint16_t modbus_sensor_width(const SensorMapping &sensor);

}  // namespace quelvane
