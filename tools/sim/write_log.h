#pragma once

#include "plc_memory.h"

#include <cstdio>
#include <string>

namespace quelvane::sim {

/// Appends one JSON line per write the controller receives, flushed at once so a test can read what
/// reached the PLC while the simulator runs:
/// {"time":1765900000.123,"protocol":"s7","area":"DB3","address":0,"value":61}
/// (S7 bit writes add "bit"; S7 byte writes add "bytes" in hexadecimal).
class WriteLog
{
public:
    WriteLog() = default;
    ~WriteLog();
    WriteLog(const WriteLog &) = delete;
    WriteLog &operator=(const WriteLog &) = delete;

    /// Opens (truncates) `path`; an error text, or empty on success.
    std::string open(const std::string &path);
    void append(const WriteRecord &record);

    /// The JSON line for `record` at `unix_seconds`, without the newline.
    static std::string line(const WriteRecord &record, double unix_seconds);

private:
    std::FILE *m_file = nullptr;
};

}  // namespace quelvane::sim
