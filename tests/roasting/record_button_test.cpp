/*
 * Drives the record button through idle, standby, countdown, recording and stopping on a fake
 * clock, and checks the roast state's rules for events and appends. The fixture's start callback
 * begins the roast itself, so a countdown that runs out leaves the state recording. The stop
 * callback only counts calls, so the stop stays pending until finish_stop. Time moves only through
 * wait, which advances the clock and then polls the button.
 */
#include "fake_clock.h"

#include "roasting/record_button.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using namespace std::chrono_literals;

struct Button : ::testing::Test
{
    test::FakeClock clock;
    RoastState state;
    int starts = 0;
    int stops = 0;
    // The callbacks come in this order: start, which is counted and begins the roast with id
    // "session", then stop, which is only counted.
    RecordButton button{state, clock,
                        {[this] {
                             ++starts;
                             EXPECT_TRUE(state.start_roasting("session").ok());
                         },
                         [this] { ++stops; }}};

    void wait(std::chrono::milliseconds by)
    {
        clock.advance(by);
        button.poll();
    }
};

TEST_F(Button, WalksIdleStandbyCountdownRecording)
{
    EXPECT_EQ(button.label().key, "record.standby");
    // The first click enters standby, and the label offers the 5 s delay of the default settings.
    button.click();
    EXPECT_TRUE(state.is_standby());
    EXPECT_EQ(button.colour(), RecordButton::Colour::blue);
    EXPECT_EQ(button.label().seconds, 5);

    button.click();
    EXPECT_TRUE(state.is_counting_down());
    // The countdown ticks only after a full second: 999 ms leaves 5, and the next 1 ms makes it 4.
    wait(999ms);
    EXPECT_EQ(state.countdown_seconds(), 5);
    wait(1ms);
    EXPECT_EQ(state.countdown_seconds(), 4);
    EXPECT_EQ(button.label().key, "record.buttonWithDelay");
    EXPECT_EQ(button.label().seconds, 4);
    // The remaining four seconds run the countdown out, and the start callback fires exactly once.
    wait(4000ms);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(state.is_roasting());
    EXPECT_FALSE(state.is_counting_down());
    EXPECT_EQ(button.label().key, "record.stop");
    EXPECT_EQ(button.colour(), RecordButton::Colour::red);
}

TEST_F(Button, ASecondStopWhileSavingIsIgnored)
{
    EXPECT_TRUE(state.start_roasting("s").ok());
    // The first click stops the roast. The second click and the replay's stop request both arrive
    // while stopping, and both are ignored.
    button.click();
    button.click();
    button.request_stop();  // the replay ending at the same time
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(state.is_roasting()) << "the stop ends the recording before the roast is saved";
    button.click();
    EXPECT_FALSE(state.is_standby()) << "a standby would clear the points being saved";
    EXPECT_EQ(state.session_id(), "s");
    // Once the stop finishes, a click enters standby again.
    EXPECT_TRUE(state.finish_stop().ok());
    button.click();
    EXPECT_TRUE(state.is_standby());
    EXPECT_TRUE(state.start_roasting("t").ok());
    button.click();
    EXPECT_EQ(stops, 2);
}

TEST_F(Button, CancelledCountdownKeepsStandbyAndItsPoints)
{
    button.click();
    button.click();
    DataPoint point;
    point.timestamp = -5;
    // A point recorded during the countdown, at a negative time, must survive the cancel.
    state.add_data_point(point);
    wait(1000ms);
    // A click during the countdown cancels it back to standby, and the next 10 s of fake time
    // bring no start.
    button.click();
    EXPECT_TRUE(state.is_standby());
    EXPECT_FALSE(state.is_counting_down());
    EXPECT_EQ(state.points().size(), 1u);
    wait(10000ms);
    EXPECT_EQ(starts, 0);
}

TEST_F(Button, NoDelayStartsAtOnce)
{
    for (const auto &[enabled, seconds] : {std::pair{true, 0}, std::pair{false, 5}}) {
        // A delay that is enabled but set to zero, and a delay that is disabled, both make the
        // second click start recording at once.
        RoastingSettings settings;
        settings.start_delay_enabled = enabled;
        settings.start_delay_seconds = seconds;
        button.set_settings(settings);
        (void)state.stop_roasting();  // the previous case's roast ends unsaved
        EXPECT_TRUE(state.reset().ok());
        button.click();
        button.click();
        EXPECT_TRUE(state.is_roasting()) << enabled;
        EXPECT_FALSE(state.is_counting_down());
    }
    EXPECT_EQ(starts, 2);
}

TEST_F(Button, HoldingInStandbyLeavesStandbyAndSwallowsTheClick)
{
    button.click();
    button.press();
    // A press held for 1199 ms is short of the 1200 ms hold and changes nothing.
    wait(1199ms);
    EXPECT_TRUE(state.is_standby());
    button.release();
    button.click();  // a short press is a click: countdown
    EXPECT_TRUE(state.is_counting_down());
    button.click();  // cancel

    button.press();
    // Holding for 1200 ms leaves standby while the button is still pressed.
    wait(1200ms);
    EXPECT_FALSE(state.is_standby());
    button.release();
    button.click();  // the click that ends the hold
    EXPECT_FALSE(state.is_standby());
    button.click();
    EXPECT_TRUE(state.is_standby());
}

TEST(RoastState, EventButtonsFollowTheNeedsTable)
{
    RoastState state;
    EXPECT_FALSE(state.can_toggle_event(EventType::charge));  // not recording
    EXPECT_TRUE(state.start_roasting("s").ok());
    EXPECT_TRUE(state.can_toggle_event(EventType::charge));
    // tp requires a charge first, and mark_event refuses it in the same way.
    EXPECT_FALSE(state.can_toggle_event(EventType::tp));
    EXPECT_FALSE(state.mark_event(EventType::tp));
    ASSERT_TRUE(state.mark_event(EventType::charge));
    EXPECT_TRUE(state.can_toggle_event(EventType::tp));
    EXPECT_EQ(state.events().find(EventType::charge)->bt, 0);  // no reading yet
    EXPECT_TRUE(state.stop_roasting().ok());
    EXPECT_TRUE(state.can_toggle_event(EventType::charge));  // to remove it
    EXPECT_FALSE(state.can_toggle_event(EventType::tp));
}

TEST(RoastState, AppendsCountVersionsAndNotifyWithoutCopies)
{
    RoastState state;
    int point_changes = 0;
    // The listener counts only notifications of points changes.
    state.set_listener([&](RoastChange change) { point_changes += change == RoastChange::points; });
    EXPECT_TRUE(state.start_roasting("s").ok());
    const int before = point_changes;
    DataPoint point;
    point.timestamp = 12.7;
    // The elapsed time of 12 passed here becomes elapsed_time, not the point's 12.7. Each append,
    // whether a point or a control event, bumps the version once and sends one points
    // notification.
    state.add_data_point(point, 12);
    state.add_control_event(make_control_event(12.7, 0, 3));
    EXPECT_EQ(state.version(), 2u);
    EXPECT_EQ(state.elapsed_time(), 12);
    EXPECT_EQ(point_changes - before, 2);
    // Clearing resets the version to 0 and also drops the control events.
    state.clear_data_points();
    EXPECT_EQ(state.version(), 0u);
    EXPECT_TRUE(state.control_events().empty());
}

}  // namespace
}  // namespace quelvane
