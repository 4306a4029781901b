/*
 * Checks the messages that carry a roast from sender to receiver. Points are split into chunks
 * with the events in the first one only, and each point is written with a fixed field set.
 * HandoffChunks reassembles the chunks in any order and rejects a chunk that does not fit the
 * others. HandoffContext is checked by round-tripping it through JSON.
 */
#include "handoff/handoff_messages.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Timestamp i and bt 100 + i let a reassembled recording be checked for order and for loss.
std::vector<DataPoint> points(std::size_t count)
{
    std::vector<DataPoint> out;
    for (std::size_t i = 0; i < count; ++i) {
        DataPoint point;
        point.session_id = "s1";
        point.timestamp = static_cast<double>(i);
        point.bt = 100 + static_cast<double>(i);
        point.et = 200;
        point.power = 55;
        out.push_back(point);
    }
    return out;
}

// 100 points per chunk is the size these cases fix; the events and control events travel only in
// chunk 0.
TEST(HandoffChunks, SplitsTheRecordingInHundredsWithTheEventsInTheFirstChunkOnly)
{
    const std::vector<RoastEvent> events{make_event(EventType::charge, 0, 100, 200, false)};
    const std::vector<ControlEvent> controls{make_control_event(3, 3, 60)};
    struct Case
    {
        std::size_t points;
        std::vector<std::size_t> sizes;
        std::vector<int> progress;
    };
    // 250 points give 100, 100, 50 with progress 33, 67, 100. An empty recording still gives one
    // empty chunk at 100. Exactly 100 gives one chunk, and 101 gives 100 and 1 at 50 and 100.
    for (const Case &c : {Case{250, {100, 100, 50}, {33, 67, 100}}, Case{0, {0}, {100}}, Case{100, {100}, {100}},
                          Case{101, {100, 1}, {50, 100}}}) {
        SCOPED_TRACE(c.points);
        const auto recorded = points(c.points);
        const auto chunks = handoff_chunks(recorded, events, controls);
        ASSERT_EQ(chunks.size(), c.sizes.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i]["chunkIndex"], i);
            EXPECT_EQ(chunks[i]["totalChunks"], chunks.size());
            EXPECT_EQ(chunks[i]["dataPoints"].size(), c.sizes[i]);
            EXPECT_EQ(chunks[i]["events"].size(), i == 0 ? 1u : 0u);
            EXPECT_EQ(chunks[i]["controlEvents"].size(), i == 0 ? 1u : 0u);
            // Progress is the share of chunks sent, counting the one just sent: i + 1 of the
            // total.
            EXPECT_EQ(handoff_progress(i + 1, chunks.size()), c.progress[i]);
        }
    }
}

TEST(HandoffChunks, APointTravelsWithItsDocumentedFieldsOnlyAndReadsBack)
{
    DataPoint point = points(1).front();
    point.air_ror = 4.5;
    DbBlock block;
    block.db_number = 1;
    block.raw_hex = "00 01";
    point.db_blocks = std::vector<DbBlock>{block};

    // The point's dbBlocks are left out of the message, and an unset airflow is written as null.
    const Json json = handoff_point(point);
    EXPECT_FALSE(json.contains("dbBlocks"));
    EXPECT_EQ(json["airflow"], nullptr);
    // On reading back, the null airflow and the missing dbBlocks both become absent values, while
    // air_ror keeps 4.5.
    const auto back = handoff_point_from_json(json);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bt, point.bt);
    EXPECT_EQ(back->power, point.power);
    EXPECT_EQ(back->air_ror, 4.5);
    EXPECT_FALSE(back->airflow);
    EXPECT_FALSE(back->db_blocks);
}

TEST(HandoffChunks, TheRecordingIsCompleteOnlyWithEveryChunkWhateverTheOrder)
{
    const auto recorded = points(250);
    const std::vector<RoastEvent> events{make_event(EventType::charge, 0, 100, 200, false)};
    const auto chunks = handoff_chunks(recorded, events, {});
    HandoffChunks received;
    EXPECT_FALSE(received.complete());
    // Chunks arrive out of order: 2, then 0. Completeness needs every index up to totalChunks.
    ASSERT_TRUE(received.add(chunks[2]));
    ASSERT_TRUE(received.add(chunks[0]));
    EXPECT_FALSE(received.complete()) << "chunk 1 is missing";

    Json disagreeing = chunks[1];
    // A chunk whose totalChunks (4) disagrees with the others (3) is refused.
    disagreeing["totalChunks"] = 4;
    EXPECT_FALSE(received.add(disagreeing));
    Json out_of_range = chunks[1];
    // Index 3 is out of range for three chunks (0 to 2) and is refused.
    out_of_range["chunkIndex"] = 3;
    EXPECT_FALSE(received.add(out_of_range));
    EXPECT_FALSE(received.complete());

    ASSERT_TRUE(received.add(chunks[1]));
    EXPECT_TRUE(received.complete());
    // All 250 points come back ordered by chunk, so point i has timestamp i. The single event sent
    // in chunk 0 is kept.
    const auto back = received.points();
    ASSERT_EQ(back.size(), 250u);
    for (std::size_t i = 0; i < back.size(); ++i)
        ASSERT_EQ(back[i].timestamp, static_cast<double>(i));
    ASSERT_EQ(received.events().size(), 1u);
    EXPECT_EQ(received.events()[0], events[0]);
}

TEST(HandoffContext, ReadsBackWhatItWritesAndNeedsASessionId)
{
    HandoffContext context;
    context.session = Json{{"id", "s1"}, {"beanName", "Yirgacheffe"}};
    context.data_offset = 12.5;
    context.elapsed_time = 185;
    context.source_device = QStringLiteral("desktop");
    // The context is round-tripped through Qt's JSON types as well as the library's own.
    const auto back = HandoffContext::from_json(from_qt_json(to_qt_json(context.to_json())));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->session_id(), QStringLiteral("s1"));
    EXPECT_EQ(back->data_offset, 12.5);
    EXPECT_FALSE(back->first_crack_time);
    EXPECT_EQ(back->profile, nullptr);
    // 185 s is shown as minutes and seconds: 03:05.
    EXPECT_EQ(handoff_elapsed_text(back->elapsed_time), QStringLiteral("03:05"));

    // A session object without an id makes from_json fail, and so does a JSON array in place of an
    // object.
    EXPECT_FALSE(HandoffContext::from_json(Json{{"session", Json::object()}}));
    EXPECT_FALSE(HandoffContext::from_json(Json::array()));
}

}  // namespace
}  // namespace quelvane::ui
