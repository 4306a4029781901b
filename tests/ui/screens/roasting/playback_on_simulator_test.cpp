// Playback in the whole application against the simulated roaster: a loaded profile goes on
// writing to the PLC whichever screen is shown, as long as the roast is recording.
#include "screens/roasting/control_command_bar.h"
#include "screens/roasting/switch_bar.h"
#include "services/toast_service.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/playback_store.h"
#include "stores/replay_store.h"
#include "stores/roasting_store.h"
#include "support/await.h"
#include "support/simulator_shell.h"
#include "widgets/navigator.h"

#include <QStackedWidget>

#include <algorithm>

namespace quelvane::ui {
namespace {

// A bare profile with only id and name; the setpoints come from the schedule passed beside it to
// loadProfile.
LoadedProfile kenya()
{
    LoadedProfile profile;
    profile.id = "p1";
    profile.name = "Kenya";
    return profile;
}

using PlaybackOnSimulatorShell = test::SimulatorShell;

TEST_F(PlaybackOnSimulatorShell, WritesGoOnWhileTheSettingsScreenIsShown)
{
    UiContext &context = connected_shell();
    ASSERT_EQ(context.device.status(), DeviceStore::connected);

    PlaybackStore &playback = *context.playback;
    // One burner_set ramp: 60 at time 0 to 80 at time 120, with values in between taken along the
    // line.
    playback.loadProfile(kenya(),
                         SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}}}),
                         {});
    // Loading writes the value for time 0 at once, before any roast has started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->memory().controls().burner == 60; }, 5000)) << "written at load";

    context.navigator.navigate(Navigator::roasting);
    context.roasting->startRoasting();
    // The settings screen replaces the roasting screen after the roast has started; the check
    // below confirms it is the view actually shown.
    context.navigator.openSettings(QStringLiteral("general"));
    ASSERT_EQ(shell->window().findChild<QStackedWidget *>(QStringLiteral("views"))->currentWidget()->objectName(),
              QStringLiteral("view_settings"));

    // The first scheduled write comes 5 s into the roast: 60 + 20 × 5 / 120 ≈ 61.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->memory().controls().burner == 61; }, 15000))
        << "burner " << simulator->memory().controls().burner << " at roast time " << context.roasting->state().elapsed_time();
    // Recorded once the write succeeded (beside the changes the intake reads off the PLC's setpoints).
    const auto scheduled = [&]() -> std::optional<ControlEvent> {
        // Found by label rather than by position, since the same list holds the changes the intake
        // reads off the PLC's setpoints.
        for (const ControlEvent &event : context.roasting->state().control_events())
            if (event.label == "B61")
                return event;
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduled().has_value(); }, 5000));
    EXPECT_EQ(scheduled()->type, 3);
    // Not before 5 s of roast time, when the first scheduled write is due.
    EXPECT_GE(scheduled()->timestamp, 5);
    context.roasting->stopRoasting();
}

TEST_F(PlaybackOnSimulatorShell, AReplayWithAProfileLoadedNeverWritesToTheConnectedRoaster)
{
    UiContext &context = connected_shell();
    ASSERT_EQ(context.device.status(), DeviceStore::connected);
    PlaybackStore &playback = *context.playback;
    playback.loadProfile(kenya(),
                         SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}}}),
                         {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->memory().controls().burner == 60; }, 5000)) << "the roaster takes writes";
    // After the load write the controls are set back to 10 by hand, so any write during the replay
    // would leave a burner other than 10.
    simulator->memory().set_controls(sim::Controls{.burner = 10, .airflow = 10, .drum = 50, .machine_on = true});

    // The roaster's own samples keep coming while the log plays: the profile runs on the log's timeline.
    ReplayStore &replay = *context.replay;
    // At 32 times speed, three scheduled events can arrive well within the 20 s wait.
    replay.setSpeed(32);
    test::wait(replay.start(QStringLiteral(QUELVANE_ANALYZE_LOGS "/roast_c.alog")));
    ASSERT_EQ(replay.phase(), ReplayStore::Phase::playing) << replay.error().toStdString();
    EXPECT_TRUE(playback.replaying());
    const auto scheduled = [&] {
        int count = 0;
        for (const ControlEvent &event : context.roasting->state().control_events())
            count += event.label.starts_with("B") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduled() >= 3; }, 20000)) << "roast time " << context.roasting->state().elapsed_time();
    EXPECT_EQ(simulator->memory().controls().burner, 10) << "a replay never reaches the PLC";

    replay.stop();
    // Stopping the replay clears the replaying state at once, with no wait needed.
    EXPECT_FALSE(playback.replaying());
}

TEST_F(PlaybackOnSimulatorShell, AfterAReplayStoppedWithTheRecordButtonAndSavedTheNextLiveRoastDrivesThePlc)
{
    UiContext &context = connected_shell();
    ASSERT_EQ(context.device.status(), DeviceStore::connected);
    // Autosave on, so the stop from the record button saves without a dialog.
    context.settings.set(Json{{"autoSaveSession", true}});
    PlaybackStore &playback = *context.playback;
    playback.loadProfile(kenya(),
                         SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}}}),
                         {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->memory().controls().burner == 60; }, 5000));
    simulator->memory().set_controls(sim::Controls{.burner = 10, .airflow = 10, .drum = 50, .machine_on = true});

    ReplayStore &replay = *context.replay;
    replay.setSpeed(32);
    test::wait(replay.start(QStringLiteral(QUELVANE_ANALYZE_LOGS "/roast_c.alog")));
    ASSERT_EQ(replay.phase(), ReplayStore::Phase::playing) << replay.error().toStdString();
    RoastingStore &roasting = *context.roasting;
    // Waits for 20 replayed points, so the record button stops a roast that has data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.state().points().size() >= 20; }, 20000));

    // The main record button stops the replayed roast, and it is saved as a batch.
    roasting.recordClick();
    // The roast reaching saved marks the end; only then are the replay and playback states
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.state().session().lifecycle() == RoastLifecycle::saved; }, 10000));
    EXPECT_EQ(replay.phase(), ReplayStore::Phase::complete);
    EXPECT_FALSE(replay.active());
    EXPECT_FALSE(playback.replaying());

    // A live roast with the profile still loaded: its schedule reaches the roaster.
    const auto burner_writes = [&] {
        const auto all = simulator->memory().writes();
        // Counts write-log entries beginning with "holding 0="; rfind from position 0 matches only
        // at the start of the string.
        return std::count_if(all.begin(), all.end(), [](const std::string &w) { return w.rfind("holding 0=", 0) == 0; });
    };
    // Taken before the live roast, so only its writes add to the count.
    const auto before = burner_writes();
    // Standby and then start, so the new roast records from the roaster rather than from the
    // replay.
    roasting.startStandby();
    roasting.startRoasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.state().session().is_recording_from(RoastSource::roaster); }, 5000));
    // 61 is the same 5 s value as in the first test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->memory().controls().burner == 61; }, 15000))
        << "burner " << simulator->memory().controls().burner << " at roast time " << roasting.state().elapsed_time();
    EXPECT_GT(burner_writes(), before) << "the write log has the profile's writes";
    roasting.stopRoasting();
}

TEST_F(PlaybackOnSimulatorShell, ManualControlsGatherStepsIntoOneWriteAndSwitchesReachThePlc)
{
    UiContext &context = connected_shell();
    ASSERT_EQ(context.device.status(), DeviceStore::connected);
    context.navigator.navigate(Navigator::roasting);
    auto *burner = shell->window().findChild<SetpointControl *>(QStringLiteral("setpointControl_burner_set"));
    ASSERT_NE(burner, nullptr);
    // A first sample must have arrived before the roast starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.roasting->state().latest_point().has_value(); }, 5000));
    context.roasting->startRoasting();
    // The stored session starts first; recording begins once the back end has answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.roasting->state().is_roasting(); }, 5000));

    // Three presses of +5 within the second: one write of the sum, clamped to the command's 0 … 100.
    simulator->memory().set_controls(sim::Controls{.burner = 90, .airflow = 10, .drum = 50, .machine_on = true});
    // Steps start from the value the intake has read, so it must read 90 first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.roasting->state().latest_point()->block_value("burner_set") == 90; }, 5000));
    burner->step(5);
    burner->step(5);
    burner->step(5);
    // 90 + 3 × 5 = 105, clamped to the command's top of 100.
    EXPECT_EQ(burner->pending(), 100);
    // The intake records the changes it reads off the PLC too; the manual write is the one labelled Q100.
    const auto manual_change = [&]() -> std::optional<ControlEvent> {
        for (const ControlEvent &event : context.roasting->state().control_events())
            if (event.label == "Q100")
                return event;
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return manual_change().has_value(); }, 5000));
    EXPECT_EQ(simulator->memory().controls().burner, 100);
    const ControlEvent manual = *manual_change();
    // Type 3 and value 100: the clamped sum, written as one change.
    EXPECT_EQ(manual.type, 3);
    EXPECT_EQ(manual.value, 100);

    // The inverted Modbus switch: "Machine OFF" writes the machine coil false.
    auto *bar = shell->window().findChild<SwitchBar *>();
    ASSERT_NE(bar, nullptr);
    // Pressing machine_off drives machine_on false in the simulated memory.
    bar->press(QStringLiteral("machine_off"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !simulator->memory().controls().machine_on; }, 5000));

    // A write the PLC does not take is told to the operator, naming the command.
    const auto refused = [&] {
        for (const Toast &toast : context.toasts.toasts())
            if (toast.variant == QStringLiteral("error") && toast.message.contains(QStringLiteral("did not reach")))
                return true;
        return false;
    };
    // With the Close fault set, the press below must end in an error toast; the fault is cleared
    // before the stop so the stop runs normally.
    simulator->faults().set(sim::Fault::Close);
    bar->press(QStringLiteral("machine_on"));
    EXPECT_TRUE(QTest::qWaitFor(refused, 10000));
    simulator->faults().set(sim::Fault::None);
    context.roasting->stopRoasting();
}

TEST_F(PlaybackOnSimulatorShell, ATypedReadoutIsClampedAndWrittenOnceAsAManualChange)
{
    UiContext &context = connected_shell();
    ASSERT_EQ(context.device.status(), DeviceStore::connected);
    context.navigator.navigate(Navigator::roasting);
    auto *burner = shell->window().findChild<EditableControlValue *>(QStringLiteral("editable_burner"));
    ASSERT_NE(burner, nullptr);
    // The readout becomes editable only once the device is connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !burner->isReadOnly(); }, 5000)) << "editable while connected";
    context.roasting->startRoasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.roasting->state().is_roasting(); }, 5000));

    const auto burner_writes = [&] {
        const auto all = simulator->memory().writes();
        return std::count_if(all.begin(), all.end(), [](const std::string &w) { return w.rfind("holding 0=", 0) == 0; });
    };
    const auto before = burner_writes();
    burner->selectAll();
    // 150 is above the range and is written as 100.
    QTest::keyClicks(burner, QStringLiteral("150"));
    QTest::keyClick(burner, Qt::Key_Return);  // Enter, and the focus leaving with it: one write
    ASSERT_TRUE(QTest::qWaitFor([&] { return simulator->memory().controls().burner == 100; }, 5000)) << "clamped to 0 … 100";
    // A pause long enough for a second write, for example from the focus change, to show; the
    // count must still have risen by exactly one.
    QTest::qWait(300);
    EXPECT_EQ(burner_writes() - before, 1);

    const auto manual_change = [&]() -> std::optional<ControlEvent> {
        for (const ControlEvent &event : context.roasting->state().control_events())
            if (event.label == "Q100")
                return event;
        return std::nullopt;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return manual_change().has_value(); }, 5000));
    EXPECT_EQ(manual_change()->type, 3);

    // Text that is not a number writes nothing and puts the reading back.
    burner->selectAll();
    QTest::keyClicks(burner, QStringLiteral("hot"));
    QTest::keyClick(burner, Qt::Key_Return);
    QTest::qWait(300);
    // Still one write since `before`: only the earlier clamped write.
    EXPECT_EQ(burner_writes() - before, 1);
    EXPECT_NE(burner->text(), QStringLiteral("hot"));
    context.roasting->stopRoasting();
}

}  // namespace
}  // namespace quelvane::ui
