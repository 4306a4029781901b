// Parses arbitrary register map text and decodes every sensor it yields.
#include "serial/register_map.h"

#include <array>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace quelvane;
    const auto parsed = parse_register_map(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!parsed.ok())
        return 0;
    std::array<std::uint8_t, 80> block{};
    std::array<std::uint16_t, 40> registers{};
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(i * 37);
    for (std::size_t i = 0; i < registers.size(); ++i)
        registers[i] = static_cast<std::uint16_t>(i * 4099);
    std::visit(
        [&](const auto &map) {
            for (const auto &[key, sensor] : map.sensors) {
                (void)read_sensor_s7_pub(block, sensor);
                (void)read_sensor_modbus_pub(registers, 10, sensor);
                (void)s7_sensor_width(sensor);
                (void)modbus_sensor_width(sensor);
            }
        },
        parsed.value());
    return 0;
}
