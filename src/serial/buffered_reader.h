#pragma once

#include "serial/transport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvane {

/// Reads a stream through a small buffer, so that a reply arriving in one piece is taken with one
/// read, however many parts (header, then body) the protocol reads it in. Bytes past what was asked
/// for stay buffered for the next read.
class BufferedReader
{
public:
    /// Fills `out` from the buffer and then the stream, until it is full, the peer closes, or a
    /// read fails.
    ExactRead read_exact(Transport &stream, std::span<std::uint8_t> out);

    /// True when no received byte is waiting to be read.
    bool empty() const { return m_begin == m_end; }
    /// Drops what is buffered.
    void clear() { m_begin = m_end = 0; }

private:
    // Larger than any reply of one request (a Modbus reply of 125 registers is 259 bytes, an S7
    // read reply one PDU of at most 960 bytes plus its headers).
    std::array<std::uint8_t, 1024> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

}  // namespace quelvane
