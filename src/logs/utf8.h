#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvane::utf8 {

inline constexpr char32_t replacement_character = 0xFFFD;

/// Decodes the character that starts at byte `pos`. Returns its length in bytes and stores it in
/// `out`; an invalid or truncated sequence counts as one byte decoding to U+FFFD.
std::size_t decode(std::string_view text, std::size_t pos, char32_t &out);

/// Appends the UTF-8 form of `cp` (which must be a Unicode scalar value).
void append(std::string &out, char32_t cp);

/// `bytes` as valid UTF-8: every invalid sequence (its longest valid-looking start) becomes U+FFFD.
std::string to_valid_lossy(std::string_view bytes);

/// True when `bytes` is well-formed UTF-8.
bool is_valid(std::string_view bytes);

/// A letter or a digit in the Unicode sense.
bool is_alphanumeric(char32_t cp);

/// A surrogate-free code point up to U+10FFFF.
inline bool is_scalar_value(char32_t cp)
{
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

}  // namespace quelvane::utf8
