#include "logs/python_literal.h"

#include "logs/utf8.h"

#include <cstdio>

namespace quelvane {

namespace {

bool is_word_character(char32_t cp)
{
    return cp == '_' || utf8::is_alphanumeric(cp);
}

// The character that starts at `pos`, or a blank past the end.
char32_t character_at(std::string_view text, std::size_t pos)
{
    // A blank is not a word character, so a keyword that ends the text still matches.
    if (pos >= text.size())
        return ' ';
    char32_t cp = 0;
    utf8::decode(text, pos, cp);
    return cp;
}

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// `count` hex digits at `pos`, or -1.
long hex_number(std::string_view text, std::size_t pos, std::size_t count)
{
    // The bounds check comes before any digit is read, and no sign is accepted. For example, "x1F"
    // at pos 1 with count 2 gives 31.
    if (pos + count > text.size())
        return -1;
    long value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const int digit = hex_value(text[pos + k]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

void append_json_escape(std::string &out, unsigned value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", value);
    out += buffer;
}

// A character that Python names by an escape, written the way JSON reads it.
void append_json_character(std::string &out, char32_t cp)
{
    if (cp < 0x20 || cp == '"' || cp == '\\') {
        if (cp == '"' || cp == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else {
            append_json_escape(out, static_cast<unsigned>(cp));
        }
    } else if (utf8::is_scalar_value(cp)) {
        utf8::append(out, cp);
    } else {
        utf8::append(out, utf8::replacement_character);  // a lone surrogate, which JSON cannot hold
    }
}

// Converts the escape whose backslash is at `pos` (not the last character) inside a Python string
// and returns the position after what it consumed. Escapes JSON shares with Python pass unchanged.
std::size_t convert_escape(std::string_view text, std::size_t pos, std::string &out)
{
    // The caller guarantees that `pos + 1` is inside `text`.
    const char e = text[pos + 1];
    switch (e) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
        out.push_back('\\');
        out.push_back(e);
        return pos + 2;
    case 'u': {
        // JSON parsers refuse a lone surrogate, which a Python string may hold: it becomes U+FFFD.
        const long value = hex_number(text, pos + 2, 4);
        const bool high = value >= 0xD800 && value <= 0xDBFF;
        const long next = pos + 7 < text.size() && text[pos + 6] == '\\' && text[pos + 7] == 'u'
            ? hex_number(text, pos + 8, 4)
            : -1;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            out.append(text.substr(pos, 12));
            return pos + 12;
        }
        if (value >= 0xD800 && value <= 0xDFFF) {
            out += "\\ufffd";
            return pos + 6;
        }
        out += "\\u";
        return pos + 2;
    }
    case '\'':
        // JSON has no \' escape, and a single quote needs none inside a double-quoted JSON string.
        out.push_back('\'');
        return pos + 2;
    case 'a':
        append_json_escape(out, 0x07);
        return pos + 2;
    case 'v':
        append_json_escape(out, 0x0B);
        return pos + 2;
    // A backslash followed by a newline vanishes entirely, both characters consumed.
    case '\n':  // a line continuation
        return pos + 2;
    case 'x': {
        const long value = hex_number(text, pos + 2, 2);
        if (value < 0)
            break;
        append_json_character(out, static_cast<char32_t>(value));
        return pos + 4;
    }
    case 'U': {
        const long value = hex_number(text, pos + 2, 8);
        if (value < 0 || value > 0x10FFFF)
            break;
        append_json_character(out, static_cast<char32_t>(value));
        return pos + 10;
    }
    default:
        if (e >= '0' && e <= '7') {
            std::size_t end = pos + 1;
            unsigned value = 0;
            while (end < text.size() && end < pos + 4 && text[end] >= '0' && text[end] <= '7')
                value = value * 8 + static_cast<unsigned>(text[end++] - '0');
            append_json_character(out, value);
            return end;
        }
        break;
    }
    // Python keeps an unknown escape as a backslash followed by the character.
    out += "\\\\";
    return pos + 1;
}

}  // namespace

std::size_t python_string_to_json(std::string_view text, std::size_t pos, std::string &out)
{
    // `text[pos]` must be a single or double quote. The same character closes the string.
    const char quote = text[pos];
    out.push_back('"');
    std::size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == quote) {
            out.push_back('"');
            return i + 1;
        }
        // A double quote that closes the string is caught by the check above, so one reaching here
        // lies inside single quotes and needs escaping for JSON.
        if (c == '"') {  // only reached inside a single-quoted string
            out += "\\\"";
            ++i;
        } else if (c == '\\') {
            // A backslash that is the final byte of `text` is copied as it stands.
            if (i + 1 == text.size()) {
                out.push_back('\\');
                ++i;
            } else {
                i = convert_escape(text, i, out);
            }
        } else if (static_cast<unsigned char>(c) < 0x20) {
            append_json_escape(out, static_cast<unsigned char>(c));
            ++i;
        } else {
            // Bytes of 0x20 and above, including every byte of a multibyte sequence, are copied
            // one at a time without checking.
            out.push_back(c);
            ++i;
        }
    }
    // A string with no closing quote is closed at the end of `text`, and `text.size()` is
    // returned.
    out.push_back('"');
    return i;
}

namespace {

// `word` at `pos`, followed by no word character.
bool keyword_at(std::string_view text, std::size_t pos, std::string_view word)
{
    // `substr` shortens at the end of `text`, so a keyword cut off by the end simply fails to
    // match.
    return text.substr(pos, word.size()) == word && !is_word_character(character_at(text, pos + word.size()));
}

// Python prints a trailing comma in a one-element tuple; JSON has none.
void drop_trailing_comma(std::string &out)
{
    // Whitespace is skipped backwards, then one comma is removed. "(1, )" gives "[1 ]", and
    // "[1,2,]" gives "[1,2]".
    std::size_t end = out.size();
    while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == '\n' || out[end - 1] == '\t' || out[end - 1] == '\r'))
        --end;
    if (end > 0 && out[end - 1] == ',')
        out.erase(end - 1, 1);
}

}  // namespace

std::string python_repr_to_json(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Starting from a blank makes the first character a word start.
    char32_t previous = ' ';
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            i = python_string_to_json(text, i, out);
            previous = static_cast<unsigned char>(c);
            continue;
        }
        // Only the character after a keyword is examined, so `xTrue` still gives `xtrue`.
        if (c == 'F' && keyword_at(text, i, "False")) {
            out += "false";
            i += 5;
            // A letter as `previous` keeps the next character from counting as a word start, so
            // "Truenan" leaves "nan" alone.
            previous = 'e';
            continue;
        }
        if (c == 'T' && keyword_at(text, i, "True")) {
            out += "true";
            i += 4;
            previous = 'e';
            continue;
        }
        if (c == 'N' && keyword_at(text, i, "None")) {
            out += "null";
            i += 4;
            previous = 'e';
            continue;
        }
        const bool word_start = !is_word_character(previous);
        // Only the prefix letter is skipped, and the quote is converted on the next pass.
        // `word_start` keeps the last letter of a word such as "menu'" from being dropped.
        if (word_start && (c == 'u' || c == 'U') && i + 1 < text.size() && (text[i + 1] == '\'' || text[i + 1] == '"')) {
            ++i;  // a string prefix
            continue;
        }
        if (word_start && (keyword_at(text, i, "nan") || keyword_at(text, i, "inf"))) {
            // A sign written directly before is removed with the value, so "-inf" and "+nan" both
            // give "null".
            if (!out.empty() && (out.back() == '-' || out.back() == '+'))
                out.pop_back();
            out += "null";
            i += 3;
            previous = 'n';
            continue;
        }
        // `(` and `)` become brackets, while `]` and `}` pass unchanged once a trailing comma is
        // removed. `[` and `{` are copied by the default step below.
        if (c == '(' || c == ')' || c == ']' || c == '}') {
            if (c != '(')
                drop_trailing_comma(out);
            out.push_back(c == '(' ? '[' : c == ')' ? ']' : c);
            previous = static_cast<unsigned char>(c);
            ++i;
            continue;
        }
        // `decode` also records the character as `previous`. An invalid byte advances one byte and
        // is copied raw, with U+FFFD as `previous`.
        const std::size_t length = utf8::decode(text, i, previous);
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string json_to_python_repr(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    char32_t previous = ' ';
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            out.push_back('\'');
            ++i;
            bool closed = false;
            while (i < text.size() && !closed) {
                const char s = text[i];
                if (s == '"') {
                    out.push_back('\'');
                    closed = true;
                    ++i;
                } else if (s == '\'') {
                    out += "\\'";
                    ++i;
                } else if (s == '\\' && i + 1 < text.size()) {
                    const char e = text[i + 1];
                    if (e == '"' || e == '/') {
                        out.push_back(e);  // Python reads \/ as two characters
                    } else {
                        out.push_back('\\');
                        out.push_back(e);
                    }
                    i += 2;
                } else {
                    out.push_back(s);
                    ++i;
                }
            }
            // A string with no closing quote is still closed, so the output quotes stay balanced.
            if (!closed)
                out.push_back('\'');
            previous = '"';
            continue;
        }
        // A single quote outside any string is copied by the default step below and then blocks a
        // keyword right after it.
        const bool word_start = !is_word_character(previous) && previous != '\'';
        if (word_start && c == 'f' && keyword_at(text, i, "false")) {
            out += "False";
            i += 5;
            previous = 'e';
            continue;
        }
        if (word_start && c == 't' && keyword_at(text, i, "true")) {
            out += "True";
            i += 4;
            previous = 'e';
            continue;
        }
        if (word_start && c == 'n' && keyword_at(text, i, "null")) {
            out += "None";
            i += 4;
            previous = 'l';
            continue;
        }
        const std::size_t length = utf8::decode(text, i, previous);
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string decode_unicode_escapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // A backslash as the final byte, or one before any character other than `u`, is copied as
        // a single byte.
        if (text[i] != '\\' || i + 1 == text.size() || text[i + 1] != 'u') {
            // A backslash before anything but `u` is kept, and what follows it is looked at anew.
            out.push_back(text[i]);
            ++i;
            continue;
        }
        // Take up to four characters after the `u`.
        const std::size_t start = i + 2;
        std::size_t end = start;
        std::size_t taken = 0;
        while (taken < 4 && end < text.size()) {
            char32_t cp = 0;
            end += utf8::decode(text, end, cp);
            ++taken;
        }
        const std::string_view digits = text.substr(start, end - start);
        long value = -1;
        if (taken == 4 && digits.size() == 4) {
            value = digits[0] == '+' ? hex_number(digits, 1, 3) : hex_number(digits, 0, 4);
        }
        if (value >= 0 && utf8::is_scalar_value(static_cast<char32_t>(value)))
            utf8::append(out, static_cast<char32_t>(value));
        else
            out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace quelvane
