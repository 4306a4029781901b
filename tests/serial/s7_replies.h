#pragma once

#include <cstdint>
#include <vector>

namespace quelvane::test {

/// Controller replies, as a PLC would send them, for the S7 tests.
namespace s7_reply {

using Bytes = std::vector<std::uint8_t>;

/// An Ack_Data (or other ROSCTR) frame: S7 header with error class/code, `parameters`, `data`.
inline Bytes ack_data(const Bytes &parameters, const Bytes &data, std::uint8_t rosctr = 0x03,
                      std::uint8_t error_class = 0)
{
    Bytes frame{0x03, 0x00, 0x00, 0x00, 0x02, 0xF0, 0x80, 0x32, rosctr, 0x00, 0x00, 0x00, 0x02,
                static_cast<std::uint8_t>(parameters.size() >> 8), static_cast<std::uint8_t>(parameters.size()),
                static_cast<std::uint8_t>(data.size() >> 8), static_cast<std::uint8_t>(data.size()), error_class,
                0x07};
    frame.insert(frame.end(), parameters.begin(), parameters.end());
    frame.insert(frame.end(), data.begin(), data.end());
    frame[2] = static_cast<std::uint8_t>(frame.size() >> 8);
    frame[3] = static_cast<std::uint8_t>(frame.size());
    return frame;
}

/// A COTP Connection Confirm (or, with another type, a rejection such as 0x80 Disconnect Request).
inline Bytes cotp(std::uint8_t pdu_type = 0xD0)
{
    return {0x03, 0x00, 0x00, 0x0B, 0x06, pdu_type, 0x00, 0x01, 0x00, 0x01, 0x00};
}

/// A Setup Communication Ack_Data granting `pdu_size`.
inline Bytes setup(std::uint16_t pdu_size = 480)
{
    return ack_data({0xF0, 0x00, 0x00, 0x01, 0x00, 0x01, static_cast<std::uint8_t>(pdu_size >> 8),
                     static_cast<std::uint8_t>(pdu_size)},
                    {});
}

/// A Read Var reply carrying `data` as bytes.
inline Bytes read(const Bytes &data)
{
    Bytes item{0xFF, 0x04, static_cast<std::uint8_t>((data.size() * 8) >> 8),
               static_cast<std::uint8_t>(data.size() * 8)};
    item.insert(item.end(), data.begin(), data.end());
    return ack_data({0x04, 0x01}, item);
}

/// A successful Write Var reply.
inline Bytes write()
{
    return ack_data({0x05, 0x01}, {0xFF});
}

}  // namespace s7_reply
}  // namespace quelvane::test
