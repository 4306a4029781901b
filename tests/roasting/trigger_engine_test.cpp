/*
 * Tests the trigger engine, which loads triggers from stored rows whose conditions and actions are
 * JSON text. On each tick, the engine checks the conditions against the latest sample, the roast
 * events and the elapsed time, then runs the actions through the fake writer. Triggers are gated
 * on the turning point unless marked before_tp, fire once until reset, and retry actions whose
 * write failed. Timed switch actions rely on the fake clock and poll_timers, not on roast time.
 * Control events, notices and sounds are collected by the fixture's callbacks.
 */
#include "lib/log.h"
#include "roasting/trigger_engine.h"

#include "fake_clock.h"
#include "fake_device_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quelvane {
namespace {

using test::FakeClock;
using test::FakeDeviceWriter;

Json condition(const char *kind, const char *operation, const char *value)
{
    // Condition values are passed as text, as they are stored, so numbers and times are parsed by
    // the engine.
    return Json{{"id", "c"}, {"condition", kind}, {"operation", operation}, {"value", value}};
}

// The conditions and actions are dumped to JSON strings, matching the stored form, and before_tp
// and enabled are written as integers.
Json trigger_row(const char *id, Json conditions, Json actions, bool before_tp = false, int enabled = 1)
{
    return Json{{"id", id},
                {"profile_id", "p"},
                {"name", std::string("T ") + id},
                {"enabled", enabled},
                {"before_tp", before_tp ? 1 : 0},
                {"persist_after_stop", 0},
                {"conditions", conditions.dump()},
                {"actions", actions.dump()},
                {"display_order", 0}};
}

Json action(const char *id, double value = 0)
{
    return Json{{"id", "a"}, {"action", id}, {"value", value}};
}

struct TriggerFixture : ::testing::Test
{
    FakeDeviceWriter writer;
    FakeClock clock;
    std::vector<ControlEvent> events;
    std::vector<std::string> notices;
    std::vector<double> sounds;
    // The first column holds button commands at bits 5 and 1 of byte 8, and only buzzer carries a
    // value. The second column holds burner_set, a slider with max 90.
    RoasterCommandMaps maps = RoasterCommandMaps::from_columns(
        Json{{"protocol", "s7"},
             {"commands",
              {{{"id", "buzzer"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 5}, {"value", 1}},
               {{"id", "cooling"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 1}}}}},
        Json{{"protocol", "s7"},
             {"commands", {{{"id", "burner_set"}, {"category", "slider"}, {"dbNumber", 3}, {"byteOffset", 0}, {"max", 90}}}}},
        nullptr);
    RoastEventList roast_events;
    DataPoint latest;
    TriggerEngine engine{writer, clock, [this](const ControlEvent &e) { events.push_back(e); },
                         [this](std::string_view m) { notices.emplace_back(m); }, [this](double s) { sounds.push_back(s); }};

    void load(std::vector<Json> rows)
    {
        std::vector<ProfileTrigger> triggers;
        for (const auto &row : rows)
            triggers.push_back(ProfileTrigger::from_row(row));
        engine.load(std::move(triggers));
    }
    void tick(double t, bool replaying = false)
    {
        // Every fixture tick is a recording tick and passes the shared latest sample and event
        // list by pointer.
        engine.tick(PlaybackContext{.elapsed = t, .recording = true, .replaying = replaying, .maps = &maps,
                                    .latest = &latest, .events = &roast_events});
    }
    // The turning-point event sits at 60 s, before the times most tests tick at.
    void add_tp() { roast_events.add(make_event(EventType::tp, 60, 90, 200, true)); }
};

TEST_F(TriggerFixture, AfterTpTriggerWaitsForTheTurningPointAndFiresOnce)
{
    load({trigger_row("t", {condition("time", "gte", "02:00")}, {action("burner_set", 70)})});
    tick(120);
    tick(125);
    // The time condition already holds at 120 and 125, but without a turning-point event an
    // after-TP trigger stays idle.
    EXPECT_TRUE(writer.plans.empty());
    add_tp();
    tick(126);
    tick(127);
    // Firing happens once at 126; the tick at 127 does not repeat it.
    ASSERT_EQ(writer.plans.size(), 1U);
    EXPECT_EQ(writer.values()[0], 70);
    ASSERT_EQ(events.size(), 1U);
    // The event's label includes the trigger's name, "T t".
    EXPECT_EQ(events[0], (ControlEvent{126, 3, 70, "T:T t"}));
    EXPECT_TRUE(engine.is_fired("t"));
}

TEST_F(TriggerFixture, BeforeTpTriggerNeverFiresOnceTpExists)
{
    load({trigger_row("early", {condition("bt", "gte", "150")}, {action("burner_set", 50)}, true)});
    latest.bt = 100;
    tick(10);
    add_tp();
    latest.bt = 160;
    tick(70);
    // At 10 s the bt condition was not met, and once TP exists the trigger may no longer fire even
    // though bt reaches 160.
    EXPECT_TRUE(writer.plans.empty());
}

TEST_F(TriggerFixture, ConditionsOnSamplesEventsAndTime)
{
    struct Case
    {
        Json condition;
        double bt;
        bool fires;
    };
    // For eq, 199.6 matches 200 and 199.4 does not, and non-numeric values or unknown operations
    // never fire. At tick 65, "1:05" is 65 s and satisfies gte, while "66" fails gt. The burner
    // condition reads the data-block value 55, and bt_ror reads latest.ror, which is 8.
    const std::vector<Case> cases{
        {condition("bt", "eq", "200"), 199.6, true},
        {condition("bt", "eq", "200"), 199.4, false},
        {condition("bt", "lt", "abc"), 10, false},
        {condition("time", "gte", "1:05"), 0, true},  // 65 s at t=65
        {condition("time", "gt", "66"), 0, false},
        {condition("profile_event", "eq", "tp"), 0, true},
        {condition("profile_event", "eq", "fc_start"), 0, false},
        {condition("burner", "gte", "50"), 0, true},  // a data-block value
        {condition("bt_ror", "lte", "10"), 0, true},
        {condition("bt", "xx", "0"), 300, false},
    };
    add_tp();
    latest.ror = 8;
    latest.db_blocks = std::vector<DbBlock>{};
    DbBlock block;
    block.set("burner", 55);
    latest.db_blocks->push_back(block);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.condition.dump());
        // Clearing the plans and reloading for each case gives every condition a fresh, unfired
        // trigger.
        writer.plans.clear();
        latest.bt = c.bt;
        load({trigger_row("t", {c.condition}, {action("burner_set", 10)})});
        tick(65);
        EXPECT_EQ(writer.plans.size(), c.fires ? 1U : 0U);
    }
}

TEST_F(TriggerFixture, SwitchActionPressesTheButtonAndTimerWritesTheOffState)
{
    Json timed = action("buzzer");
    timed["timerEnabled"] = true;
    timed["timerDuration"] = 3;
    load({trigger_row("t", {condition("time", "gte", "0:10")}, {timed})});
    add_tp();
    tick(10);
    ASSERT_EQ(writer.plans.size(), 1U);
    // The buzzer action is stored with value 0, but a switch action always writes true.
    EXPECT_EQ(writer.values()[0], true) << "a switch action stored with value 0 still switches on";
    clock.advance(std::chrono::seconds(2));
    tick(12);
    // Two seconds of clock time have passed, short of the three-second timer, so no off write
    // happens yet; ticks do not advance the timer.
    EXPECT_EQ(writer.plans.size(), 1U);
    clock.advance(std::chrono::seconds(1));
    engine.poll_timers();
    // poll_timers alone issues the off write once the fake clock reaches the duration.
    ASSERT_EQ(writer.plans.size(), 2U);
    EXPECT_EQ(writer.values()[1], false);
}

TEST_F(TriggerFixture, ActionsRunInOrderAndAMissingCommandStillCountsAsFired)
{
    // The actions run in listed order: an unknown command, a notification and an out-of-range
    // burner write.
    load({trigger_row("t", {condition("time", "gte", "0:01")},
                      {action("<b>nope</b>"), action("notification", 0), action("burner_set", 120)})});
    add_tp();
    std::vector<std::string> lines;
    const auto previous = Log::set_sink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    tick(1);
    tick(2);
    Log::set_sink(previous);
    // The notification plays exactly once across both ticks.
    EXPECT_EQ(sounds, std::vector<double>{2});
    ASSERT_EQ(writer.plans.size(), 1U);
    EXPECT_EQ(writer.values()[0], 90) << "clamped to the command's max";
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string &line) { return line.find("120 clamped to 90") != std::string::npos; }));
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].value, 90);
    // The one notice comes from the unknown command; the trigger still counts as fired because no
    // write failed.
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_TRUE(engine.is_fired("t"));
}

TEST_F(TriggerFixture, FailedWriteRecordsNoControlEvent)
{
    writer.fail = true;
    load({trigger_row("t", {condition("time", "gte", "0:01")}, {action("burner_set", 50)})});
    add_tp();
    tick(1);
    // A failing trigger is not marked fired, so is_failing reports it separately.
    EXPECT_EQ(writer.plans.size(), 1U);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(engine.is_failing("t"));
}

TEST_F(TriggerFixture, DisabledAndNotEnabledTriggersDoNotFireAndResetLetsThemFireAgain)
{
    load({trigger_row("a", {condition("time", "gte", "0:01")}, {action("burner_set", 50)}),
          trigger_row("off", {condition("time", "gte", "0:01")}, {action("burner_set", 60)}, false, 0)});
    // A row with enabled 0 is dropped at load, while toggle_disabled pauses a loaded trigger
    // without removing it.
    EXPECT_EQ(engine.triggers().size(), 1U);
    add_tp();
    engine.toggle_disabled("a");
    tick(5);
    EXPECT_TRUE(writer.plans.empty());
    engine.toggle_disabled("a");
    tick(6);
    tick(7);
    // Firing happens at 6 and is not repeated at 7.
    EXPECT_EQ(writer.plans.size(), 1U);
    engine.reset();  // a charge reset or a backward seek
    tick(8);
    // After reset the trigger fires again at the next tick where its condition holds.
    EXPECT_EQ(writer.plans.size(), 2U);
}

TEST_F(TriggerFixture, ReplayRecordsWithoutWriting)
{
    load({trigger_row("t", {condition("time", "gte", "0:01")}, {action("burner_set", 50)})});
    add_tp();
    tick(1, true);
    EXPECT_TRUE(writer.plans.empty());
    // Replay records the control event but sends nothing to the device.
    EXPECT_EQ(events.size(), 1U);
}

TEST_F(TriggerFixture, NothingRunsWhileNotRecording)
{
    load({trigger_row("t", {condition("time", "gte", "0:00")}, {action("burner_set", 50)})});
    add_tp();
    // With recording off, even a condition that holds at 0 s runs nothing.
    engine.tick(PlaybackContext{.elapsed = 5, .recording = false, .maps = &maps, .events = &roast_events});
    EXPECT_TRUE(writer.plans.empty());
}

TEST(TriggerTime, ParsesMinutesSecondsOrSeconds)
{
    // Text with one colon is minutes:seconds and plain digits are seconds; more parts or
    // non-digits give no value.
    EXPECT_EQ(trigger_time_seconds("1:05"), 65);
    EXPECT_EQ(trigger_time_seconds("02:00"), 120);
    EXPECT_EQ(trigger_time_seconds("90"), 90);
    EXPECT_FALSE(trigger_time_seconds("1:2:3").has_value());
    EXPECT_FALSE(trigger_time_seconds("x").has_value());
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

TEST_F(TriggerFixture, AWriteTheRoasterRefusedIsNotDoneIsToldOnceAndGoesAgainUntilItLands)
{
    // Marked before_tp with no TP event, this trigger may fire from the start. The notification
    // action succeeds even while the write fails.
    load({trigger_row("t", {condition("time", "gte", "00:10")}, {action("burner_set", 70), action("notification", 3)}, true)});
    writer.fail = true;
    tick(10);
    EXPECT_FALSE(engine.is_fired("t")) << "the drawer must not say DONE";
    EXPECT_TRUE(engine.is_failing("t"));
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].find("burner_set"), std::string::npos);
    tick(11);
    tick(12);
    // The failed write is retried on every tick, not on a grid, giving three attempts at 10, 11
    // and 12.
    EXPECT_EQ(writer.plans.size(), 3U) << "tried again at each tick";
    EXPECT_EQ(notices.size(), 1U) << "one notice per failing command, not per tick";
    // Only the failed action is retried; the notification already ran and does not sound again.
    EXPECT_EQ(sounds.size(), 1U) << "only the failed action goes again";

    writer.fail = false;
    tick(13);
    EXPECT_TRUE(engine.is_fired("t"));
    EXPECT_FALSE(engine.is_failing("t"));
    ASSERT_EQ(events.size(), 1U);
    // The event is stamped with the tick at which the write landed, not the first attempt.
    EXPECT_EQ(events[0].timestamp, 13) << "recorded when the roaster took it";
    tick(14);
    // Once fired, the trigger makes no further writes.
    EXPECT_EQ(writer.plans.size(), 4U);

    // Switched off while failing: no more attempts.
    load({trigger_row("u", {condition("time", "gte", "00:20")}, {action("burner_set", 50)}, true)});
    writer.fail = true;
    tick(20);
    // The earlier failure was cleared by the success, so this new failure is told again.
    EXPECT_EQ(notices.size(), 2U) << "a new failure after a success is told again";
    engine.toggle_disabled("u");
    tick(21);
    // Disabling a failing trigger stops its retries: only the attempt at 20 adds a plan.
    EXPECT_EQ(writer.plans.size(), 5U);
}

}  // namespace
}  // namespace quelvane
