#pragma once

#include "lib/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

/// Building Modbus TCP requests and checking replies, with no I/O.
namespace quelvane::modbus {

inline constexpr std::size_t request_size = 12;
/// Transaction id, protocol id, length and unit id.
inline constexpr std::size_t mbap_size = 7;
/// The MBAP header and the largest PDU, 253 bytes.
inline constexpr std::size_t max_frame_size = 260;
/// MBAP header, function byte and byte count (or exception code).
inline constexpr std::size_t reply_header_size = 9;
/// The echo of a single coil or register write.
inline constexpr std::size_t write_reply_size = 12;

inline constexpr std::uint8_t read_holding_registers = 3;
inline constexpr std::uint8_t read_input_registers = 4;
inline constexpr std::uint8_t write_coil = 5;
inline constexpr std::uint8_t write_register = 6;

/// The 12-byte request: MBAP header (protocol 0, length 6), unit, function, address, then the count
/// (reads) or the value (writes).
std::array<std::uint8_t, request_size> request(std::uint16_t transaction_id, std::uint8_t unit_id,
                                               std::uint8_t function_code, std::uint16_t address,
                                               std::uint16_t value);

/// True when the frame starting with `mbap` answers the request `transaction_id` sent to `unit_id`.
/// Any other frame is a late reply to a request that timed out, or not a Modbus reply at all: its
/// function and data must not be looked at.
bool answers(std::span<const std::uint8_t, mbap_size> mbap, std::uint16_t transaction_id, std::uint8_t unit_id);

/// The size of the whole frame starting with `mbap`, by its length field. Fails for a length no
/// reply can have: the stream is then out of step and the frame's end unknown.
Result<std::size_t> frame_size(std::span<const std::uint8_t, mbap_size> mbap);

/// Checks the function and byte count of a read reply that `answers` the request; the number of
/// data bytes that follow.
Result<std::size_t> check_read_header(std::span<const std::uint8_t, reply_header_size> header,
                                      std::uint8_t function_code, std::uint16_t count);

/// Big-endian register values, two bytes each.
std::vector<std::uint16_t> decode_registers(std::span<const std::uint8_t> data);

/// Decodes a whole read reply (header and data) as `check_read_header` and `decode_registers`
/// would, without matching it to a request; a reply cut short fails.
Result<std::vector<std::uint16_t>> parse_read_reply(std::span<const std::uint8_t> reply, std::uint8_t function_code,
                                                    std::uint16_t count);

/// The name of an exception code, "Unknown" for codes without one.
std::string_view exception_name(std::uint8_t code);

/// True when the function byte of a reply marks an exception.
constexpr bool is_exception(std::uint8_t function_byte)
{
    return (function_byte & 0x80) != 0;
}

}  // namespace quelvane::modbus
