/*
 * Tests the logger's level threshold, the once-only writing of LogOnce and the parsing of level
 * names. The fixture puts a capturing sink in place of the current one and restores sink and
 * threshold afterwards, because both are set through static calls that every test shares.
 */
#include "lib/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvane {
namespace {

/// Captures what reaches the sink and restores the previous sink and threshold afterwards.
class LogTest : public ::testing::Test
{
protected:
    LogTest()
        : m_threshold(Log::threshold()),
          m_previous(Log::set_sink([this](LogLevel level, std::string_view line) {
              lines.emplace_back(level, std::string(line));
          }))
    {
    }
    ~LogTest() override
    {
        Log::set_sink(m_previous);
        Log::set_threshold(m_threshold);
    }

    std::vector<std::pair<LogLevel, std::string>> lines;

private:
    LogLevel m_threshold;
    Log::Sink m_previous;
};

TEST_F(LogTest, LinesBelowTheThresholdAreDropped)
{
    Log::set_threshold(LogLevel::Info);
    // Debug is below Info and is dropped; after the threshold rises to Warn, info is dropped as
    // well.
    Log::debug("[s7] debug");
    Log::info("[s7] info");
    Log::warn("[s7] warn");
    Log::set_threshold(LogLevel::Warn);
    Log::info("[s7] quiet");
    EXPECT_FALSE(Log::enabled(LogLevel::Info));
    const std::vector<std::pair<LogLevel, std::string>> expected{{LogLevel::Info, "[s7] info"},
                                                                 {LogLevel::Warn, "[s7] warn"}};
    EXPECT_EQ(lines, expected);
}

TEST_F(LogTest, LogOnceWritesEachDistinctLineOnce)
{
    Log::set_threshold(LogLevel::Debug);
    // Deduplication belongs to one LogOnce object: three rounds of two lines write two, and a
    // fresh object writes the same line again.
    LogOnce once;
    for (int i = 0; i < 3; ++i) {
        once.write(LogLevel::Warn, "[S7 reader] No register map");
        once.write(LogLevel::Info, "[S7 reader] other");
    }
    EXPECT_EQ(lines.size(), 2u);
    LogOnce next_connection;
    next_connection.write(LogLevel::Warn, "[S7 reader] No register map");
    EXPECT_EQ(lines.size(), 3u);
}

TEST(LogLevelText, ParsesTheThreeLevelsAndNothingElse)
{
    EXPECT_EQ(parse_log_level("debug"), LogLevel::Debug);
    EXPECT_EQ(parse_log_level("info"), LogLevel::Info);
    EXPECT_EQ(parse_log_level("warn"), LogLevel::Warn);
    // Matching is case-sensitive, and empty text has no level.
    EXPECT_EQ(parse_log_level("WARN"), std::nullopt);
    EXPECT_EQ(parse_log_level(""), std::nullopt);
}

}  // namespace
}  // namespace quelvane
