/*
 * Appends JSON text to one string through nlohmann's serializer and keeps a flag for each open
 * container that says whether a comma is due. With a stream, the string is written out and cleared
 * once it reaches 64 KiB after a value or a closed container.
 */
#include "lib/json_writer.h"

namespace quelvane {

namespace {

// Text gathered for a stream is written out once it reaches this size.
constexpr std::size_t flush_size = 64 * 1024;

}  // namespace

JsonWriter::JsonWriter()
    : m_serializer(nlohmann::detail::output_adapter<char>(m_text), ' ', Json::error_handler_t::replace)
{
}

JsonWriter::JsonWriter(std::FILE *out) : JsonWriter()
{
    m_out = out;
    // The extra room above the flush size lets a value that crosses it be appended without the
    // string growing again.
    m_text.reserve(flush_size + 4096);
}

JsonWriter::~JsonWriter()
{
    flush();
}

void JsonWriter::flush()
{
    if (m_out == nullptr || m_text.empty())
        return;
    std::fwrite(m_text.data(), 1, m_text.size(), m_out);
    m_text.clear();
}

void JsonWriter::separate()
{
    // A value that follows its key comes straight after the colon, with no comma.
    if (m_after_key) {
        m_after_key = false;
        return;
    }
    if (!m_first.empty()) {
        if (!m_first.back())
            m_text.push_back(',');
        m_first.back() = false;
    }
}

void JsonWriter::written()
{
    if (m_out != nullptr && m_text.size() >= flush_size)
        flush();
}

void JsonWriter::begin_object()
{
    separate();
    m_text.push_back('{');
    m_first.push_back(true);
}

void JsonWriter::end_object()
{
    m_first.pop_back();
    m_text.push_back('}');
    written();
}

void JsonWriter::begin_array()
{
    separate();
    m_text.push_back('[');
    m_first.push_back(true);
}

void JsonWriter::end_array()
{
    m_first.pop_back();
    m_text.push_back(']');
    written();
}

void JsonWriter::key(std::string_view name)
{
    separate();
    // The key is serialised as a JSON string, so it gets the same escaping and UTF-8 replacement
    // as values.
    m_serializer.dump(Json(name), false, false, 0);
    m_text.push_back(':');
    m_after_key = true;
}

void JsonWriter::value(const Json &value)
{
    separate();
    m_serializer.dump(value, false, false, 0);
    written();
}

}  // namespace quelvane
