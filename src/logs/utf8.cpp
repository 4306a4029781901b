#include "logs/utf8.h"

#include <clocale>
#include <locale.h>
#include <wctype.h>

namespace quelvane::utf8 {

namespace {

// Length of the well-formed sequence at `pos`, or the length of its longest well-formed prefix as a
// negative number (at least one byte) when it is ill-formed. Follows the table of well-formed byte
// sequences of the Unicode standard, so U+FFFD substitution matches other decoders.
long sequence_length(std::string_view text, std::size_t pos)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80)
        return 1;
    std::size_t need = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead == 0xE0) {
        need = 2;
        low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        need = 2;
    } else if (lead == 0xED) {
        need = 2;
        high = 0x9F;
    } else if (lead == 0xF0) {
        need = 3;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        need = 3;
    } else if (lead == 0xF4) {
        need = 3;
        high = 0x8F;
    } else {
        return -1;
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < need; ++k, ++i) {
        const unsigned char lo = k == 0 ? low : 0x80;
        const unsigned char hi = k == 0 ? high : 0xBF;
        if (i >= text.size() || byte(i) < lo || byte(i) > hi)
            return -static_cast<long>(i - pos);
    }
    return static_cast<long>(need + 1);
}

}  // namespace

std::size_t decode(std::string_view text, std::size_t pos, char32_t &out)
{
    const long length = sequence_length(text, pos);
    if (length < 0) {
        out = replacement_character;
        return 1;
    }
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
    switch (length) {
    case 1: out = byte(pos); break;
    case 2: out = ((byte(pos) & 0x1F) << 6) | (byte(pos + 1) & 0x3F); break;
    case 3: out = ((byte(pos) & 0x0F) << 12) | ((byte(pos + 1) & 0x3F) << 6) | (byte(pos + 2) & 0x3F); break;
    default:
        out = ((byte(pos) & 0x07) << 18) | ((byte(pos + 1) & 0x3F) << 12) | ((byte(pos + 2) & 0x3F) << 6)
            | (byte(pos + 3) & 0x3F);
        break;
    }
    return static_cast<std::size_t>(length);
}

void append(std::string &out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_valid_lossy(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const long length = sequence_length(bytes, pos);
        if (length > 0) {
            out.append(bytes.substr(pos, static_cast<std::size_t>(length)));
            pos += static_cast<std::size_t>(length);
        } else {
            append(out, replacement_character);
            pos += static_cast<std::size_t>(-length);
        }
    }
    return out;
}

bool is_valid(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();) {
        const long length = sequence_length(bytes, pos);
        if (length < 0)
            return false;
        pos += static_cast<std::size_t>(length);
    }
    return true;
}

bool is_alphanumeric(char32_t cp)
{
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    // glibc's built-in C.UTF-8 locale carries the Unicode character classes; it is independent of
    // the process locale, so classification never changes with the user's settings.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (unicode == locale_t(nullptr))
        return true;  // without classes, treat every non-ASCII character as part of a word
    return iswalnum_l(static_cast<wint_t>(cp), unicode) != 0;
}

}  // namespace quelvane::utf8
