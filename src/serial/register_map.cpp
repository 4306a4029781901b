/*
 * Turns register map JSON into an S7 or Modbus map, and decodes single sensor values from bytes or
 * registers read from the controller. `parse_register_map` parses with a callback that rejects
 * repeated keys, then picks the variant from the "protocol" member. It fills map-level settings
 * from defaults when they are absent and decodes each entry of "sensors"; decode and JSON errors
 * are caught and returned as text. The read functions take a raw value by data type and address,
 * and `finish` then applies scale and offset. The width functions give how many bytes or registers
 * a sensor covers.
 */
#include "serial/register_map.h"

#include "lib/json_decode.h"

#include <bit>
#include <cmath>
#include <set>
#include <vector>

namespace quelvane {

namespace {

// Parses JSON text, refusing any object that names a member twice.
Json parse_without_duplicates(std::string_view text)
{
    // Keeps one set of seen keys per open object, stacked so that nested objects are checked on
    // their own; the same key in two different objects is allowed.
    std::vector<std::set<std::string, std::less<>>> open_objects;
    const auto callback = [&](int, Json::parse_event_t event, Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
        case Json::parse_event_t::object_end: open_objects.pop_back(); break;
        case Json::parse_event_t::key: {
            const auto &key = parsed.get_ref<const std::string &>();
            // `insert` reports false for a key already seen in the innermost open object. The
            // throw leaves the parse and is caught in `parse_register_map`.
            if (!open_objects.back().insert(key).second)
                throw DecodeError("duplicate field `" + key + "`");
            break;
        }
        default: break;
        }
        // Returning true keeps every parsed value in the result.
        return true;
    };
    return Json::parse(text, callback);
}

SensorMapping decode_sensor(const Json &value)
{
    const Json &object = expect_object(value, "struct SensorMapping");
    SensorMapping sensor;
    sensor.enabled = field<bool>(object, "enabled");
    sensor.name = optional_field<std::string>(object, "name");
    sensor.unit = optional_field<std::string>(object, "unit");
    sensor.address = field<std::uint16_t>(object, "address");
    sensor.data_type = field<std::string>(object, "dataType");
    sensor.scale = field<double>(object, "scale");
    // "offset" alone falls back to 0 when absent.
    sensor.offset = field_or<double>(object, "offset", 0.0);
    sensor.decimal_places = optional_field<std::uint8_t>(object, "decimalPlaces");
    sensor.db_number = optional_field<std::uint16_t>(object, "dbNumber");
    sensor.function_code = optional_field<std::uint8_t>(object, "functionCode");
    sensor.unit_id = optional_field<std::uint8_t>(object, "unitId");
    sensor.byte_order = optional_field<std::string>(object, "byteOrder");
    return sensor;
}

SensorMap decode_sensors(const Json &map)
{
    // "sensors" is required for both protocols; a missing member becomes the error text.
    const auto it = map.find("sensors");
    if (it == map.end())
        throw DecodeError("missing field `sensors`");
    const Json &sensors = expect_object(*it, "a map");
    SensorMap out;
    for (const auto &[key, value] : sensors.items())
        out.emplace(key, decode_sensor(value));
    return out;
}

// A member with a default: absent gives the default, anything else must have the right type.
template <class T>
T member_or(const Json &object, std::string_view key, T fallback)
{
    const auto it = object.find(key);
    // A present member of the wrong type throws from `decode`, so for example "dbNumber": "2"
    // fails the whole map rather than falling back to the default.
    return it == object.end() ? fallback : decode<T>(*it);
}

double finish(double raw, const SensorMapping &sensor)
{
    // Raw 2345 with scale 10 and offset -5 gives 229.5; a scale of 0 divides by 1 instead.
    const double scale = sensor.scale == 0.0 ? 1.0 : sensor.scale;
    return raw / scale + sensor.offset;
}

bool is_32_bit(const SensorMapping &sensor)
{
    return sensor.data_type == "f32" || sensor.data_type == "u32";
}

std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // Reads four bytes from `at` with the first byte most significant; the caller checks that all
    // four are in range.
    return (static_cast<std::uint32_t>(bytes[at]) << 24) | (static_cast<std::uint32_t>(bytes[at + 1]) << 16)
           | (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
}

}  // namespace

Result<RegisterMap, std::string> parse_register_map(std::string_view json_text)
{
    // Only `DecodeError` and JSON library exceptions are turned into error text.
    try {
        const Json document = parse_without_duplicates(json_text);
        const Json &map = expect_object(document, "internally tagged enum RegisterMap");
        const auto tag = map.find("protocol");
        if (tag == map.end())
            return std::string("missing field `protocol`");
        const auto protocol = decode<std::string>(*tag);
        if (protocol == "s7") {
            S7RegisterMap s7;
            // The S7 defaults are data block 2, start byte 0 and a read size of 80.
            s7.db_number = member_or<std::uint16_t>(map, "dbNumber", 2);
            s7.start_byte = member_or<std::uint16_t>(map, "startByte", 0);
            s7.read_size = member_or<std::uint16_t>(map, "readSize", 80);
            s7.sensors = decode_sensors(map);
            return RegisterMap(std::move(s7));
        }
        if (protocol == "modbus") {
            ModbusRegisterMap modbus;
            // The Modbus defaults are function 4, start address 0, 125 registers and unit 1.
            modbus.function_code = member_or<std::uint8_t>(map, "functionCode", 4);
            modbus.start_address = member_or<std::uint16_t>(map, "startAddress", 0);
            modbus.register_count = member_or<std::uint16_t>(map, "registerCount", 125);
            modbus.unit_id = member_or<std::uint8_t>(map, "unitId", 1);
            modbus.sensors = decode_sensors(map);
            return RegisterMap(std::move(modbus));
        }
        return "unknown variant `" + protocol + "`, expected `modbus` or `s7`";
    } catch (const DecodeError &error) {
        return std::string(error.what());
    } catch (const Json::exception &error) {
        return std::string(error.what());
    }
}

std::optional<double> read_sensor_s7_pub(std::span<const std::uint8_t> block, const SensorMapping &sensor)
{
    // A disabled sensor gives nothing, while an enabled one that falls outside the data gives 0.0
    // below.
    if (!sensor.enabled)
        return std::nullopt;
    const std::size_t a = sensor.address;
    if (a >= block.size())
        return 0.0;
    const auto has = [&](std::size_t width) { return a + width <= block.size(); };
    // Data types other than the four known ones use the single byte at the address.
    double raw = block[a];
    if (sensor.data_type == "f32") {
        if (!has(4))
            return 0.0;
        const float value = std::bit_cast<float>(be32(block, a));
        // NaN and infinities become 0 before scaling.
        raw = std::isfinite(value) ? value : 0.0;
    } else if (sensor.data_type == "u32") {
        if (!has(4))
            return 0.0;
        raw = be32(block, a);
    } else if (sensor.data_type == "u16" || sensor.data_type == "i16") {
        if (!has(2))
            return 0.0;
        const auto word = static_cast<std::uint16_t>((block[a] << 8) | block[a + 1]);
        // "i16" reinterprets the same word as signed, so 0xFFFE becomes -2 where "u16" gives
        // 65534.
        raw = sensor.data_type == "u16" ? static_cast<double>(word) : static_cast<double>(static_cast<std::int16_t>(word));
    }
    return finish(raw, sensor);
}

std::optional<double> read_sensor_modbus_pub(std::span<const std::uint16_t> registers, std::uint16_t base,
                                             const SensorMapping &sensor)
{
    if (!sensor.enabled)
        return std::nullopt;
    // The subtraction wraps in 16 bits, so an address below `base` becomes large and fails the
    // range check: base 100 with address 99 gives 65535.
    const std::size_t i = static_cast<std::uint16_t>(sensor.address - base);
    if (i >= registers.size())
        return 0.0;
    // Data types other than "i16" and the 32-bit ones, "u16" included, use the register as
    // unsigned.
    double raw = registers[i];
    if (sensor.data_type == "i16") {
        raw = static_cast<std::int16_t>(registers[i]);
    } else if (is_32_bit(sensor)) {
        // A 32-bit value also needs register i+1 within the read.
        if (i + 1 >= registers.size())
            return 0.0;
        std::uint32_t high = registers[i];
        std::uint32_t low = registers[i + 1];
        // The high word comes first by default, and "LE" swaps only the two words: registers
        // 0x0001 and 0x0002 give 0x00010002, or 0x00020001 with "LE".
        if (sensor.byte_order && *sensor.byte_order == "LE")
            std::swap(high, low);
        const std::uint32_t word = (high << 16) | low;
        raw = sensor.data_type == "f32" ? static_cast<double>(std::bit_cast<float>(word)) : static_cast<double>(word);
    }
    return finish(raw, sensor);
}

std::uint16_t s7_sensor_width(const SensorMapping &sensor)
{
    return is_32_bit(sensor) ? 4 : 2;
}

std::uint16_t modbus_sensor_width(const SensorMapping &sensor)
{
    return is_32_bit(sensor) ? 2 : 1;
}

}  // namespace quelvane
