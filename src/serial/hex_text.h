#pragma once

#include <cstdint>
#include <string>

namespace quelvane {

/// A byte as two upper-case hexadecimal digits, as protocol messages show it.
inline std::string hex_byte(std::uint8_t value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    return {digits[value >> 4], digits[value & 0x0F]};
}

}  // namespace quelvane
