/*
 * Builds Modbus TCP request frames and checks reply bytes that were already read, doing no I/O
 * itself. A caller sends the 12 bytes from `request`, then reads the 7-byte MBAP header. `answers`
 * tells whether that header belongs to the request, and `frame_size` gives the length of a frame
 * to skip when it does not. For a matching read reply, `check_read_header` validates the function
 * and byte count, and `decode_registers` then turns the data into big-endian words.
 * `parse_read_reply` runs the same checks over a reply held whole in memory.
 */
#include "serial/modbus_frames.h"

#include "serial/hex_text.h"

namespace quelvane::modbus {

std::array<std::uint8_t, request_size> request(std::uint16_t transaction_id, std::uint8_t unit_id,
                                               std::uint8_t function_code, std::uint16_t address,
                                               std::uint16_t value)
{
    // Byte layout: transaction id high then low, protocol id 0, length 6 (unit, function and the
    // four address and value bytes), then big-endian address and value. For example, transaction
    // 0x0102, unit 1, function 3, address 0x0010 and count 2 give 01 02 00 00 00 06 01 03 00 10 00
    // 02.
    return {static_cast<std::uint8_t>(transaction_id >> 8), static_cast<std::uint8_t>(transaction_id & 0xFF),
            0x00, 0x00,
            0x00, 0x06,
            unit_id, function_code,
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address & 0xFF),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

std::string_view exception_name(std::uint8_t code)
{
    switch (code) {
    case 1: return "Illegal Function";
    case 2: return "Illegal Data Address";
    case 3: return "Illegal Data Value";
    case 4: return "Server Device Failure";
    case 5: return "Acknowledge";
    case 6: return "Server Device Busy";
    // Code 0 and every code above 6 land here rather than failing.
    default: return "Unknown";
    }
}

bool answers(std::span<const std::uint8_t, mbap_size> mbap, std::uint16_t transaction_id, std::uint8_t unit_id)
{
    // Bytes 0-1 are the transaction id and bytes 2-3 the protocol id, which is 0 for Modbus; byte
    // 6 is the unit id. The length in bytes 4-5 is left to `frame_size`.
    const std::uint16_t received_transaction = static_cast<std::uint16_t>((mbap[0] << 8) | mbap[1]);
    const bool modbus = mbap[2] == 0 && mbap[3] == 0;
    return received_transaction == transaction_id && modbus && mbap[6] == unit_id;
}

Result<std::size_t> frame_size(std::span<const std::uint8_t, mbap_size> mbap)
{
    // The length counts the unit id and the PDU: an exception reply (function, code) is the shortest.
    constexpr std::size_t shortest = 3;
    // The length field counts everything after itself, that is the unit id plus at most 253 PDU
    // bytes, so 260 - 6 = 254.
    constexpr std::size_t longest = max_frame_size - 6;
    const std::size_t length = static_cast<std::size_t>((mbap[4] << 8) | mbap[5]);
    if (length < shortest || length > longest)
        return AppError::serial("Modbus: unexpected length " + std::to_string(length) + " (expected "
                                + std::to_string(shortest) + " to " + std::to_string(longest) + ")");
    // The frame is the 6 bytes up to the length field plus the counted bytes: an exception reply
    // of length 3 gives 9 bytes, exactly `reply_header_size`.
    return 6 + length;
}

Result<std::size_t> check_read_header(std::span<const std::uint8_t, reply_header_size> header,
                                      std::uint8_t function_code, std::uint16_t count)
{
    // Byte 7 is the function and byte 8 is either the byte count or the exception code.
    const std::uint8_t function = header[7];
    // Tested before comparing functions, because an exception reply carries the request's function
    // with the high bit set (0x83 for function 3) and would otherwise be reported as a wrong
    // function.
    if (is_exception(function))
        return AppError::serial("Modbus exception: function=0x" + hex_byte(function) + " code=0x"
                                + hex_byte(header[8]) + " (" + std::string(exception_name(header[8])) + ")");
    if (function != function_code)
        return AppError::serial("Modbus: expected function 0x" + hex_byte(function_code) + ", got 0x"
                                + hex_byte(function));
    const std::size_t byte_count = header[8];
    // Each register is two bytes, so count 10 expects 20. Count 0 expects 0, which the zero test
    // rejects.
    const std::size_t expected = 2 * static_cast<std::size_t>(count);
    if (byte_count == 0 || byte_count != expected)
        return AppError::serial("Modbus: unexpected byte count " + std::to_string(byte_count) + " (expected "
                                + std::to_string(expected) + ")");
    return byte_count;
}

std::vector<std::uint16_t> decode_registers(std::span<const std::uint8_t> data)
{
    // The size is halved with rounding down, so a trailing odd byte is ignored.
    std::vector<std::uint16_t> values(data.size() / 2);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint16_t>((data[2 * i] << 8) | data[2 * i + 1]);
    return values;
}

Result<std::vector<std::uint16_t>> parse_read_reply(std::span<const std::uint8_t> reply, std::uint8_t function_code,
                                                    std::uint16_t count)
{
    if (reply.size() < reply_header_size)
        return AppError::serial("Modbus response too short: " + std::to_string(reply.size())
                                + " bytes (expected >= 9)");
    QV_TRY_ASSIGN(const std::size_t byte_count,
                  check_read_header(reply.first<reply_header_size>(), function_code, count));
    const auto data = reply.subspan(reply_header_size);
    // Bytes beyond `byte_count` are not decoded.
    if (data.size() < byte_count)
        return AppError::serial("Modbus: connection closed during read");
    return decode_registers(data.first(byte_count));
}

}  // namespace quelvane::modbus
