/*
 * The log threshold and the sink live in function-local statics that are created on first use. The
 * threshold starts from QUELVANE_LOG and falls back to Info when that is unset or unrecognised.
 * Each write checks the threshold, then calls the sink, or prints to standard error, while holding
 * the sink mutex.
 */
#include "lib/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quelvane {

namespace {

LogLevel initial_threshold()
{
    const char *configured = std::getenv("QUELVANE_LOG");
    if (configured == nullptr)
        return LogLevel::Info;
    return parse_log_level(configured).value_or(LogLevel::Info);
}

std::atomic<LogLevel> &threshold_value()
{
    static std::atomic<LogLevel> value{initial_threshold()};
    return value;
}

struct SinkSlot
{
    std::mutex mutex;  // also keeps lines from two threads from interleaving
    Log::Sink sink;
};

SinkSlot &sink_slot()
{
    static SinkSlot slot;
    return slot;
}

}  // namespace

std::optional<LogLevel> parse_log_level(std::string_view text)
{
    if (text == "debug")
        return LogLevel::Debug;
    if (text == "info")
        return LogLevel::Info;
    if (text == "warn")
        return LogLevel::Warn;
    return std::nullopt;
}

bool Log::enabled(LogLevel level)
{
    // Levels compare by their numbers, so Warn passes an Info threshold and Debug does not.
    return level >= threshold_value().load(std::memory_order_relaxed);
}

void Log::set_threshold(LogLevel level)
{
    threshold_value().store(level);
}

LogLevel Log::threshold()
{
    return threshold_value().load();
}

void Log::write(LogLevel level, std::string_view line)
{
    if (!enabled(level))
        return;
    auto &slot = sink_slot();
    std::lock_guard lock(slot.mutex);
    if (slot.sink) {
        slot.sink(level, line);
        return;
    }
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

Log::Sink Log::set_sink(Sink sink)
{
    auto &slot = sink_slot();
    std::lock_guard lock(slot.mutex);
    // The swap leaves the old sink in the parameter, which is then returned.
    std::swap(slot.sink, sink);
    return sink;
}

void LogOnce::write(LogLevel level, const std::string &line)
{
    {
        std::lock_guard lock(m_mutex);
        // insert reports false for a line already seen, so a repeat returns early; a line dropped
        // by the threshold still counts as written.
        if (!m_written.insert(line).second)
            return;
    }
    Log::write(level, line);
}

}  // namespace quelvane
