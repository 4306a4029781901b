/*
 * Writes each write the simulator receives as one JSON object per line to a file opened with
 * open(). line() builds the text by plain concatenation, and append() stamps it with the wall
 * clock and flushes it at once.
 */
#include "write_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quelvane::sim {
namespace {

// Areas and byte strings are built by the simulator itself (digits, letters, blanks), so they need
// no escaping.
std::string quoted(const std::string &text)
{
    // Inserts no escaping, so a quote or backslash in the text would end up in the output
    // unchanged.
    return "\"" + text + "\"";
}

}  // namespace

WriteLog::~WriteLog()
{
    if (m_file)
        std::fclose(m_file);
}

std::string WriteLog::open(const std::string &path)
{
    m_file = std::fopen(path.c_str(), "w");
    if (!m_file)
        return "cannot open write log " + path + ": " + std::strerror(errno);
    return {};
}

std::string WriteLog::line(const WriteRecord &record, double unix_seconds)
{
    char time[32];
    // Keeps milliseconds: 1765900000.1234 becomes "1765900000.123".
    std::snprintf(time, sizeof time, "%.3f", unix_seconds);
    std::string out = std::string("{\"time\":") + time + ",\"protocol\":" + quoted(record.protocol)
                      + ",\"area\":" + quoted(record.area) + ",\"address\":" + std::to_string(record.address);
    // A negative bit means the record is not a bit write, and the key is left out.
    if (record.bit >= 0)
        out += ",\"bit\":" + std::to_string(record.bit);
    out += ",\"value\":" + std::to_string(record.value);
    if (!record.bytes.empty())
        out += ",\"bytes\":" + quoted(record.bytes);
    return out + "}";
}

void WriteLog::append(const WriteRecord &record)
{
    // Does nothing when open() was never called or failed, so callers may append without checking.
    if (!m_file)
        return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    const std::string text = line(record, seconds) + "\n";
    std::fwrite(text.data(), 1, text.size(), m_file);
    // Flushed after every line so that another process reading the file sees each write while the
    // simulator runs.
    std::fflush(m_file);
}

}  // namespace quelvane::sim
