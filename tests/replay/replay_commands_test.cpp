/*
 * Tests the replay commands end to end through a CommandRegistry. The Commands fixture registers
 * them against a shared ReplayState, a ManualClock and a RecordingPublisher, calls them by name,
 * and inspects the returned JSON and the recorded events. Commands that wait for the replay thread
 * go through call_while_ticking, so the manual clock keeps moving while their future is pending.
 * The last test plays a short log through the Backend to check that the same event sequence
 * reaches its event bus.
 */
#include "replay/replay_commands.h"

#include "backend/backend.h"
#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "replay/replay_state.h"
#include "replay_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>

namespace quelvane {
namespace {

using namespace std::chrono_literals;

// Recorded from preheat through cooling: CHARGE at index 1, DRY END 3, FC 4, DROP 5; the cooling tail
// at index 6 holds the lowest BT of the file.
constexpr const char *replay_log =
    "{'title': 'Replay me', 'timex': [0.0, 10.0, 20.0, 30.0, 40.0, 50.0, 60.0], "
    "'temp1': [220.0, 225.0, 200.0, 205.0, 215.0, 230.0, 90.0], "
    "'temp2': [170.0, 190.0, 110.0, 150.0, 195.0, 205.0, 45.0], 'timeindex': [1, 3, 4, 0, 0, 0, 5, 0], "
    "'specialevents': [2], 'specialeventstype': [3], 'specialeventsvalue': [6.0]}";

// Members are built in declaration order and destroyed in reverse. The publisher and the state
// take the clock, so it is declared first, and the registry, built on workers, is destroyed before
// the pools and state it was given.
struct Commands
{
    test::TempDir dir;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::RecordingPublisher publisher{*clock};
    ThreadPool blocking{"blocking", 2};
    std::shared_ptr<ReplayState> state = std::make_shared<ReplayState>(clock);
    ThreadPool workers{"worker", 4};
    CommandRegistry registry{workers};

    Commands() { register_replay_commands(registry, state, publisher, blocking); }
    ~Commands()
    {
        // The clock runs freely before the stop, so a replay thread sleeping on the manual clock
        // returns at once and can see the stop.
        clock->run_freely();
        (void)state->stop();
    }

    std::string log_file(const std::string &content)
    {
        // Every call writes the same log.alog in the fixture's directory, so a later call replaces
        // the earlier content.
        const auto path = dir / "log.alog";
        std::ofstream(path) << content;
        return path.string();
    }

    // Blocks until the command completes; the tests use it where the clock runs freely or the
    // command does not wait for the replay thread.
    CallOutcome call(const std::string &name, const Json &arguments) { return registry.call(name, arguments).get(); }

    // Runs a command that waits for the replay thread while the test keeps the clock moving.
    CallOutcome call_while_ticking(const std::string &name, const Json &arguments)
    {
        auto future = registry.call(name, arguments);
        // Each poll waits 1 ms of real time and moves the manual clock 100 ms, so a replay thread
        // sleeping toward its next point eventually wakes and lets the command finish.
        while (future.wait_for(1ms) != std::future_status::ready)
            clock->advance(100ms);
        return future.get();
    }
};

TEST(ReplayCommands, StartReportsTheLogAndPlaysItToTheEnd)
{
    Commands commands;
    // With a free clock every sleep returns at once but still moves the clock, so the gaps between
    // samples are exact.
    commands.clock->run_freely();
    // totalTime and dropTime are DROP at 50 s minus CHARGE at 10 s, giving 40.
    const auto started =
        commands.call("replay_start", {{"request", {{"path", commands.log_file(replay_log)}, {"speed", 4}}}});
    ASSERT_TRUE(started.ok()) << started.error().text;
    // The turning point is the lowest BT between CHARGE and DROP (110 at 10 s), not the cooling tail.
    EXPECT_EQ(started.value().dump(),
              R"({"success":true,"pointCount":7,"totalTime":40.0,"name":"Replay me",)"
              R"("controlEvents":[{"timestamp":10.0,"eventType":"power","value":50.0}],"chargeBt":190.0,)"
              R"("chargeEt":225.0,"turningPointTime":10.0,"tpBt":110.0,"dryEndTime":20.0,"dryEndBt":150.0,)"
              R"("firstCrackTime":30.0,"fcBt":195.0,"dropTime":40.0,"dropBt":205.0})");

    // The single roasting:status closes the replay, so all of its data samples are recorded by
    // now.
    ASSERT_TRUE(commands.publisher.wait_for_count("roasting:status", 1));
    const auto data = commands.publisher.named("roasting:data");
    ASSERT_EQ(data.size(), 7u);
    // Timestamps count from CHARGE at 10 s, so the preheat point at 0 s reads -10.
    EXPECT_EQ(data.front().payload["timestamp"], -10.0);
    EXPECT_EQ(data[3].payload["power"], 50.0);
    EXPECT_EQ(data[3].at - data[2].at, 2500ms);  // 10 s at speed 4

    // The finished replay's handle stays; requests to it are accepted and change nothing.
    EXPECT_EQ(commands.call("replay_seek", {{"timestamp", 0}}).value(), Json(nullptr));
    EXPECT_EQ(commands.call("replay_stop", Json::object()).value(), Json(nullptr));
    // The count is still 7, so the seek and the stop did not restart the finished replay.
    EXPECT_EQ(commands.publisher.named("roasting:data").size(), 7u);
}

// With no replay running, each control command returns null and publishes nothing.
TEST(ReplayCommands, RequestsWithoutAReplaySucceed)
{
    Commands commands;
    const std::pair<const char *, Json> calls[] = {
        {"replay_pause", {{"paused", true}}},
        {"replay_seek", {{"timestamp", 12.5}}},
        {"replay_set_speed", {{"speed", 8}}},
        {"replay_stop", Json::object()},
    };
    for (const auto &[name, arguments] : calls) {
        const auto outcome = commands.call(name, arguments);
        ASSERT_TRUE(outcome.ok()) << name << ": " << outcome.error().text;
        EXPECT_EQ(outcome.value(), Json(nullptr)) << name;
    }
    EXPECT_TRUE(commands.publisher.records().empty());
}

TEST(ReplayCommands, StopDuringAPauseEndsWithoutTheEndEvent)
{
    Commands commands;
    ASSERT_TRUE(commands.call("replay_start", {{"request", {{"path", commands.log_file(replay_log)}, {"speed", 1}}}}).ok());
    // The thread has published the first point and sleeps toward the second.
    ASSERT_TRUE(commands.clock->wait_until_asleep());
    ASSERT_TRUE(commands.call("replay_pause", {{"paused", true}}).ok());
    // One 100 ms slice wakes the thread so it sees the pause, and it goes back to sleep.
    commands.clock->advance(100ms);
    ASSERT_TRUE(commands.clock->wait_until_asleep());

    // Only the first sample exists, and the stop adds no end status.
    const auto stopped = commands.call_while_ticking("replay_stop", Json::object());
    ASSERT_TRUE(stopped.ok()) << stopped.error().text;
    EXPECT_EQ(commands.publisher.named("roasting:data").size(), 1u);
    EXPECT_TRUE(commands.publisher.named("roasting:status").empty());
}

TEST(ReplayCommands, FailedStartHasStoppedThePreviousReplay)
{
    Commands commands;
    ASSERT_TRUE(commands.call("replay_start", {{"request", {{"path", commands.log_file(replay_log)}, {"speed", 1}}}}).ok());
    ASSERT_TRUE(commands.clock->wait_until_asleep());

    // The second start stops the running replay first, which waits for its thread, hence the
    // ticking; the missing file then makes the start fail.
    const auto missing = commands.call_while_ticking(
        "replay_start", {{"request", {{"path", (commands.dir / "none.alog").string()}, {"speed", 1}}}});
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().text.starts_with("Import error: Cannot read file ")) << missing.error().text;
    // Once the clock is freed, a replay left running would go on publishing; the unchanged counts
    // show the first replay ended with one sample.
    commands.clock->run_freely();
    EXPECT_EQ(commands.publisher.named("roasting:data").size(), 1u);
    EXPECT_TRUE(commands.publisher.named("roasting:status").empty());

    // A file that parses but yields no data point fails with its own import error.
    const auto empty = commands.call(
        "replay_start",
        {{"request", {{"path", commands.log_file("{'timex': [0, 1], 'temp1': [1, 1], 'temp2': [-1, -1]}")}, {"speed", 1}}}});
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().text, "Import error: No data points in .alog file");
}

// The back end wires the replay to its event bus.
TEST(ReplayCommands, BackendPublishesTheReplayOnItsEventBus)
{
    test::TempDir dir;
    const auto path = dir / "log.alog";
    // Three points 0.1 s apart at speed 100 make the real-time replay short.
    std::ofstream(path) << "{'timex': [0.0, 0.1, 0.2], 'temp1': [200, 201, 202], 'temp2': [100, 101, 102]}";
    Backend backend;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> names;
    auto subscription = backend.events().subscribe([&](const Event &event) {
        std::lock_guard lock(mutex);
        names.push_back(event.name);
        changed.notify_all();
    });
    const auto started =
        backend.commands().call("replay_start", {{"request", {{"path", path.string()}, {"speed", 100}}}}).get();
    ASSERT_TRUE(started.ok()) << started.error().text;
    std::unique_lock lock(mutex);
    // Events arrive on another thread; this waits in real time, at most 20 s, for the closing
    // status.
    ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return !names.empty() && names.back() == "roasting:status"; }));
    EXPECT_EQ(names, (std::vector<std::string>{"roasting:data", "replay:progress", "roasting:data", "roasting:data",
                                               "roasting:status"}));
}

}  // namespace
}  // namespace quelvane
