/*
 * Drives ReplayRun directly. The Replay fixture starts a run over synthetic curve points with a
 * ManualClock and a RecordingPublisher. Each test checks which events the replay thread publishes
 * and the clock time at which each one is stamped. The tests either let the clock run freely and
 * wait for the closing roasting:status, or step it in 100 ms slices with advance and
 * wait_until_asleep to see the thread between points. The last test covers how speed and seek
 * values are stored in hundredths.
 */
#include "replay/replay_run.h"

#include "replay_test_support.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using namespace std::chrono_literals;
using test::ManualClock;
using test::RecordingPublisher;

// Points at `times`; BT rises 0.5 and ET 1 degree per second of index, so every gap of one second
// has a BT RoR of 30 and an ET RoR of 60 per minute.
std::vector<ArtisanCurvePoint> points_at(const std::vector<double> &times)
{
    std::vector<ArtisanCurvePoint> points;
    for (std::size_t i = 0; i < times.size(); ++i)
        points.push_back({times[i], 100 + 0.5 * static_cast<double>(i), 200 + static_cast<double>(i), {}});
    return points;
}

std::vector<double> evenly(std::size_t count)
{
    std::vector<double> times;
    for (std::size_t i = 0; i < count; ++i)
        times.push_back(static_cast<double>(i));
    return times;
}

// Only the timestamps of roasting:data records, in publication order.
std::vector<double> published_times(const RecordingPublisher &publisher)
{
    std::vector<double> times;
    for (const auto &record : publisher.named("roasting:data"))
        times.push_back(record.payload["timestamp"].get<double>());
    return times;
}

struct Replay
{
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    RecordingPublisher publisher{*clock};
    // Owns the running replay; the destructor resets it to end the run.
    std::unique_ptr<ReplayHandle> handle;

    void start(std::vector<ArtisanCurvePoint> points, double speed = 1,
               const std::vector<ArtisanControlEvent> &controls = {})
    {
        handle = ReplayRun::start(std::move(points), controls, speed, publisher, clock);
    }

    ~Replay()
    {
        clock->run_freely();  // lets a sleeping thread see the stop
        handle.reset();
    }
};

TEST(ReplayRun, PublishesSamplesWithControlValuesAndChannels)
{
    Replay replay;
    auto points = points_at({0, 1, 2});
    points[1].extra_channels = {{"burner", 99}, {"custom", 1}};
    replay.clock->run_freely();
    // The controls are out of time order. At 1 s the latest power is 50; at 2 s it is 60, from the
    // event at 1.5 s. The damper value shows as pressure, and the fan event leaves airflow null.
    replay.start(points, 1,
                 {{1.5, "power", 60}, {0, "power", 50}, {1, "drum", 70}, {0, "damper", 5}, {2, "air_set", 30},
                  {0, "fan", 1}});
    ASSERT_TRUE(replay.publisher.wait_for_count("roasting:status", 1));

    std::vector<std::string> names;
    for (const auto &record : replay.publisher.records())
        names.push_back(record.name);
    EXPECT_EQ(names, (std::vector<std::string>{"roasting:data", "replay:progress", "roasting:data", "roasting:data",
                                               "roasting:status"}));
    const auto records = replay.publisher.records();
    // The first sample has no earlier one, so both rates of rise are 0.
    EXPECT_EQ(records[0].payload["ror"], 0.0);
    EXPECT_EQ(records[0].payload["airRor"], 0.0);
    // The progress event follows the first sample: 0 of 2 s and point 0 of 3.
    EXPECT_EQ(records[1].payload.dump(), R"({"current":0.0,"total":2.0,"pointIndex":0,"totalPoints":3})");
    // The channel "burner" replaces the control value in its place; air_set starts only at 2 s.
    EXPECT_EQ(records[2].payload.dump(),
              R"({"sessionId":"replay","timestamp":1.0,"bt":100.5,"et":201.0,"ror":30.0,"airRor":60.0,)"
              R"("power":50.0,"airflow":null,"drumSpeed":70.0,"pressure":5.0,"dbBlocks":[{"dbNumber":0,"rawHex":"",)"
              R"("byteCount":0,"parsed":{"bean":100.5,"air":201.0,"burner":99.0,"burner_set":50.0,"drum":70.0,)"
              R"("damper":5.0,"damper_set":5.0,"custom":1.0}}]})");
    EXPECT_EQ(records[3].payload["power"], 60.0);
    EXPECT_EQ(records[3].payload["dbBlocks"][0]["parsed"]["air_set"], 30.0);
    EXPECT_EQ(records[4].payload.dump(), R"({"message":"Replay finished","status":"replay_complete"})");
}

TEST(ReplayRun, PacesSamplesByTheSpeedFactor)
{
    struct Case
    {
        double speed;
        std::vector<double> times;
        std::vector<ReplayClock::duration> gaps;
    };
    // A log gap takes its length divided by the speed in clock time. At speed 128, a 60 s gap is
    // 60 / 128 = 0.46875 s.
    const Case cases[] = {
        {1, {0, 1, 2}, {1000ms, 1000ms}},
        {2, {0, 1, 2}, {500ms, 500ms}},
        {0, {0, 1}, {10s}},      // stored as 0, waits with the factor 0.1
        {-3, {0, 1}, {10s}},     // negative speeds store 0 too
        {128, {0, 60}, {468750us}},
        {1, {0, 1, 1, 2}, {1000ms, 0ms, 1000ms}},  // equal time stamps follow each other at once
    };
    for (const auto &c : cases) {
        Replay replay;
        replay.clock->run_freely();
        replay.start(points_at(c.times), c.speed);
        ASSERT_TRUE(replay.publisher.wait_for_count("roasting:status", 1));
        const auto data = replay.publisher.named("roasting:data");
        ASSERT_EQ(data.size(), c.times.size());
        for (std::size_t i = 0; i < c.gaps.size(); ++i)
            EXPECT_EQ(data[i + 1].at - data[i].at, c.gaps[i]) << "speed " << c.speed << " gap " << i;
        // Long waits are slept in slices of at most 100 ms, even the 10 s gap at speed 0.
        EXPECT_LE(replay.clock->longest_sleep(), 100ms) << "speed " << c.speed;
    }
}

// Publishing takes time on a busy machine; the pace must not stretch by it over a long log.
TEST(ReplayRun, SlowPublishingDoesNotStretchThePace)
{
    Replay replay;
    replay.clock->run_freely();
    // Each publish costs 30 ms of clock time. Six points at speed 2 must still span 5 × 500 ms =
    // 2500 ms.
    replay.publisher.on_publish([clock = replay.clock] { clock->advance(30ms); });
    replay.start(points_at(evenly(6)), 2);
    ASSERT_TRUE(replay.publisher.wait_for_count("roasting:status", 1));
    const auto data = replay.publisher.named("roasting:data");
    ASSERT_EQ(data.size(), 6u);
    EXPECT_EQ(data.back().at - data.front().at, 2500ms);
}

TEST(ReplayRun, SecondOfTwoEqualTimestampsHasNoRateOfRise)
{
    Replay replay;
    replay.clock->run_freely();
    replay.start(points_at({0, 1, 1, 2}));
    ASSERT_TRUE(replay.publisher.wait_for_count("roasting:status", 1));
    const auto data = replay.publisher.named("roasting:data");
    EXPECT_EQ(data[1].payload["ror"], 30.0);
    // The point at 1 s follows another at 1 s, not over half a second later, so both rates are 0.
    EXPECT_EQ(data[2].payload["ror"], 0.0);
    EXPECT_EQ(data[2].payload["airRor"], 0.0);
    EXPECT_EQ(data[3].payload["ror"], 30.0);  // one second after the reference at 1 s: (101.5 - 101) * 60
}

TEST(ReplayRun, SeeksForwardAtOnceAndBackwardAgainstThePointBefore)
{
    Replay replay;
    // Without run_freely, the thread publishes point 0 and then sleeps toward point 1.
    replay.start(points_at(evenly(30)));
    ASSERT_TRUE(replay.clock->wait_until_asleep());  // waiting before point 1
    EXPECT_EQ(published_times(replay.publisher), std::vector<double>{0});

    // Forward: points 1 to 19 at once without waiting, then point 20; progress only for 0 and 20.
    replay.handle->seek(19.5);
    // Every point the seek releases is stamped with this time plus the one slice, so none of them
    // waited for its gap.
    const auto before_jump = replay.clock->now();
    replay.clock->advance(100ms);
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    EXPECT_EQ(published_times(replay.publisher), evenly(21));
    for (const auto &record : replay.publisher.named("roasting:data")) {
        if (record.payload["timestamp"] != 0.0) {
            EXPECT_EQ(record.at, before_jump + 100ms);
        }
    }
    std::vector<Json> progress;
    for (const auto &record : replay.publisher.named("replay:progress"))
        progress.push_back(record.payload["pointIndex"]);
    EXPECT_EQ(progress, (std::vector<Json>{0, 20}));

    // Backward: nothing until the target, whose RoR is taken against the point before it.
    replay.handle->seek(5);
    replay.clock->advance(100ms);
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    const auto data = replay.publisher.named("roasting:data");
    // Only one sample is new: point 5, after the 21 published earlier.
    ASSERT_EQ(data.size(), 22u);
    EXPECT_EQ(data.back().payload["timestamp"], 5.0);
    // Measured against point 4: 0.5 BT per second × 60 gives 30, and 1 ET per second × 60 gives
    // 60.
    EXPECT_EQ(data.back().payload["ror"], 30.0);
    EXPECT_EQ(data.back().payload["airRor"], 60.0);

    // Beyond the end: the last point, then the end of the replay.
    replay.handle->seek(1e9);
    replay.clock->advance(100ms);
    ASSERT_TRUE(replay.publisher.wait_for_count("roasting:status", 1));
    // The 24 further samples are points 6 through 29.
    EXPECT_EQ(replay.publisher.named("roasting:data").size(), 22u + 24u);
}

TEST(ReplayRun, PauseHoldsSamplesAndStopEndsWithoutTheEndEvent)
{
    Replay replay;
    replay.start(points_at(evenly(5)));
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    replay.handle->set_paused(true);
    for (int slice = 0; slice < 30; ++slice) {  // three seconds of paused time
        replay.clock->advance(100ms);
        ASSERT_TRUE(replay.clock->wait_until_asleep());
    }
    EXPECT_EQ(published_times(replay.publisher), std::vector<double>{0});

    // A seek while paused shows the target point and keeps the pause.
    replay.handle->seek(2);
    // The first slice wakes the thread to take the seek; the second shows it asleep again, still
    // paused.
    replay.clock->advance(100ms);
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    replay.clock->advance(100ms);
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    // As in the forward seek, the point before the target is published too, so 1 and 2 follow 0.
    EXPECT_EQ(published_times(replay.publisher), (std::vector<double>{0, 1, 2}));

    replay.clock->run_freely();
    // The clock is freed first, so the stop is not held by a sleeping thread; a stop publishes no
    // end status.
    replay.handle->stop();
    EXPECT_TRUE(replay.publisher.named("roasting:status").empty());
    EXPECT_EQ(published_times(replay.publisher), (std::vector<double>{0, 1, 2}));
}

TEST(ReplayRun, ResumingWaitsTheFullGapBeforeTheHeldPoint)
{
    Replay replay;
    replay.start(points_at(evenly(3)));
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    replay.clock->advance(100ms);
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    // The thread is paused one 100 ms slice into the 1 s gap before point 1.
    replay.handle->set_paused(true);
    replay.clock->advance(100ms);
    ASSERT_TRUE(replay.clock->wait_until_asleep());
    replay.handle->set_paused(false);
    const auto resumed = replay.clock->now();
    replay.clock->run_freely();
    ASSERT_TRUE(replay.publisher.wait_for_count("roasting:status", 1));
    const auto data = replay.publisher.named("roasting:data");
    ASSERT_EQ(data.size(), 3u);
    // The 100 ms already waited does not count: point 1 comes at least a full second after
    // resuming.
    EXPECT_GE(data[1].at - resumed, 1000ms);
}

TEST(ReplayHandle, StoresSpeedAndSeekInHundredths)
{
    struct Case
    {
        double value;
        std::uint64_t stored;
    };
    // 2.555 becomes 255. Zero, negatives and NaN store 0, and a value too large for 64 bits
    // saturates at UINT64_MAX.
    const Case cases[] = {{1, 100}, {2.555, 255}, {0, 0}, {-1, 0}, {std::nan(""), 0}, {1e30, UINT64_MAX}};
    for (const auto &c : cases)
        EXPECT_EQ(ReplayHandle::to_hundredths(c.value), c.stored) << c.value;
}

}  // namespace
}  // namespace quelvane
