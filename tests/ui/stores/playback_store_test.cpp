// The shell-owned playback: ticks from the live roast, writes through a device writer, records a
// control change only after its write succeeded, and never writes during a replay.
#include "services/local_storage.h"
#include "services/toast_service.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/playback_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quelvane::ui {
namespace {

// Only id and name are set; the schedule and the triggers are passed to loadProfile separately.
LoadedProfile kenya()
{
    LoadedProfile profile;
    profile.id = "p1";
    profile.name = "Kenya";
    return profile;
}

/// "Drum up": the drum to 70 at 3 s of roast time, before the turning point.
ProfileTrigger drum_up_at_3s()
{
    // Conditions and actions are JSON text, as a database row holds them, and from_row parses
    // them; "00:03" is the 3 s named above.
    return ProfileTrigger::from_row(
        Json{{"id", "drum"},
             {"name", "Drum up"},
             {"enabled", 1},
             {"before_tp", 1},
             {"conditions", R"([{"id":"c","condition":"time","operation":"gte","value":"00:03"}])"},
             {"actions", R"([{"id":"a","action":"drum_set","value":70}])"}});
}

// Reads a whole file into a string; used here to load the simulator's command maps.
std::string read_text(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

/// Records each planned write and answers at once with the outcome it is told.
class RecordingWriter final : public DeviceWriter
{
public:
    // done runs before execute returns, so the store sees each outcome at once; fail makes every
    // write report a serial error.
    void execute(CommandPlan plan, Done done) override
    {
        plans.push_back(plan);
        done(fail ? Result<void>(AppError::serial("PLC did not answer")) : Result<void>{});
    }
    /// The setpoints written since the last call, as "id=value".
    std::vector<std::string> take()
    {
        // Setpoints are rounded to whole numbers, and a plan with no setpoint shows -1. Clearing
        // plans makes each call report only the writes since the last one.
        std::vector<std::string> out;
        for (const CommandPlan &plan : plans)
            out.push_back(plan.command_id + "=" + std::to_string(static_cast<int>(std::lround(plan.setpoint.value_or(-1)))));
        plans.clear();
        return out;
    }
    std::vector<CommandPlan> plans;
    bool fail = false;
};

class PlaybackStoreTest : public ::testing::Test
{
protected:
    PlaybackStoreTest()
    {
        const std::string maps = QUELVANE_SIM_MAPS;
        // The simulator's Modbus command maps on the active roaster let command ids such as
        // burner_set, air_set and drum_set become plans.
        device.setActiveRoaster(Json{{"id", "r1"},
                                     {"name", "Sim"},
                                     {"protocol", "modbus"},
                                     {"switchCommandMap", Json::parse(read_text(maps + "/modbus_switch_command_map.json"))},
                                     {"controlCommandMap", Json::parse(read_text(maps + "/modbus_control_command_map.json"))}});
    }

    void feed(double t, double bt = 180, const char *session = "live")
    {
        RoastDataEvent sample;
        sample.session_id = session;
        // Stamped 1000 + t, yet the writes below fall at 5 s of roast time, and again at 5 s after
        // a restart at 100: roast time counts from the roast's start.
        sample.timestamp = 1000 + t;
        sample.bt = bt;
        sample.et = 220;
        roasting.receive(sample);
    }

    /// A sample of a replayed log: the log's own time is the roast time.
    void feed_replay(double t)
    {
        RoastDataEvent sample;
        sample.session_id = "replay-1";
        sample.timestamp = t;
        sample.bt = 180;
        sample.et = 220;
        roasting.receive(sample);
    }

    static SetpointSchedule schedule()
    {
        // Burner rises linearly from 60 at 0 s to 80 at 120 s, and air stays at 40. At 5 s the
        // burner is 60 + 20·5/120 = 60.8, written as 61; at 10 s it is 61.7, written as 62; at 60
        // s it is 70.
        return SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 120}, {"value", 80}}}},
                                            {"air_set", {{{"time", 0}, {"value", 40}}}}});
    }

    static LoadedProfile profile() { return kenya(); }

    std::vector<ControlEvent> control_events() const { return roasting.state().control_events(); }

    quelvane::test::TempDir dir;
    LocalStorage storage{QString::fromStdString(dir.path().string())};
    GeneralSettingsStore general{storage};
    RoastingStore roasting{general, storage, nullptr};
    DeviceStore device;
    ToastService toasts;
    RecordingWriter writer;
    std::vector<double> sounds;
    // The playback reads roasting and device, sends missing-command messages to toasts, passes
    // notification lengths into sounds and writes through writer.
    PlaybackStore playback{PlaybackStore::Dependencies{.roasting = roasting,
                                                       .device = device,
                                                       .toasts = &toasts,
                                                       .notify = [this](double s) { sounds.push_back(s); },
                                                       .writer = &writer}};
};

TEST_F(PlaybackStoreTest, FollowsTheRecordedRoastAndStopsWithIt)
{
    playback.loadProfile(profile(), schedule(), {});
    // Loading with no roast running writes the time-0 values at once.
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"burner_set=60", "air_set=40"}));

    roasting.startRoasting();
    EXPECT_TRUE(playback.isSetpointSchedulerActive());
    // Samples from 0 to 4 s write nothing; the first scheduled write comes at 5 s.
    for (double t = 0; t <= 4; ++t)
        feed(t);
    EXPECT_TRUE(writer.take().empty()) << "nothing before 5 s of roast time";
    feed(5);
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"burner_set=61", "air_set=40"}));
    ASSERT_EQ(control_events().size(), 2U);
    // Control events carry the roast time of the write, 5, not the sample's 1005 stamp.
    EXPECT_EQ(control_events()[0].timestamp, 5);
    EXPECT_EQ(control_events()[0].type, 3);  // burner
    EXPECT_EQ(control_events()[1].type, 2);  // air

    roasting.stopRoasting();
    // Stopping the roast stops both the scheduler and the trigger engine, so the sample at 60
    // writes nothing.
    EXPECT_FALSE(playback.isSetpointSchedulerActive());
    EXPECT_FALSE(playback.isTriggerEngineActive());
    feed(60);
    EXPECT_TRUE(writer.take().empty());

    // A new roast starts the schedule over: every value is sent again at 5 s.
    roasting.startRoasting();
    // Roast time restarts with the new roast, so the sample at 105 is 5 s in and the same values
    // go out again.
    for (double t = 100; t <= 105; ++t)
        feed(t);
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"burner_set=61", "air_set=40"}));
}

TEST_F(PlaybackStoreTest, AFailedWriteIsNeitherRecordedNorRememberedAndIsTriedAgain)
{
    playback.loadProfile(profile(), schedule(), {});
    roasting.startRoasting();
    writer.take();
    writer.fail = true;
    // At 5 s both writes are tried and fail, so nothing enters the control events.
    for (double t = 0; t <= 5; ++t)
        feed(t);
    EXPECT_EQ(writer.take().size(), 2U);
    EXPECT_TRUE(control_events().empty()) << "the batch must not claim a value the PLC never got";

    writer.fail = false;
    // At 10 s both are sent again: the burner is now 62, and air's 40 is resent because the failed
    // value was not kept as sent.
    for (double t = 6; t <= 10; ++t)
        feed(t);
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"burner_set=62", "air_set=40"}));
    EXPECT_EQ(control_events().size(), 2U);
}

TEST_F(PlaybackStoreTest, LoadingMidRoastWritesTheTargetsAtTheRoastTimeAndUnloadStopsPlayback)
{
    roasting.startRoasting();
    // One sample per second up to 60 s of roast time, before anything is loaded.
    for (double t = 0; t <= 60; t += 1)
        feed(t);
    playback.loadProfile(profile(), schedule(), {});
    // Loading at 60 s writes that time's burner target, 70, right away.
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"burner_set=70", "air_set=40"}));

    playback.unloadProfile();
    EXPECT_FALSE(playback.loadedProfile());
    for (double t = 61; t <= 120; ++t)
        feed(t);
    EXPECT_TRUE(writer.take().empty()) << "an unloaded profile writes nothing more";
}

TEST_F(PlaybackStoreTest, AReplayPlaysTheProfileOnItsTimelineWithoutEverWritingAndStartsOverWhenMovedBack)
{
    const auto drum_at_3s = drum_up_at_3s();
    // The replay's session id matches feed_replay's, so its samples drive the roast state.
    ASSERT_TRUE(roasting.startReplayRecording("replay-1").ok());
    EXPECT_TRUE(playback.replaying());
    playback.loadProfile(profile(), schedule(), {drum_at_3s});
    for (double t = 0; t <= 10; ++t)
        feed_replay(t);
    EXPECT_TRUE(writer.take().empty());
    const auto labels = [this] {
        std::vector<std::string> out;
        for (const ControlEvent &event : control_events())
            out.push_back(std::to_string(std::lround(event.timestamp)) + ":" + event.label);
        return out;
    };
    // A trigger's label is "T:" plus its name, and the schedule's labels are B or A with the
    // value. At 10 s only the burner changed, so there is no air event.
    EXPECT_EQ(labels(), (std::vector<std::string>{"3:T:Drum up", "5:B61", "5:A40", "10:B62"}));

    // Moved back to 2 s: what came after is dropped, and the schedule and the trigger start over.
    roasting.rewindReplay(2);
    // Rewinding to 2 s drops the events at 3, 5 and 10 s.
    EXPECT_EQ(labels(), (std::vector<std::string>{}));
    for (double t = 3; t <= 5; ++t)
        feed_replay(t);
    // The trigger fires again at 3 s, and the schedule records its values again at 5 s.
    EXPECT_EQ(labels(), (std::vector<std::string>{"3:T:Drum up", "5:B61", "5:A40"}));

    // The roaster auto-connect joined meanwhile sends its live samples: they are not the replay's, and
    // still nothing is written while the replay plays on.
    const auto replayed = roasting.state().points().size();
    // Each second brings one live and one replay sample; the 15 seconds from 6 to 20 add 15
    // points, all of them the replay's.
    for (double t = 6; t <= 20; ++t) {
        feed(t);
        feed_replay(t);
    }
    EXPECT_EQ(roasting.state().points().size(), replayed + 15) << "only the replay's samples are its points";
    EXPECT_TRUE(writer.take().empty()) << "a replay never reaches the PLC";
    EXPECT_GT(control_events().size(), 3U) << "the scheduler still ran";

    // Once the replay is over, a live roast writes again.
    roasting.endReplayRecording();
    EXPECT_FALSE(playback.replaying());
    roasting.startRoasting();
    for (double t = 100; t <= 105; ++t)
        feed(t);
    // The trigger's drum write at 3 s comes before the schedule's 5 s values, and this time all of
    // them reach the writer.
    EXPECT_EQ(writer.take(), (std::vector<std::string>{"drum_set=70", "burner_set=61", "air_set=40"}));
}

TEST_F(PlaybackStoreTest, TriggersFireOnceWithTheSoundAndAMissingCommandIsToldOnce)
{
    // Builds triggers that fire at 3 s; the actions text is made with dump to match the row form.
    const auto trigger = [](const char *id, const char *action, double value) {
        return ProfileTrigger::from_row(Json{
            {"id", id},
            {"name", id},
            {"enabled", 1},
            {"before_tp", 1},
            {"conditions", R"([{"id":"c","condition":"time","operation":"gte","value":"00:03"}])"},
            {"actions", Json::array({Json{{"id", "a"}, {"action", action}, {"value", value}}}).dump()}});
    };
    // With no schedule, only the two triggers act.
    playback.loadProfile(profile(), {}, {trigger("sound", "notification", 0), trigger("ghost", "no_such_command", 5)});
    roasting.startRoasting();
    for (double t = 0; t <= 8; ++t)
        feed(t);
    EXPECT_EQ(sounds, (std::vector<double>{2}));  // a length of 0 plays the default 2 s
    // The trigger whose command id is not in the map still counts as fired, so the samples from 4
    // to 8 s bring no second toast.
    ASSERT_EQ(toasts.toasts().size(), 1U);
    EXPECT_NE(toasts.toasts()[0].message.indexOf(QStringLiteral("no_such_command")), -1);
    EXPECT_TRUE(playback.engine().is_fired("ghost"));
}

TEST_F(PlaybackStoreTest, ATriggerSwitchedOffStaysOffWhenTheBeansGoIn)
{
    const auto drum_at_3s = drum_up_at_3s();
    playback.loadProfile(profile(), {}, {drum_at_3s});
    roasting.startRoasting();
    // Switched off after the roast started and before the 3 s condition is met.
    playback.toggleTriggerDisabled("drum");
    for (double t = 0; t <= 5; ++t)
        feed(t, 200);
    feed(6, 190);  // the beans go in: the timeline starts again at 0
    ASSERT_TRUE(roasting.state().events().has(EventType::charge));
    // BT keeps falling after charge, from 178 at 7 s to 170 at 15 s, well past 3 s on the new
    // timeline.
    for (double t = 7; t <= 15; ++t)
        feed(t, 185 - t);
    EXPECT_TRUE(playback.engine().is_disabled("drum")) << "the operator's choice holds for the whole roast";
    EXPECT_TRUE(writer.take().empty());

    // A new roast starts with every trigger on again.
    roasting.stopRoasting();
    // A new roast clears the set of disabled triggers.
    roasting.startRoasting();
    EXPECT_FALSE(playback.engine().is_disabled("drum"));
}

}  // namespace
}  // namespace quelvane::ui
