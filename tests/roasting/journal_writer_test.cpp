/*
 * Checks JournalWriter, which turns RoastState into journal batches of new points and events for
 * the current session. next proposes a request, written or failed settles it, and no new batch is
 * offered while one is still out. The fixture confirms each batch at once, at a time it moves by
 * hand.
 */
#include "roasting/journal_writer.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using namespace std::chrono_literals;

// BT and ET are offset from the time, so each journaled point shows which second it came from.
DataPoint point_at(double t)
{
    DataPoint point;
    point.timestamp = t;
    point.bt = 150 + t;
    point.et = 200 + t;
    return point;
}

class JournalWriterTest : public ::testing::Test
{
protected:
    /// The next batch, confirmed as written; its request or null.
    Json write(bool force = false)
    {
        auto batch = m_writer.next(m_state, m_now, force);
        if (!batch)
            return nullptr;
        // Confirming with the batch that was sent lets the writer know what the journal now holds.
        m_writer.written(*batch, m_now);
        return batch->request;
    }

    RoastState m_state;
    JournalWriter m_writer;
    MonotonicClock::time_point m_now{};
};

// The first batch for a session carries reset and everything so far. Later batches carry only new
// points, include events only when they changed, and are not sent within a second of the last
// write.
TEST_F(JournalWriterTest, WritesOnlyWhatIsNewAtMostOnceASecond)
{
    EXPECT_TRUE(write().is_null()) << "nothing before a session exists";
    EXPECT_TRUE(m_state.start_roasting("s1").ok());
    m_state.add_data_point(point_at(0));
    m_state.add_data_point(point_at(1));
    m_state.add_event(make_event(EventType::charge, 0, 150, 200, true));
    const Json first = write();
    EXPECT_EQ(first["sessionId"], "s1");
    EXPECT_EQ(first["reset"], true);
    EXPECT_EQ(first["points"].size(), 2u);
    EXPECT_EQ(first["events"].size(), 1u);

    m_state.add_data_point(point_at(2));
    m_now += 500ms;
    EXPECT_TRUE(write().is_null()) << "half a second after the last write";
    m_now += 500ms;
    const Json second = write();
    EXPECT_FALSE(second.contains("reset"));
    // Each point is a compact array that starts with time 2, BT 152 and ET 202.
    EXPECT_EQ(second["points"], Json::array({Json::array({2, 152, 202, 0, nullptr, nullptr, nullptr, nullptr})}));
    EXPECT_FALSE(second.contains("events")) << "the events did not change";

    m_now += 5s;
    EXPECT_TRUE(write().is_null()) << "nothing new";
    m_state.add_control_event(make_control_event(2.5, 3, 70));
    EXPECT_EQ(write(true)["controlEvents"], Json::array({Json::array({2.5, 3, 70})}));
}

// After failed, the outstanding batch is released. The retry resends from scratch, with reset and
// both points, because nothing was confirmed.
TEST_F(JournalWriterTest, AFailedWriteIsCarriedByTheNextAndOneRequestIsOutAtATime)
{
    EXPECT_TRUE(m_state.start_roasting("s1").ok());
    m_state.add_data_point(point_at(0));
    auto lost = m_writer.next(m_state, m_now);
    ASSERT_TRUE(lost);
    m_state.add_data_point(point_at(1));
    EXPECT_FALSE(m_writer.next(m_state, m_now + 5s)) << "the first request is still out";
    m_writer.failed();
    const Json retry = write();
    EXPECT_EQ(retry["reset"], true);
    EXPECT_EQ(retry["points"].size(), 2u);
}

TEST_F(JournalWriterTest, ARestartedTimelineStartsTheJournalAfresh)
{
    EXPECT_TRUE(m_state.start_roasting("s1").ok());
    for (int t = 0; t < 5; ++t)
        m_state.add_data_point(point_at(t));
    write();
    // The charge reset clears the timeline and records the charge at 0; two quick points later the
    // list is longer than it was at the last write would suggest nothing happened.
    m_state.clear_data_points();
    for (int t = 0; t < 7; ++t)
        m_state.add_data_point(point_at(t));
    m_now += 1s;
    // The cleared timeline forces reset even though the 7 points outnumber the 5 last written, and
    // events come back as an empty array.
    const Json after_reset = write();
    EXPECT_EQ(after_reset["reset"], true);
    EXPECT_EQ(after_reset["points"].size(), 7u);
    EXPECT_EQ(after_reset["events"], Json::array());
}

// A session with this replay id gets no batch, even when forced.
TEST_F(JournalWriterTest, ReplaysAreNotJournaled)
{
    EXPECT_TRUE(m_state.start_roasting("replay-1709287200000").ok());
    m_state.add_data_point(point_at(0));
    EXPECT_TRUE(write(true).is_null());
}

}  // namespace
}  // namespace quelvane
