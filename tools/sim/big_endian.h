#pragma once

#include <cstdint>
#include <vector>

namespace quelvane::sim {

// Both PLC protocols put 16-bit fields on the wire most significant byte first.

inline std::uint16_t be16(const std::uint8_t *p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline void push16(std::vector<std::uint8_t> &out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace quelvane::sim
