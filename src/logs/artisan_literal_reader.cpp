#include "logs/artisan_literal_reader.h"

#include "logs/python_literal.h"
#include "logs/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quelvane {

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr int max_depth = 256;

/// Unwinds to `read_artisan_literal` when the text leaves the plain form.
struct NotPlain
{
};

/// A number as the JSON parser would hold it: its value as a double, and the whole number it names
/// (an integer of at least 0, or a float of integral value below 1.8e19).
struct Number
{
    double value = 0;
    std::optional<std::uint64_t> whole;
};

std::optional<std::uint64_t> whole_of_float(double value)
{
    if (value >= 0 && value < 1.8e19 && std::floor(value) == value)
        return static_cast<std::uint64_t>(value);
    return std::nullopt;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

class LiteralReader
{
public:
    explicit LiteralReader(std::string_view text) : m_text(text) {}

    ArtisanFields read()
    {
        ArtisanFields fields;
        skip_space();
        expect('{');
        read_members([&](std::string key) { read_field(fields, std::move(key)); });
        skip_space();
        if (m_pos != m_text.size())
            throw NotPlain{};
        std::sort(fields.keys.begin(), fields.keys.end());
        fields.keys.erase(std::unique(fields.keys.begin(), fields.keys.end()), fields.keys.end());
        std::sort(fields.extra_shapes.begin(), fields.extra_shapes.end());
        return fields;
    }

private:
    bool at_end() const { return m_pos >= m_text.size(); }
    // The byte at the current position; past the end a NUL, which no test below looks for.
    char peek() const { return at_end() ? '\0' : m_text[m_pos]; }
    char peek_at(std::size_t offset) const
    {
        return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : '\0';
    }

    void skip_space()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_pos;
        }
    }

    void expect(char c)
    {
        if (at_end() || m_text[m_pos] != c)
            throw NotPlain{};
        ++m_pos;
    }

    // `word` at the current position, ending where a value may end; consumed when it is there.
    bool take_word(std::string_view word)
    {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        const std::size_t end = m_pos + word.size();
        if (end < m_text.size()) {
            const char next = m_text[end];
            if (next != ',' && next != ']' && next != '}' && next != ')' && next != ':' && next != ' '
                && next != '\n' && next != '\r' && next != '\t')
                return false;
        }
        m_pos = end;
        return true;
    }

    bool at_string() const
    {
        const char c = peek();
        if (c == '\'' || c == '"')
            return true;
        const char next = peek_at(1);
        return (c == 'u' || c == 'U') && (next == '\'' || next == '"');
    }

    bool at_number() const { return is_digit(peek()) || (peek() == '-' && is_digit(peek_at(1))); }

    bool at_sequence() const { return peek() == '[' || peek() == '('; }

    // Calls `element()` for each element of the list or tuple at the current position; the element
    // reads its own value. A trailing comma is allowed. Sets `m_count`.
    template <class Element>
    void read_elements(Element &&element)
    {
        const char close = peek() == '[' ? ']' : ')';
        ++m_pos;
        enter();
        std::size_t count = 0;
        skip_space();
        if (peek() == close) {
            ++m_pos;
        } else {
            for (;;) {
                skip_space();
                element();
                ++count;
                skip_space();
                if (peek() == ',') {
                    ++m_pos;
                    skip_space();
                    if (peek() == close) {
                        ++m_pos;
                        break;
                    }
                    continue;
                }
                expect(close);
                break;
            }
        }
        leave();
        m_count = count;
    }

    // Calls `member(key)` for each member of the dict whose `{` has just been consumed; the member
    // reads its own value. A trailing comma is allowed. Sets `m_count`.
    template <class Member>
    void read_members(Member &&member)
    {
        enter();
        std::size_t count = 0;
        skip_space();
        if (peek() == '}') {
            ++m_pos;
        } else {
            for (;;) {
                skip_space();
                if (!at_string())
                    throw NotPlain{};
                std::string key = read_string();
                skip_space();
                expect(':');
                skip_space();
                member(std::move(key));
                ++count;
                skip_space();
                if (peek() == ',') {
                    ++m_pos;
                    skip_space();
                    if (peek() == '}') {
                        ++m_pos;
                        break;
                    }
                    continue;
                }
                expect('}');
                break;
            }
        }
        leave();
        m_count = count;
    }

    void enter()
    {
        if (++m_depth > max_depth)
            throw NotPlain{};
    }
    void leave() { --m_depth; }

    std::string read_string()
    {
        if (peek() == 'u' || peek() == 'U')
            ++m_pos;
        const std::size_t open = m_pos;
        const char quote = m_text[m_pos++];
        bool escaped = false;
        bool ascii = true;
        while (m_pos < m_text.size() && m_text[m_pos] != quote) {
            if (m_text[m_pos] == '\\') {
                escaped = true;
                m_pos += 2;
            } else {
                ascii = ascii && static_cast<unsigned char>(m_text[m_pos]) < 0x80;
                ++m_pos;
            }
        }
        if (m_pos >= m_text.size())
            throw NotPlain{};
        ++m_pos;
        const std::string_view content = m_text.substr(open + 1, m_pos - open - 2);
        if (!escaped) {
            // Without escapes the codec copies every character as it stands (a control character
            // becomes an escape the JSON parser decodes back), so the value is the text itself.
            if (!ascii && !utf8::is_valid(content))
                throw NotPlain{};
            return std::string(content);
        }
        // Escapes are rare (Artisan prints the characters themselves): they take the codec's own
        // conversion and the JSON parser's decoding, which cannot then disagree with the codec path.
        std::string json;
        if (python_string_to_json(m_text, open, json) != m_pos)
            throw NotPlain{};
        try {
            return nlohmann::json::parse(json).get<std::string>();
        } catch (const nlohmann::json::exception &) {
            throw NotPlain{};
        }
    }

    Number read_number()
    {
        const std::size_t start = m_pos;
        const bool negative = peek() == '-';
        if (negative)
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
        } else {
            while (is_digit(peek()))
                ++m_pos;
        }
        bool integer = true;
        if (peek() == '.') {
            ++m_pos;
            if (!is_digit(peek()))
                throw NotPlain{};
            while (is_digit(peek()))
                ++m_pos;
            integer = false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!is_digit(peek()))
                throw NotPlain{};
            while (is_digit(peek()))
                ++m_pos;
            integer = false;
        }
        const char *first = m_text.data() + start;
        const char *last = m_text.data() + m_pos;
        // Integers are held as integers, as the JSON parser holds them (so -0 is 0, not -0.0); one
        // too large for 64 bits is held as a double.
        if (integer && negative) {
            std::int64_t value = 0;
            if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end == last)
                return {static_cast<double>(value), value >= 0 ? std::optional<std::uint64_t>(0) : std::nullopt};
        } else if (integer) {
            std::uint64_t value = 0;
            if (const auto [end, error] = std::from_chars(first, last, value); error == std::errc() && end == last)
                return {static_cast<double>(value), value};
        }
        double value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last)
            throw NotPlain{};
        return {value, whole_of_float(value)};
    }

    // A value that is no number: validated and passed over. Sets `m_count` for lists and dicts.
    void skip_value()
    {
        const char c = peek();
        if (at_end())
            throw NotPlain{};
        if (at_sequence()) {
            read_elements([&] { skip_value(); });
        } else if (c == '{') {
            ++m_pos;
            read_members([&](std::string) { skip_value(); });
        } else if (at_string()) {
            read_string();
        } else if (at_number()) {
            read_number();
        } else if (c == '-' || c == '+') {
            // A sign only before nan or inf, which the codec turns into null.
            ++m_pos;
            if (!take_word("nan") && !take_word("inf"))
                throw NotPlain{};
        } else if (!take_word("True") && !take_word("False") && !take_word("None") && !take_word("nan")
                   && !take_word("inf")) {
            throw NotPlain{};
        }
    }

    // The number at the current position, or none (the value passed over) for any other value.
    std::optional<Number> read_number_or_skip()
    {
        if (at_number())
            return read_number();
        skip_value();
        return std::nullopt;
    }

    std::optional<double> read_number_value()
    {
        const auto number = read_number_or_skip();
        return number ? std::optional<double>(number->value) : std::nullopt;
    }

    std::optional<std::string> read_string_or_skip()
    {
        if (at_string())
            return read_string();
        skip_value();
        return std::nullopt;
    }

    std::optional<NumberList> read_number_list()
    {
        if (!at_sequence()) {
            skip_value();
            return std::nullopt;
        }
        NumberList list;
        read_elements([&] {
            const auto number = read_number_or_skip();
            list.push_back(number ? number->value : not_a_number);
        });
        return list;
    }

    std::optional<WholeNumberList> read_whole_number_list()
    {
        if (!at_sequence()) {
            skip_value();
            return std::nullopt;
        }
        WholeNumberList list;
        read_elements([&] {
            const auto number = read_number_or_skip();
            list.push_back(number ? number->whole : std::nullopt);
        });
        return list;
    }

    std::optional<std::vector<std::string>> read_text_list()
    {
        if (!at_sequence()) {
            skip_value();
            return std::nullopt;
        }
        std::vector<std::string> list;
        read_elements([&] { list.push_back(read_string_or_skip().value_or(std::string())); });
        return list;
    }

    std::optional<std::vector<std::optional<NumberList>>> read_device_lists()
    {
        if (!at_sequence()) {
            skip_value();
            return std::nullopt;
        }
        std::vector<std::optional<NumberList>> lists;
        read_elements([&] { lists.push_back(read_number_list()); });
        return lists;
    }

    // `weight` is [in, out, unit]: the first element when it is a number, the third when it is text.
    void read_weight(ArtisanFields &fields)
    {
        fields.first_weight.reset();
        fields.weight_unit.reset();
        if (!at_sequence()) {
            skip_value();
            return;
        }
        std::size_t index = 0;
        read_elements([&] {
            if (index == 0) {
                if (const auto number = read_number_or_skip())
                    fields.first_weight = number->value;
            } else if (index == 2) {
                fields.weight_unit = read_string_or_skip();
            } else {
                skip_value();
            }
            ++index;
        });
    }

    std::optional<std::map<std::string, NumberList>> read_channels()
    {
        if (peek() != '{') {
            skip_value();
            return std::nullopt;
        }
        ++m_pos;
        std::map<std::string, NumberList> channels;
        read_members([&](std::string key) {
            // A repeated key counts with its last value, as in the JSON parser's object.
            if (auto list = read_number_list())
                channels[std::move(key)] = std::move(*list);
            else
                channels.erase(key);
        });
        return channels;
    }

    // A short description of the value just read that started at `start`, for the diagnostics.
    std::string shape_from(std::size_t start) const
    {
        const char c = m_text[start];
        if (c == '[' || c == '(')
            return "array[" + std::to_string(m_count) + "]";
        if (c == '{')
            return "object{" + std::to_string(m_count) + "}";
        if (c == '\'' || c == '"' || c == 'u' || c == 'U')
            return "text";
        if (c == 'T')
            return "true";
        if (c == 'F')
            return "false";
        if (is_digit(c) || (c == '-' && is_digit(m_text[start + 1])))
            return "number";
        return "null";
    }

    void read_field(ArtisanFields &fields, std::string key)
    {
        const std::size_t start = m_pos;
        if (key == "timex")
            fields.timex = read_number_list();
        else if (key == "temp1")
            fields.temp1 = read_number_list();
        else if (key == "temp2")
            fields.temp2 = read_number_list();
        else if (key == "timeindex")
            fields.timeindex = read_whole_number_list();
        else if (key == "mode")
            fields.mode = read_string_or_skip();
        else if (key == "title")
            fields.title = read_string_or_skip();
        else if (key == "roastertype")
            fields.roastertype = read_string_or_skip();
        else if (key == "weight")
            read_weight(fields);
        else if (key == "samplinginterval")
            fields.samplinginterval = read_number_value();
        else if (key == "specialevents")
            fields.specialevents = read_whole_number_list();
        else if (key == "specialeventstype")
            fields.specialeventstype = read_whole_number_list();
        else if (key == "specialeventsvalue")
            fields.specialeventsvalue = read_number_list();
        else if (key == "etypes")
            fields.etypes = read_text_list();
        else if (key == "extratemp1")
            fields.extratemp1 = read_device_lists();
        else if (key == "extratemp2")
            fields.extratemp2 = read_device_lists();
        else if (key == "extratimex")
            fields.extratimex = read_device_lists();
        else if (key == "extraname1")
            fields.extraname1 = read_text_list().value_or(std::vector<std::string>());
        else if (key == "extraname2")
            fields.extraname2 = read_text_list().value_or(std::vector<std::string>());
        else if (key == "quelvane_channels")
            fields.quelvane_channels = read_channels();
        else
            skip_value();

        if (contains(key, "extra") || contains(key, "slider")) {
            std::string shape = shape_from(start);
            // A repeated key counts with its last value.
            const auto same = std::find_if(fields.extra_shapes.begin(), fields.extra_shapes.end(),
                                           [&](const auto &entry) { return entry.first == key; });
            if (same != fields.extra_shapes.end())
                same->second = std::move(shape);
            else
                fields.extra_shapes.emplace_back(key, std::move(shape));
        }
        fields.keys.push_back(std::move(key));
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
    std::size_t m_count = 0;  // elements or members of the list or dict read last
};

}  // namespace

std::optional<ArtisanFields> read_artisan_literal(std::string_view text)
{
    try {
        return LiteralReader(text).read();
    } catch (const NotPlain &) {
        return std::nullopt;
    }
}

}  // namespace quelvane
