#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quelvane {

/// How much a diagnostic line matters. Lines below the threshold are dropped.
enum class LogLevel { Debug = 0, Info = 1, Warn = 2 };

/// Parses "debug", "info" or "warn" (the values of QUELVANE_LOG); empty for anything else.
std::optional<LogLevel> parse_log_level(std::string_view text);

/// The one place back-end diagnostics go. Lines keep their bracketed component prefix
/// ("[s7] …"); the default sink writes each as one line to standard error. The threshold comes
/// from QUELVANE_LOG (default "info").
class Log
{
public:
    using Sink = std::function<void(LogLevel, std::string_view line)>;

    static void write(LogLevel level, std::string_view line);
    static void debug(std::string_view line) { write(LogLevel::Debug, line); }
    static void info(std::string_view line) { write(LogLevel::Info, line); }
    static void warn(std::string_view line) { write(LogLevel::Warn, line); }

    /// True when a line of `level` would be written, so callers can skip building costly text.
    static bool enabled(LogLevel level);
    static void set_threshold(LogLevel level);
    static LogLevel threshold();
    /// Replaces the sink (tests capture lines); an empty sink restores standard error. Returns
    /// the previous one.
    static Sink set_sink(Sink sink);
};

/// Writes each distinct line once: a loop that would repeat the same diagnostic on every poll
/// keeps one of these per connection.
class LogOnce
{
public:
    void write(LogLevel level, const std::string &line);

private:
    std::mutex m_mutex;
    std::set<std::string> m_written;
};

}  // namespace quelvane
