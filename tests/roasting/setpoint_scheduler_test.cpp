/*
 * Tests how stored setpoint schedules are parsed and interpolated, and how the scheduler turns
 * them into device writes. The fixture wires the scheduler to a fake writer and collects the
 * control events and notices it emits. It drives the scheduler with one tick per whole second. The
 * tests follow the call order load, then write_initial, then reset at the roast start, then tick,
 * with unload and reset able to interrupt it. Across the tests, a value reaches the device only on
 * a five-second grid of roast time and only when it differs from the last value that landed.
 */
#include "lib/log.h"
#include "roasting/setpoint_scheduler.h"

#include "fake_device_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

namespace quelvane {
namespace {

using test::FakeDeviceWriter;

// Both commands are sliders in DB3, at byte offsets 0 and 2, and writes_since reports those
// offsets as the request "start". Only air_set has a max, 90, which the clamping test relies on.
RoasterCommandMaps s7_maps()
{
    const Json control{{"protocol", "s7"},
                       {"commands",
                        {{{"id", "burner_set"}, {"category", "slider"}, {"dbNumber", 3}, {"byteOffset", 0}},
                         {{"id", "air_set"}, {"category", "slider"}, {"dbNumber", 3}, {"byteOffset", 2}, {"max", 90}}}}};
    // Only the middle column carries commands here; the other two are passed as null.
    return RoasterCommandMaps::from_columns(nullptr, control, nullptr);
}

// The burner ramps linearly from 60 at 0 s to 80 at 120 s, while air holds a single point of 40.
SetpointSchedule ramp_schedule()
{
    return SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}},
                                        {"air_set", {{{"time", 0}, {"value", 40}}}}});
}

struct SchedulerFixture : ::testing::Test
{
    FakeDeviceWriter writer;
    std::vector<ControlEvent> events;
    std::vector<std::string> notices;
    RoasterCommandMaps maps = s7_maps();
    // The scheduler reports recorded control events through the first callback and user-facing
    // notices through the second.
    SetpointScheduler scheduler{writer, [this](const ControlEvent &e) { events.push_back(e); },
                                [this](std::string_view m) { notices.emplace_back(m); }};

    // The context points at the fixture's maps, so it is valid only while the fixture lives;
    // recording defaults to true, as during a roast.
    PlaybackContext at(double t, bool recording = true)
    {
        return PlaybackContext{.elapsed = t, .recording = recording, .maps = &maps};
    }
    /// Ticks once a second over (from, to].
    void run(double from, double to)
    {
        // Starting at floor(from) + 1 makes consecutive calls continue without repeating a second.
        // For example, run(0, 4.5) ticks at 1 to 4, and run(4, 200) then ticks at 5 to 200.
        for (double t = std::floor(from) + 1; t <= to; ++t)
            scheduler.tick(at(t));
    }
    std::vector<std::pair<int, Json>> writes_since(std::size_t first) const
    {
        std::vector<std::pair<int, Json>> out;
        // Only the first write of each plan is read, so each plan is assumed to carry one write.
        // Each pair is the byte offset and the written value.
        for (std::size_t i = first; i < writer.plans.size(); ++i)
            out.emplace_back(writer.plans[i].writes[0].request["start"].get<int>(), writer.plans[i].writes[0].request["value"]);
        return out;
    }
};

TEST(SetpointSchedule, InterpolatesBetweenEntriesAndHoldsOutside)
{
    // Stored JSON-encoded twice, out of order, with a channel that is not a list.
    const auto schedule = SetpointSchedule::parse(Json(R"({"b":[{"time":120,"value":80},{"time":0,"value":60}],"x":"junk"})").dump());
    // The "junk" channel still counts as a channel, but it is read as an empty list.
    ASSERT_EQ(schedule.channels.size(), 2U);
    const auto &entries = schedule.channels[0].second;
    EXPECT_EQ(entries.front().time, 0);  // sorted on read
    // At 60 s, halfway between the points (0, 60) and (120, 80), the value is 70. Outside the
    // points, the nearest end value is held.
    EXPECT_DOUBLE_EQ(setpoint_at(entries, 60), 70);
    EXPECT_DOUBLE_EQ(setpoint_at(entries, 200), 80);
    EXPECT_DOUBLE_EQ(setpoint_at(entries, -5), 60);
    EXPECT_TRUE(schedule.channels[1].second.empty());
}

TEST_F(SchedulerFixture, WritesFirstValuesAtLoadThenRampsInFiveSecondSteps)
{
    scheduler.load(ramp_schedule());
    scheduler.write_initial(at(0, false));
    // With recording off, the initial write sends each channel's first value at once: the burner
    // 60 at offset 0 and air 40 at offset 2.
    EXPECT_EQ(writes_since(0), (std::vector<std::pair<int, Json>>{{0, 60}, {2, 40}}));

    scheduler.reset();  // the roast starts
    run(0, 4.5);
    // The ticks at 1 to 4 s precede the first five-second send, so only the two initial writes
    // exist.
    EXPECT_EQ(writer.plans.size(), 2U) << "nothing before 5 s of roast time";

    run(4, 200);
    // At 5 s the burner is 60 + 20·5/120 ≈ 60.83, written as 61, and air is sent once. After that,
    // air never changes, so it is not written again, and the burner stops at 120 s because it
    // holds 80.
    std::vector<std::pair<int, Json>> expected{{0, 61}, {2, 40}};
    for (int t = 10; t <= 120; t += 5)
        expected.emplace_back(0, std::llround(60 + 20.0 * t / 120));
    EXPECT_EQ(writes_since(2), expected);
    ASSERT_FALSE(events.empty());
    // The event carries 60.8, one decimal place, while the device write carries the rounded 61.
    EXPECT_EQ(events[0], (ControlEvent{5, 3, 60.8, "B61"}));
    EXPECT_EQ(events[1], (ControlEvent{5, 2, 40, "A40"}));
    // Every successful write records exactly one control event.
    EXPECT_EQ(events.size(), expected.size());
}

TEST_F(SchedulerFixture, ChargeResetRestartsTheSchedule)
{
    scheduler.load(ramp_schedule());
    run(0, 300);
    const auto before = writer.plans.size();
    scheduler.reset();
    run(0, 5);
    // After reset, air's unchanged 40 is sent again at 5 s, so reset also forgets the values last
    // sent.
    EXPECT_EQ(writes_since(before), (std::vector<std::pair<int, Json>>{{0, 61}, {2, 40}}));
}

TEST_F(SchedulerFixture, AFailedWriteIsNeitherRememberedNorRecordedAndIsRetried)
{
    scheduler.load(SetpointSchedule::parse(Json{{"air_set", {{{"time", 0}, {"value", 40}}}}}));
    writer.fail = true;
    run(0, 5);
    // The only attempt is at 5 s, for air; it fails, so nothing counts as sent.
    EXPECT_EQ(writer.plans.size(), 1U);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(scheduler.last_sent_values().empty());

    writer.fail = false;
    run(5, 20);
    // The retry waits for the next five-second send at 10 s, not the next tick. Once that write
    // lands, the unchanged value is never written again through 20 s.
    EXPECT_EQ(writer.plans.size(), 2U) << "retried once at the next send, then never again";
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].timestamp, 10);
}

TEST_F(SchedulerFixture, ClampsScheduledValuesToTheCommandRangeAndSaysSo)
{
    std::vector<std::string> lines;
    // set_sink returns the previous sink, which is restored before the assertions because the
    // capture lambda refers to the local lines.
    const auto previous = Log::set_sink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    scheduler.load(SetpointSchedule::parse(Json{{"air_set", {{{"time", 0}, {"value", 150}}}}}));
    scheduler.write_initial(at(0, false));
    run(0, 5);
    Log::set_sink(previous);
    // The scheduled send at 5 s writes 90 again even though the initial write already sent 90.
    EXPECT_EQ(writes_since(0), (std::vector<std::pair<int, Json>>{{2, 90}, {2, 90}}));
    // The initial write made with recording off records no event, so the single event comes from
    // the 5 s send.
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].value, 90);
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string &line) { return line.find("150 clamped to 90") != std::string::npos; }), 2)
        << "at load and at the scheduled send";
}

TEST_F(SchedulerFixture, ReplayRecordsControlEventsWithoutWriting)
{
    scheduler.load(ramp_schedule());
    PlaybackContext replay = at(0);
    replay.replaying = true;
    // Under replay, write_initial produces neither a write nor an event, which the exact count of
    // three events below requires.
    scheduler.write_initial(replay);
    for (double t = 1; t <= 10; ++t) {
        replay.elapsed = t;
        scheduler.tick(replay);
    }
    EXPECT_TRUE(writer.plans.empty());
    EXPECT_EQ(events.size(), 3U);  // burner at 5 and 10, air at 5
}

TEST_F(SchedulerFixture, LoadingWhileRecordingWritesTheTargetsAtTheCurrentTime)
{
    scheduler.load(ramp_schedule());
    scheduler.write_initial(at(60));
    // When loaded mid-roast while recording, the initial targets are interpolated at the current
    // elapsed time: the burner is 70 at 60 s.
    EXPECT_EQ(writes_since(0), (std::vector<std::pair<int, Json>>{{0, 70}, {2, 40}}));
}

TEST_F(SchedulerFixture, InitialWritesWaitForEachOtherAndGoOnAfterAFailure)
{
    writer.hold = true;
    scheduler.load(ramp_schedule());
    scheduler.write_initial(at(0, false));
    // With hold set, the fake writer keeps each plan pending until finish_next, so the second
    // initial write has not been issued yet.
    EXPECT_EQ(writer.plans.size(), 1U);
    writer.finish_next(false);
    // Failing the first write still lets the second channel's write go out.
    EXPECT_EQ(writer.plans.size(), 2U);
    // Finishing the last pending plan leaves nothing in flight when the fixture is destroyed.
    writer.finish_next();
}

TEST_F(SchedulerFixture, UnloadStopsPlayback)
{
    scheduler.load(ramp_schedule());
    scheduler.unload();
    run(0, 30);
    EXPECT_TRUE(writer.plans.empty());
}

TEST_F(SchedulerFixture, AWriteFinishingAfterAResetBelongsToTheOldTimeline)
{
    writer.hold = true;
    scheduler.load(SetpointSchedule::parse(Json{{"air_set", {{{"time", 0}, {"value", 40}}}}}));
    run(0, 5);
    scheduler.reset();
    // A held write that completes after a reset is dropped: it records no event and is not
    // remembered as sent.
    writer.finish_next();
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(scheduler.last_sent_values().empty());
}

TEST_F(SchedulerFixture, AMissingCommandIsReportedOnce)
{
    scheduler.load(SetpointSchedule::parse(Json{{"<i>gas</i>", {{{"time", 0}, {"value", 40}}}}}));
    run(0, 30);
    EXPECT_TRUE(writer.plans.empty());
    ASSERT_EQ(notices.size(), 1U);
    // The notice quotes the channel name exactly as stored, and it appears once over 30 ticks
    // rather than once per send.
    EXPECT_NE(notices[0].find("<i>gas</i>"), std::string::npos);
}

}  // namespace
}  // namespace quelvane
