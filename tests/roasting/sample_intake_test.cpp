/*
 * Feeds samples into a sample intake over one roast state, one second apart on both the back end's
 * timestamps and a fake clock, and checks what lands in the state. Outside a recording only the
 * latest point is kept, unless a standby or countdown timeline runs. The tests cover timestamps
 * continued across a back-end clock restart and the once-only charge-fall reset of the timeline.
 * They also cover automatic detection that respects manual removal, replay marks and control
 * changes, the spike filter, source filtering and gauge readouts. The intake's log lines are
 * captured for the tests that check its notes.
 */
#include "fake_clock.h"

#include "roasting/gauge_readout.h"
#include "roasting/sample_intake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvane {
namespace {

using namespace std::chrono_literals;

// One intake over one roast state, fed samples one second apart on the back end's clock.
struct Intake : ::testing::Test
{
    test::FakeClock clock;
    RoastState state;
    std::vector<std::string> log;
    // Each log line from the intake is copied into log so tests can look for prefixes.
    SampleIntake intake{state, clock, [this](std::string_view line) { log.emplace_back(line); }};
    double raw_time = 100;

    void feed(double bt, double et = 150, std::string session = "live")
    {
        RoastDataEvent sample;
        sample.session_id = std::move(session);
        sample.timestamp = raw_time;
        sample.bt = bt;
        sample.et = et;
        // Every sample carries an RoR of 7, which the gauges show whenever they use the sample's
        // own RoR.
        sample.ror = 7;
        intake.receive(sample);
        raw_time += 1;
        clock.advance(1s);
    }
    void feed_all(std::initializer_list<double> bts)
    {
        for (double bt : bts)
            feed(bt);
    }
    std::vector<double> times() const
    {
        std::vector<double> out;
        for (const auto &point : state.points())
            out.push_back(point.timestamp);
        return out;
    }
    bool logged(std::string_view start) const
    {
        for (const auto &line : log)
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(Intake, OutsideARecordingOnlyTheLatestPointOrTheStandbyTimeline)
{
    feed(100);
    // Without standby or recording no point is stored, yet the latest point still shows the raw
    // timestamp 100.
    EXPECT_TRUE(state.points().empty());
    ASSERT_TRUE(state.latest_point());
    EXPECT_EQ(state.latest_point()->timestamp, 100);

    state.start_standby();
    feed(100);
    feed(101);
    // Standby counts its own timeline from 0, while the roast clock and the event list stay empty.
    EXPECT_EQ(times(), (std::vector<double>{0, 1}));
    EXPECT_EQ(state.elapsed_time(), 0);
    EXPECT_TRUE(state.events().empty());
    EXPECT_TRUE(logged("[useRoastingData] raw point:"));
    EXPECT_TRUE(logged("[useRoastingData] after sanitize:"));
}

TEST_F(Intake, CountdownPointsSitAtNegativeTimesAndStayWhenRecordingStarts)
{
    state.start_standby();
    EXPECT_TRUE(state.start_countdown(5).ok());
    for (int i = 0; i < 5; ++i)
        feed(200 - i * 10);  // a fall that would be a charge: nothing is detected yet
    // A five-second countdown places its points at -5 to -1.
    EXPECT_EQ(times(), (std::vector<double>{-5, -4, -3, -2, -1}));
    EXPECT_EQ(state.elapsed_time(), 0);
    EXPECT_TRUE(state.start_roasting("s1").ok());
    feed(160);
    feed(161);
    // Starting the recording keeps the countdown points and continues at 0, so 160 lands at 0 and
    // 161 at 1.
    EXPECT_EQ(times().front(), -5);
    EXPECT_EQ(times().back(), 1);
    EXPECT_EQ(state.elapsed_time(), 1);
}

TEST_F(Intake, AClockRestartContinuesAfterTheOutage)
{
    EXPECT_TRUE(state.start_roasting("s1").ok());
    feed_all({100, 101, 102});  // roast times 0, 1, 2
    clock.advance(29s);         // 30 s without samples
    raw_time = 0.5;             // the back end counts from 0 again
    feed(103);
    feed(104);
    // After the restart, times go on from the last time plus the clock's gap. The last point at 2
    // plus 30 s without samples gives 32, then 33.
    EXPECT_EQ(times(), (std::vector<double>{0, 1, 2, 32, 33}));

    // A time at or before the last point is a restart even when it is close.
    raw_time -= 1;
    // Raw 1.5 repeats the last raw time, so the point goes 1 s of clock past 33.
    feed(105);
    EXPECT_EQ(times().back(), 34);
    EXPECT_EQ(state.elapsed_time(), 34);
}

TEST_F(Intake, ChargeFallRestartsTheTimelineOnceWithTheChargeAtThePeak)
{
    EXPECT_TRUE(state.start_roasting("s1").ok());
    feed_all({180, 200, 203, 200, 197});
    EXPECT_EQ(state.points().size(), 5u);
    feed(196, 240);  // 7 below the peak of 203
    EXPECT_EQ(intake.charge_resets(), 1);
    // The reset drops the five earlier points, and the falling sample starts the new timeline at
    // 0.
    EXPECT_EQ(times(), (std::vector<double>{0}));
    const auto *charge = state.events().find(EventType::charge);
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->time, 0);
    EXPECT_EQ(charge->bt, 203);
    // The charge takes BT and ET from the peak sample: 203 and the default 150, not the 240 of the
    // falling one.
    EXPECT_EQ(charge->et, 150);
    EXPECT_TRUE(charge->automatic);
    EXPECT_TRUE(logged("[chargeDetect] BT drop detected during recording"));

    // The detector goes on to the turning point from the reset point.
    feed_all({190, 185, 186, 187, 188});
    const auto *tp = state.events().find(EventType::tp);
    ASSERT_TRUE(tp);
    EXPECT_EQ(tp->bt, 185);
    // The turning point is the lowest BT, 185, two samples after the reset point at 0.
    EXPECT_EQ(tp->time, 2);
    EXPECT_EQ(state.events().size(), 2u);  // no second charge from the same fall
}

TEST_F(Intake, TheChargeResetIsNotReArmedByRemovingTheCharge)
{
    EXPECT_TRUE(state.start_roasting("s1").ok());
    feed_all({200, 190});
    ASSERT_EQ(intake.charge_resets(), 1);
    // The curve climbs back to 200 after the reset.
    feed_all({150, 160, 170, 180, 190, 200});
    const std::string id = state.events().find(EventType::charge)->id;
    state.remove_event(id);
    feed_all({190, 160, 120, 80});  // a discharge fall
    EXPECT_EQ(intake.charge_resets(), 1);
    // 11 points = the reset point + 6 + 4, so the second fall reset nothing.
    EXPECT_EQ(state.points().size(), 11u);
    EXPECT_FALSE(intake.charge_reset_armed());
}

TEST_F(Intake, TheChargeResetFollowsTheFilteredCurve)
{
    // A lone low reading is held by the spike filter, so it cannot pass for a charge.
    EXPECT_TRUE(state.start_roasting("s1").ok());
    // The lone 185 between readings of 200 is held, so the filtered curve never falls from its
    // peak. All six points are still stored.
    feed_all({200, 200, 200, 185, 200, 199});
    EXPECT_EQ(intake.charge_resets(), 0);
    EXPECT_EQ(state.points().size(), 6u);
    EXPECT_TRUE(state.events().empty());
}

TEST_F(Intake, RemovingADetectedEventByHandSticks)
{
    EXPECT_TRUE(state.start_roasting("s1").ok());
    // The fall from 200 to 190 is the charge, and the turning point is found at 140 once the curve
    // rises.
    feed_all({200, 190, 150, 140, 141, 142, 143});
    const auto *tp = state.events().find(EventType::tp);
    ASSERT_TRUE(tp);
    state.remove_event(std::string(tp->id));
    feed_all({144, 145});
    // Detection does not add the turning point back, even though the data still show it.
    EXPECT_FALSE(state.events().has(EventType::tp));
}

TEST_F(Intake, AChargeMarkedByHandDisarmsTheReset)
{
    EXPECT_TRUE(state.start_roasting("s1").ok());
    feed(200);
    // With a manual charge at the first sample, the later fall resets nothing and all three points
    // stay.
    ASSERT_TRUE(state.mark_event(EventType::charge));
    feed_all({190, 170});
    EXPECT_EQ(intake.charge_resets(), 0);
    EXPECT_EQ(state.points().size(), 3u);

    // A new recording arms it again.
    EXPECT_TRUE(state.stop_roasting().ok());
    EXPECT_TRUE(state.start_roasting("s2").ok());
    // In the new recording the same fall of 10 resets the timeline again.
    feed_all({200, 190});
    EXPECT_EQ(intake.charge_resets(), 1);
}

TEST_F(Intake, ReplayKeepsTheLogTimelineAndAddsItsMarksWhenDue)
{
    EXPECT_TRUE(state.start_roasting("replay-1", RoastSource::replay).ok());
    // The pending marks are a charge due at 0 with its logged temperatures and a first crack at 3.
    // There is also one control change with value 60, which arrives with the 2 s sample.
    state.set_replay_pending({{EventType::charge, 0, 210, 230}, {EventType::fc_start, 3, 196, 0}},
                             {make_control_event(2, 3, 60)});
    raw_time = -3;
    feed(100, 150, "replay");
    feed(101, 150, "replay");
    feed(150, 150, "replay");  // a jump the live spike filter would hold
    // Replay keeps the log's own times, -3 to -1, and no spike filter holds the jump to 150.
    EXPECT_EQ(times(), (std::vector<double>{-3, -2, -1}));
    EXPECT_EQ(state.points()[2].bt, 150);
    EXPECT_TRUE(state.events().empty());
    feed(151, 150, "replay");  // at 0: the charge is due
    ASSERT_EQ(state.events().size(), 1u);
    // The charge takes the logged BT of 210, not the sample's 151, and counts as automatic.
    EXPECT_EQ(state.events().events()[0].bt, 210);
    EXPECT_TRUE(state.events().events()[0].automatic);
    raw_time = 2;
    feed(152, 150, "replay");
    ASSERT_EQ(state.control_events().size(), 1u);
    EXPECT_EQ(state.control_events()[0].value, 60);
    // Replay never resets at a charge fall. First crack at 3 s is still pending.
    EXPECT_EQ(intake.charge_resets(), 0);
    EXPECT_EQ(state.replay_pending_events().size(), 1u);
}

TEST_F(Intake, ReplayMovedBackQueuesItsAutomaticEventsAndLoggedControlChangesAgain)
{
    EXPECT_TRUE(state.start_roasting("replay-1", RoastSource::replay).ok());
    // The charge is due at 1 s, and the logged changes come at 0 and 3 s.
    state.set_replay_pending({{EventType::charge, 1, 200, 0}}, {ControlEvent{0, 3, 50, "Q50"}, ControlEvent{3, 3, 70, "Q70"}});
    raw_time = 0;
    for (int i = 0; i < 5; ++i)
        feed(100 + i, 150, "replay");
    ASSERT_TRUE(state.mark_event(EventType::tp));  // manual, at 4 s
    state.add_control_event(ControlEvent{2, 2, 40, "A40"});  // what a loaded profile's scheduler wrote
    ASSERT_EQ(state.events().size(), 2u);
    ASSERT_EQ(state.control_events().size(), 3u);
    // Rewinding to 0.5 s keeps only the point at 0 and the log's change at 0. The automatic charge
    // goes back to pending, while the manual turning point and the scheduler's change are dropped.
    state.rewind_replay(0.5);
    EXPECT_EQ(times(), (std::vector<double>{0}));
    EXPECT_EQ(state.elapsed_time(), 0) << "the roast clock goes back with the timeline";
    EXPECT_EQ(state.latest_point()->timestamp, 0);
    EXPECT_TRUE(state.events().empty());
    ASSERT_EQ(state.replay_pending_events().size(), 1u);  // the manual one is gone for good
    ASSERT_EQ(state.control_events().size(), 1u) << "later changes would otherwise be recorded twice";
    EXPECT_EQ(state.control_events()[0].label, "Q50");
    for (int i = 1; i < 5; ++i) {
        raw_time = i;
        feed(100 + i, 150, "replay");
    }
    EXPECT_TRUE(state.events().has(EventType::charge));
    ASSERT_EQ(state.control_events().size(), 2u) << "the log's change at 3 s comes again, once";
    EXPECT_EQ(state.control_events()[1].label, "Q70");
}

TEST_F(Intake, ControlChangesAreDerivedDuringCountdownAndRecording)
{
    state.start_standby();
    EXPECT_TRUE(state.start_countdown(2).ok());
    RoastDataEvent sample;
    sample.session_id = "live";
    sample.bt = 100;
    sample.et = 100;
    // A step from 40 to 40.3 gives no change, and the step to 45 gives a single one.
    for (double power : {40.0, 40.3, 45.0}) {
        sample.power = power;
        intake.receive(sample);
        sample.timestamp += 1;
    }
    ASSERT_EQ(state.control_events().size(), 1u);
    EXPECT_EQ(state.control_events()[0].type, 3);
    EXPECT_EQ(state.control_events()[0].timestamp, 0);  // -2, -1, 0
}

TEST_F(Intake, AfterAConnectionLossTheFilterStartsFresh)
{
    feed_all({100, 100});
    // Losing the connection clears the latest point and the filter's buffered readings.
    intake.connection_lost();
    EXPECT_FALSE(state.latest_point());
    feed(150);  // no spike check until two readings are buffered again
    // The jump from 100 to 150 is not held because the filter has no history yet.
    EXPECT_EQ(state.latest_point()->bt, 150);
}

TEST_F(Intake, DischargeNoteIsQuietForItsCountdown)
{
    RoastingSettings settings;
    settings.discharge_detection_countdown = 3;
    intake.set_settings(settings);
    EXPECT_TRUE(state.start_roasting("s1").ok());
    feed(100);
    state.mark_event(EventType::charge);
    // Charge marked by hand and a drop added directly give discharge detection a roast after its
    // drop.
    state.add_event(make_event(EventType::drop, 0, 0, 0, false));
    const auto notes = [&] {
        return std::count_if(log.begin(), log.end(),
                             [](const std::string &line) { return line.rfind("[dischargeDetect]", 0) == 0; });
    };
    feed_all({100, 100, 100});
    // Over the three-sample countdown the note is logged once, and the fourth sample logs it
    // again.
    EXPECT_EQ(notes(), 1);
    feed(100);
    EXPECT_EQ(notes(), 2);
    // The notes alone do not end the recording.
    EXPECT_TRUE(state.is_roasting());
}

TEST_F(Intake, GaugesShowTheLiveRoastOnlyWhileItIsRecorded)
{
    RoastingSettings settings;
    EXPECT_TRUE(state.start_roasting("s1").ok());
    for (int i = 0; i < 40; ++i)
        feed(100 + i * 0.5, 200);  // 30 °/min
    auto readout = gauge_ror(state, settings);
    ASSERT_TRUE(readout.bean);
    // With the default settings, bean RoR is computed from the curve: 0.5 per second is 30 per
    // minute. ET holds at 200, so air RoR is 0.
    EXPECT_NEAR(*readout.bean, 30, 1e-9);
    EXPECT_NEAR(*readout.air, 0, 1e-9);
    EXPECT_EQ(readout.bean_label, "ΔBT (20s)");

    EXPECT_TRUE(state.stop_roasting().ok());
    feed(120, 200);
    // After the stop the new sample is only the latest point, and the gauges read it alone.
    readout = gauge_ror(state, settings);
    EXPECT_EQ(readout.bean, 7.0);  // the sample's own RoR, not the finished roast's
    EXPECT_FALSE(readout.air);

    settings.software_bean_ror = false;
    EXPECT_TRUE(state.start_roasting("s2").ok());
    feed_all({100, 101, 102});
    // With software bean RoR off, the sample's RoR of 7 is shown even while recording.
    EXPECT_EQ(gauge_ror(state, settings).bean, 7.0);
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

TEST_F(Intake, ARoastRecordsOnlyTheSamplesOfItsOwnSource)
{
    // A replay being recorded: a roaster that auto-connect joined meanwhile feeds live samples.
    EXPECT_TRUE(state.start_roasting("replay-1", RoastSource::replay).ok());
    raw_time = 0;
    feed(100, 150, "replay");
    feed(300, 300, "live");
    feed(101, 150, "replay");
    // The live sample takes no point but uses up a raw second, so the second replay sample lands
    // at 2.
    EXPECT_EQ(times(), (std::vector<double>{0, 2}));
    EXPECT_EQ(state.latest_point()->bt, 101) << "the readouts show the replay, not the roaster";

    // The replay stopped: its last samples in flight neither land in the roast nor show.
    EXPECT_TRUE(state.stop_roasting().ok());
    feed(102, 150, "replay");
    EXPECT_EQ(times(), (std::vector<double>{0, 2}));
    // The late replay sample neither becomes a point nor replaces the latest point.
    EXPECT_EQ(state.latest_point()->bt, 101);

    // A live roast: a replay sample arriving late is not one of its points.
    EXPECT_TRUE(state.start_roasting("s1").ok());
    raw_time = 100;
    feed(180);
    feed(50, 150, "replay");
    feed(181);
    // Only the two live samples count, so the replay reading of 50 is in none of the points.
    EXPECT_EQ(state.points().size(), 2U);
    for (const auto &point : state.points())
        EXPECT_GT(point.bt, 100);
}

}  // namespace
}  // namespace quelvane
