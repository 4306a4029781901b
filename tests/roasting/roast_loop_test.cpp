/*
 * Drives a roast loop on a fake clock and a fake device writer to check when profile setpoints and
 * trigger actions are written. Each sample is fed with the next raw timestamp and is followed by a
 * poll. The tests cover the five-second send cadence and the restart of timeline and schedule at a
 * detected charge fall. They also cover ticking by the clock alone, the stop rule, and writes that
 * finish after recording stops. Writes are read back from the writer's plans.
 */
#include "fake_clock.h"
#include "fake_device_writer.h"

#include "roasting/roast_loop.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using namespace std::chrono_literals;

// The modbus map holds two slider commands whose ids match the schedule's keys. The fixture's
// roaster is built from it.
const Json control_map{{"protocol", "modbus"},
                       {"commands",
                        {{{"id", "burner_set"}, {"category", "slider"}, {"address", 0}},
                         {{"id", "air_set"}, {"category", "slider"}, {"address", 1}}}}};

// A roast loop on a fake clock and writer, fed one sample per second of the back end's clock.
struct Loop : ::testing::Test
{
    test::FakeClock clock;
    test::FakeDeviceWriter writer;
    std::vector<RoastEvent> reported;
    // Only the fourth hook is set. It collects the events the loop reports, which the charge test
    // reads.
    RoastLoop loop{writer, clock, RoastLoop::Hooks{nullptr, nullptr, nullptr, [this](const RoastEvent &e) { reported.push_back(e); }}};
    // The back end's timestamp starts well above 0, so roast times cannot be confused with raw
    // times.
    double raw_time = 1000;

    Loop() { loop.set_roaster(RoasterCommandMaps::from_columns(nullptr, control_map, nullptr), control_map); }

    void load_ramp()
    {
        // Burner ramps from 60 at 0 s to 80 at 120 s, and air holds 40. The trigger list is empty.
        loop.load_profile(SetpointSchedule::parse(
                              Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}},
                                   {"air_set", {{{"time", 0}, {"value", 40}}}}}),
                          {});
    }

    void feed(double bt, bool advance = true)
    {
        RoastDataEvent sample;
        sample.session_id = "live";
        sample.timestamp = raw_time;
        sample.bt = bt;
        sample.et = 220;
        loop.receive(sample);
        // Polling right after each sample lets scheduled writes go out at that sample's roast
        // time.
        loop.poll();
        raw_time += 1;
        // With advance false the fake clock stands still, so a later poll can be checked against
        // clock time alone.
        if (advance)
            clock.advance(1s);
    }

    /// Each plan's command id and first written value.
    std::vector<std::pair<std::string, Json>> writes() const
    {
        std::vector<std::pair<std::string, Json>> out;
        for (const auto &plan : writer.plans)
            out.emplace_back(plan.command_id, plan.writes.front().request["value"]);
        return out;
    }
};

TEST_F(Loop, ScheduleGoesOutWithTheFiveSecondSampleAndStartsOverAtTheChargeFall)
{
    load_ramp();
    using Writes = std::vector<std::pair<std::string, Json>>;
    // Loading the profile writes each command's value for time 0 at once, before any recording.
    EXPECT_EQ(writes(), (Writes{{"burner_set", 60}, {"air_set", 40}})) << "the first values at load";
    writer.plans.clear();

    EXPECT_TRUE(loop.start_recording("s1").ok());
    for (int i = 0; i <= 4; ++i)
        feed(200);
    // Five samples give roast times 0 to 4.
    EXPECT_TRUE(writes().empty()) << "nothing before 5 s of roast time";
    feed(200);  // 5 s
    // 61 fits the ramp at 5 s, 60 + 20 * 5 / 120 ≈ 60.8, rounded. Air is sent again even though
    // its value is unchanged.
    EXPECT_EQ(writes(), (Writes{{"burner_set", 61}, {"air_set", 40}}));
    ASSERT_EQ(loop.state().control_events().size(), 2U);
    // Both writes are kept as control events at roast time 5.
    EXPECT_EQ(loop.state().control_events()[0].timestamp, 5);

    writer.plans.clear();
    feed(200);
    // A fall of 10 from the 200 held so far is enough to be taken as the charge.
    feed(190);  // the beans go in: the timeline, and the schedule, start again at 0
    ASSERT_TRUE(loop.state().events().has(EventType::charge));
    EXPECT_EQ(loop.state().elapsed_time(), 0);
    for (int i = 0; i < 4; ++i)
        feed(185 - i);
    EXPECT_TRUE(writes().empty()) << "the old timeline's send time does not hold the new one back";
    feed(180);  // 5 s after the charge
    EXPECT_EQ(writes(), (Writes{{"burner_set", 61}, {"air_set", 40}})) << "every value is written again";
    ASSERT_FALSE(reported.empty());
    // The charge found from the fall reaches the reported-event hook.
    EXPECT_EQ(reported.front().type, EventType::charge);
}

TEST_F(Loop, EachRecordingFollowsItsOwnChargeFall)
{
    load_ramp();
    for (const char *session : {"s1", "s2"}) {
        EXPECT_TRUE(loop.start_recording(session).ok());
        // Six samples at 200 give times 0 to 5, so the fall lands at 6 s in each recording. The
        // second recording only passes if detection is armed again.
        for (double bt : {200, 200, 200, 200, 200, 200})
            feed(bt);
        feed(190);  // charge fall at 6 s
        ASSERT_EQ(loop.state().elapsed_time(), 0) << session;
        writer.plans.clear();
        for (double bt : {185, 184, 183, 182, 181})
            feed(bt);
        // Five samples after the charge bring roast time to 5 s, giving one plan per command.
        EXPECT_EQ(writer.plans.size(), 2U) << session << ": both values again 5 s after the charge";
        loop.stop_recording();
    }
}

TEST_F(Loop, TriggersFireAgainAfterTheChargeFall)
{
    // The time condition is met within the first four samples, and again within four samples after
    // the charge.
    const Json conditions{{{"id", "c"}, {"condition", "time"}, {"operation", "gte"}, {"value", "0:02"}}};
    const Json actions{{{"id", "a"}, {"action", "air_set"}, {"value", 55}}};
    loop.load_profile(SetpointSchedule{}, {ProfileTrigger::from_row(Json{{"id", "t"},
                                                                          {"name", "t"},
                                                                          {"enabled", 1},
                                                                          {"before_tp", 1},
                                                                          {"conditions", conditions.dump()},
                                                                          {"actions", actions.dump()}})});
    EXPECT_TRUE(loop.start_recording("s1").ok());
    for (double bt : {200, 200, 200, 200})
        feed(bt);
    // One plan, for air_set, before the charge.
    EXPECT_EQ(writer.plans.size(), 1U);
    feed(190);  // charge fall
    for (double bt : {188, 187, 186})
        feed(bt);
    // The charge fall resets the timeline and lets the trigger fire again, giving a second plan.
    EXPECT_EQ(writer.plans.size(), 2U);
    EXPECT_TRUE(loop.trigger_engine().is_fired("t"));
}

TEST_F(Loop, TicksByTheClockWhenNoSampleComes)
{
    EXPECT_TRUE(loop.start_recording("s1").ok());
    feed(200, false);
    feed(200, false);  // 1 s of roast time: ticked with the sample
    // Both samples came with the clock held still. The second ticked the roast clock, so a bare
    // poll has nothing to do.
    EXPECT_FALSE(loop.poll()) << "the roast clock stood still and no second has passed";
    clock.advance(500ms);
    EXPECT_FALSE(loop.poll());
    clock.advance(600ms);
    // After 1.1 s of clock in all, a poll ticks on its own without a sample.
    EXPECT_TRUE(loop.poll());
}

TEST_F(Loop, StopRuleAfterTheDropOrAfterTheRecordingTime)
{
    struct Case
    {
        // The cases show the first field as a count of samples after drop and the second as
        // seconds recorded. Either one alone can make a stop due, and with neither set none is.
        RoastStopRule rule;
        int samples_after_drop;  // -1: no drop at all
        double seconds_recorded;
        bool due;
    };
    const Case cases[] = {
        {{2, std::nullopt}, 1, 0, false},
        {{2, std::nullopt}, 2, 0, true},
        {{2, std::nullopt}, -1, 0, false},
        {{std::nullopt, 30}, -1, 29, false},
        {{std::nullopt, 30}, -1, 30, true},
        {{std::nullopt, std::nullopt}, 5, 100, false},
    };
    for (const auto &c : cases) {
        test::FakeClock case_clock;
        test::FakeDeviceWriter case_writer;
        // A fresh loop, clock and writer per case keeps recordings from carrying over.
        RoastLoop case_loop(case_writer, case_clock);
        case_loop.set_stop_rule(c.rule);
        EXPECT_FALSE(case_loop.stop_due()) << "not while nothing is recorded";
        EXPECT_TRUE(case_loop.start_recording("s1").ok());
        auto sample = [&](double t) {
            RoastDataEvent s;
            s.session_id = "live";
            s.timestamp = t;
            s.bt = 150;
            s.et = 200;
            case_loop.receive(s);
        };
        sample(0);
        // Charge is marked by hand at the first sample, and drop is marked at 100 s.
        ASSERT_TRUE(case_loop.mark_event(EventType::charge));
        if (c.samples_after_drop >= 0) {
            sample(100);
            ASSERT_TRUE(case_loop.mark_event(EventType::drop));  // by hand, at 100 s
            for (int i = 1; i <= c.samples_after_drop; ++i)
                sample(100 + i);
        }
        // A double-based duration lets the fake clock advance by the case's seconds as given.
        case_clock.advance(std::chrono::duration<double>(c.seconds_recorded));
        EXPECT_EQ(case_loop.stop_due(), c.due) << c.samples_after_drop << " " << c.seconds_recorded;
    }
}

TEST_F(Loop, AWriteThatEndsAfterTheRecordingIsNotRecorded)
{
    load_ramp();
    EXPECT_TRUE(loop.start_recording("s1").ok());
    // With hold set, the fake writer keeps writes pending until finish_next completes them one at
    // a time.
    writer.hold = true;
    for (int i = 0; i <= 5; ++i)
        feed(200);
    // The 5 s sample sends both commands, and both are held.
    ASSERT_EQ(writer.held.size(), 2U);
    writer.finish_next();
    loop.stop_recording();
    // The second write completes after stop_recording, so only the first becomes a control event.
    writer.finish_next();
    EXPECT_EQ(loop.state().control_events().size(), 1U);
}

}  // namespace
}  // namespace quelvane
