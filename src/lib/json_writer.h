#pragma once

#include "lib/json.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

/// Writes JSON text member by member, without building a document first: a large result (an
/// imported log) is turned into text as it is walked. The text is what `Json::dump(-1, ' ', false,
/// Json::error_handler_t::replace)` gives for the same values: every value goes through the same
/// serializer, and invalid UTF-8 in strings becomes U+FFFD.
///
///     writer.begin_object();
///     writer.member("name", log.name);
///     writer.end_object();
class JsonWriter
{
public:
    /// Gathers the text; `text()` hands it back.
    JsonWriter();
    /// Writes the text to `out` a buffer at a time; `flush()` (or the destructor) writes the rest.
    explicit JsonWriter(std::FILE *out);
    ~JsonWriter();

    JsonWriter(const JsonWriter &) = delete;
    JsonWriter &operator=(const JsonWriter &) = delete;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    /// The key of the next member of the open object.
    void key(std::string_view name);

    /// A value: an array element, the value of the last key, or the whole text.
    void value(const Json &value);
    void value(std::string_view text) { value(Json(text)); }
    void value(const std::string &text) { value(Json(text)); }
    void value(const char *text) { value(Json(text)); }
    template <class T>
    void value(const std::optional<T> &optional)
    {
        if (optional)
            value(*optional);
        else
            value(Json(nullptr));
    }

    /// `key(name)` followed by `value(v)`.
    template <class T>
    void member(std::string_view name, const T &v)
    {
        key(name);
        value(v);
    }

    /// The text so far (a writer without a stream keeps all of it).
    const std::string &text() const { return m_text; }
    /// Writes what is gathered to the stream, if there is one.
    void flush();

private:
    void separate();
    void written();

    std::FILE *m_out = nullptr;
    std::string m_text;
    nlohmann::detail::serializer<Json> m_serializer;
    std::vector<bool> m_first;   // per open object or array: nothing written in it yet
    bool m_after_key = false;    // the next value completes a member
};

}  // namespace quelvane
