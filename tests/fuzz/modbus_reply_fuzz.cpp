// Feeds arbitrary server bytes to the Modbus reply decoder and to a whole session.
#include "memory_transport.h"
#include "serial/modbus_frames.h"
#include "serial/modbus_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace quelvane;
    const std::span<const std::uint8_t> reply(data, size);
    const std::uint16_t count = size > 0 ? data[0] : 0;

    (void)modbus::parse_read_reply(reply, 3, count);
    (void)modbus::parse_read_reply(reply, 4, 125);

    ModbusSession session(std::make_unique<fuzz::MemoryTransport>(data, size), 1);
    (void)session.read_registers(3, 0, 125);
    (void)session.read_registers(4, 10, count);
    (void)session.write_single_coil(1, true);
    (void)session.write_single_register(2, 0xFFFF);
    return 0;
}
