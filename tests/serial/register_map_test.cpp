/*
 * Tests parse_register_map, which turns a JSON register map into either an S7 or a Modbus variant
 * with defaults filled in, and which rejects the whole map on any fault with a message that names
 * the fault. Tests read_sensor_s7_pub, which decodes big-endian values from a DB byte block, and
 * read_sensor_modbus_pub, which decodes values from a register group starting at a base address.
 * Both decoders divide by scale, add offset, and give 0 for reads out of range.
 */
#include "serial/register_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace quelvane {
namespace {

// Returns an enabled mapping; every field not passed keeps its default.
SensorMapping sensor(std::string data_type, std::uint16_t address, double scale = 1.0, double offset = 0.0)
{
    SensorMapping s;
    s.enabled = true;
    s.data_type = std::move(data_type);
    s.address = address;
    s.scale = scale;
    s.offset = offset;
    return s;
}

TEST(RegisterMapParse, DefaultsAndOverrides)
{
    // An empty sensors object is enough; omitted S7 fields default to DB 2, 80 bytes read,
    // starting at byte 0.
    const auto s7 = parse_register_map(R"({"protocol": "s7", "sensors": {}})");
    ASSERT_TRUE(s7.ok()) << s7.error();
    const auto &s7_map = std::get<S7RegisterMap>(s7.value());
    EXPECT_EQ(s7_map.db_number, 2);
    EXPECT_EQ(s7_map.read_size, 80);
    EXPECT_EQ(s7_map.start_byte, 0);

    const auto modbus = parse_register_map(R"({"protocol": "modbus", "sensors": {}})");
    ASSERT_TRUE(modbus.ok()) << modbus.error();
    const auto &modbus_map = std::get<ModbusRegisterMap>(modbus.value());
    EXPECT_EQ(modbus_map.function_code, 4);
    EXPECT_EQ(modbus_map.unit_id, 1);
    EXPECT_EQ(modbus_map.register_count, 125);

    // Unknown members such as "triggerEnabled" and "extra" at the top level are accepted, an
    // address of 65535 (the largest u16) is accepted, and a null "name" becomes nullopt.
    const auto full = parse_register_map(R"({
        "protocol": "modbus", "functionCode": 3, "unitId": 9, "triggerEnabled": true, "extra": [1, 2],
        "sensors": {
            "bt": {"enabled": true, "name": "Bean", "unit": "°C", "address": 10, "dataType": "f32", "scale": 1,
                   "offset": -1.5, "decimalPlaces": 1, "functionCode": 4, "unitId": 2, "byteOrder": "LE",
                   "triggerEnabled": true},
            "et": {"enabled": false, "address": 65535, "dataType": "int", "scale": 0.5, "name": null}
        }})");
    ASSERT_TRUE(full.ok()) << full.error();
    const auto &map = std::get<ModbusRegisterMap>(full.value());
    EXPECT_EQ(map.function_code, 3);
    EXPECT_EQ(map.unit_id, 9);
    ASSERT_EQ(map.sensors.size(), 2U);
    const auto &bt = map.sensors.at("bt");
    EXPECT_EQ(bt.unit, "°C");
    EXPECT_EQ(bt.offset, -1.5);
    EXPECT_EQ(bt.decimal_places, 1);
    EXPECT_EQ(bt.function_code, 4);
    EXPECT_EQ(bt.unit_id, 2);
    EXPECT_EQ(bt.byte_order, "LE");
    const auto &et = map.sensors.at("et");
    EXPECT_FALSE(et.enabled);
    EXPECT_EQ(et.address, 65535);
    EXPECT_EQ(et.name, std::nullopt);
}

TEST(RegisterMapParse, AnyFaultFailsTheWholeMap)
{
    // Used twice within one sensors object to produce a duplicate key at that level.
    const std::string good_sensor = R"("bt": {"enabled": true, "address": 0, "dataType": "i16", "scale": 1})";
    struct Case
    {
        std::string json;
        std::string error;  // a part of the message
    };
    // Each case must fail, and its message must contain the given text; the cases cover the root
    // shape, required fields, wrong JSON types, values out of integer range (65536, 256, -1), null
    // in an optional field, and duplicates at every nesting level.
    const Case cases[] = {
        {"not json", "parse error"},
        {R"([])", "invalid type"},
        {R"({"sensors": {}})", "missing field `protocol`"},
        {R"({"protocol": "opcua", "sensors": {}})", "unknown variant `opcua`"},
        {R"({"protocol": 7, "sensors": {}})", "invalid type: integer `7`"},
        {R"({"protocol": "s7"})", "missing field `sensors`"},
        {R"({"protocol": "s7", "sensors": []})", "invalid type: sequence"},
        {R"({"protocol": "s7", "sensors": {"bt": {"address": 0, "dataType": "i16", "scale": 1}}})",
         "missing field `enabled`"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "dataType": "i16", "scale": 1}}})",
         "missing field `address`"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "address": 0, "scale": 1}}})",
         "missing field `dataType`"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "address": 0, "dataType": "i16"}}})",
         "missing field `scale`"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": 1, "address": 0, "dataType": "i16", "scale": 1}}})",
         "invalid type: integer `1`, expected a boolean"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "address": 65536, "dataType": "i16", "scale": 1}}})",
         "expected u16"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "address": 1.5, "dataType": "i16", "scale": 1}}})",
         "invalid type: floating point"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "address": 0, "dataType": "i16", "scale": "1"}}})",
         "expected f64"},
        {R"({"protocol": "modbus", "unitId": 256, "sensors": {}})", "expected u8"},
        {R"({"protocol": "s7", "dbNumber": -1, "sensors": {}})", "expected u16"},
        {R"({"protocol": "s7", "dbNumber": null, "sensors": {}})", "invalid type: null"},
        // A member given twice, at any level.
        {R"({"protocol": "s7", "protocol": "s7", "sensors": {}})", "duplicate field `protocol`"},
        {R"({"protocol": "s7", "sensors": {)" + good_sensor + ", " + good_sensor + "}}", "duplicate field `bt`"},
        {R"({"protocol": "s7", "sensors": {"bt": {"enabled": true, "enabled": false, "address": 0, "dataType": "i16", "scale": 1}}})",
         "duplicate field `enabled`"},
    };
    for (const auto &c : cases) {
        const auto parsed = parse_register_map(c.json);
        // ASSERT stops at the first map that parses, so the loop reports no later cases.
        ASSERT_FALSE(parsed.ok()) << c.json;
        EXPECT_THAT(parsed.error(), testing::HasSubstr(c.error)) << c.json;
    }
}

TEST(SensorDecodeS7, TypesBoundsAndScaling)
{
    // Eighty zero bytes, so unset regions decode to 0 unless a case reads past the end.
    std::vector<std::uint8_t> block(80, 0);
    // Writes the most significant byte first, the order the S7 decoder expects.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put32(0, std::bit_cast<std::uint32_t>(12.5F));
    put32(4, 0x7FC00000);  // NaN
    put32(8, 0xFFFFFFFF);
    block[12] = 0x07;
    block[13] = 0xD0;  // 2000
    block[14] = 0xFF;
    block[15] = 0x38;  // -200 as i16
    // Byte 25 holds 0xAB, which is 171, for the one-byte fallback cases.
    block[5 + 20] = 0xAB;
    // The last four bytes, 76 to 79, so an f32 at 76 just fits, while one at 78 runs past the end.
    put32(76, std::bit_cast<std::uint32_t>(99.0F));

    struct Case
    {
        SensorMapping sensor;
        double value;
    };
    // Scale divides and offset adds: the u16 at 12 reads 2000, and 2000 / 10 − 5 = 195.
    // Out-of-range reads return 0 with no offset applied, while NaN becomes 0 and then still gets
    // the offset, giving 3.
    const Case cases[] = {
        {sensor("f32", 0), 12.5},
        {sensor("f32", 76), 99.0},
        {sensor("f32", 78, 10, 5), 0.0},          // runs past the block: 0, not scaled
        {sensor("f32", 4, 1, 3), 3.0},            // NaN counts as 0 before scaling
        {sensor("u32", 8), 4294967295.0},
        {sensor("u16", 12, 10, -5), 195.0},
        {sensor("u16", 12, 0), 2000.0},           // scale 0 leaves the raw value
        {sensor("i16", 14), -200.0},
        {sensor("u16", 79), 0.0},
        {sensor("bool", 25), 171.0},               // anything else reads one byte
        {sensor("abc", 25), 171.0},
        {sensor("i16", 80, 2, 7), 0.0},            // past the end: 0 without offset
    };
    // Compares exactly, which holds because each expected value is exact in binary.
    for (const auto &c : cases)
        EXPECT_EQ(read_sensor_s7_pub(block, c.sensor), c.value) << c.sensor.data_type << " @" << c.sensor.address;

    auto disabled = sensor("u16", 12);
    disabled.enabled = false;
    // A disabled mapping is skipped entirely, giving nullopt rather than 0.
    EXPECT_EQ(read_sensor_s7_pub(block, disabled), std::nullopt);
}

TEST(SensorDecodeModbus, WordOrderTypesAndBounds)
{
    // The group starts at address 100, so the register at address n is at index n − 100.
    const std::vector<std::uint16_t> registers{0x4148, 0x0000, 0x4148, 0xFF38, 0x0001, 0x0002};
    auto little_endian = sensor("f32", 101);
    little_endian.byte_order = "LE";
    auto u32_le = sensor("u32", 104);
    u32_le.byte_order = "LE";
    auto lower_le = sensor("u32", 104);
    lower_le.byte_order = "le";  // only exactly "LE" swaps

    struct Case
    {
        SensorMapping sensor;
        double value;
    };
    const Case cases[] = {
        {sensor("f32", 100), 12.5},
        {little_endian, 12.5},
        {sensor("u32", 104), 65538.0},
        {u32_le, 131073.0},
        {lower_le, 65538.0},
        {sensor("i16", 103), -200.0},
        {sensor("u16", 103, 10, 1), 6534.6},
        {sensor("bool", 103), 65336.0},
        {sensor("f32", 105), 0.0},      // second register missing
        {sensor("u16", 106), 0.0},      // past the group
        {sensor("u16", 99), 0.0},       // before the group wraps far past it
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(read_sensor_modbus_pub(registers, 100, c.sensor).value(), c.value)
            << c.sensor.data_type << " @" << c.sensor.address;

    // A register pair that spells NaN is passed on as it is.
    const std::vector<std::uint16_t> nan_pair{0x7FC0, 0x0000};
    // Unlike the S7 decoder, which turns NaN into 0, the Modbus decoder returns NaN.
    EXPECT_TRUE(std::isnan(read_sensor_modbus_pub(nan_pair, 0, sensor("f32", 0)).value()));
}

}  // namespace
}  // namespace quelvane
