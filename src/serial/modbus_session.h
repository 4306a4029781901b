#pragma once

#include "serial/buffered_reader.h"
#include "serial/tcp_socket.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace quelvane {

/// A Modbus TCP client speaking function codes 3, 4, 5 and 6, one request at a time. The session
/// owns the stream (connected and with its time-outs set by the owner) and closes it when
/// destroyed. Every failure is an `AppError::serial`; a failed call leaves the session usable.
/// A reply is taken only if its transaction and unit ids are those of the request; other frames
/// are dropped while the request's read time-out lasts.
class ModbusSession
{
public:
    ModbusSession(std::unique_ptr<Transport> stream, std::uint8_t unit_id);

    /// Reads `count` registers from `start` with function 3 (holding) or 4 (input), in address
    /// order. Counts above 125 are not meant to be asked for.
    Result<std::vector<std::uint16_t>> read_registers(std::uint8_t function_code, std::uint16_t start,
                                                      std::uint16_t count);
    /// Function 5: writes 0xFF00 for on and 0x0000 for off.
    Result<void> write_single_coil(std::uint16_t address, bool value);
    /// Function 6.
    Result<void> write_single_register(std::uint16_t address, std::uint16_t value);

    std::uint8_t unit_id() const { return m_unit_id; }
    /// The unit id of later requests.
    void set_unit_id(std::uint8_t unit_id) { m_unit_id = unit_id; }
    /// The last transaction id sent; 0 on a fresh session.
    std::uint16_t transaction_id() const { return m_transaction_id; }

private:
    /// Drops stale bytes (a late reply to a request that timed out), then sends `request`.
    Result<void, std::error_code> send_request(std::span<const std::uint8_t> request);
    Result<void> write_single(std::uint8_t function_code, std::uint16_t address, std::uint16_t value);

    std::unique_ptr<Transport> m_stream;
    BufferedReader m_reader;
    bool m_at_reply_boundary = true;  // every byte of the last reply was read, and nothing more
    std::uint16_t m_transaction_id = 0;
    std::uint8_t m_unit_id = 1;
};

/// Opens the short connection of a Modbus write command: resolves host:port, connects to the first
/// address within 3 s, and sets 3 s read and write time-outs.
Result<TcpSocket> open_modbus_stream(std::string_view host, std::uint16_t port);

}  // namespace quelvane
