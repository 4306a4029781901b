#pragma once

#include <charconv>
#include <string>

namespace quelvane {

/// The shortest text that reads back as `value` ("75.5", "80", "-2").
inline std::string number_text(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

/// `value` with one decimal ("61.0").
inline std::string one_decimal(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1).ptr;
    return std::string(buffer, end);
}

}  // namespace quelvane
