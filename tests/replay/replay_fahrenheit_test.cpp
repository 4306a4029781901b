/*
 * Checks that a log marked 'mode': 'F' is reported in Celsius: the charge and drop values of the
 * start result, each published sample's BT and ET, their rates of rise, and the parsed block of
 * the sample. The replay commands are wired as in the command tests, but the clock runs freely
 * from the start, so the replay plays through without ticking.
 */
#include "replay/replay_commands.h"

#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "replay/replay_state.h"
#include "replay_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quelvane {
namespace {

// BT 212, 230, 248, 266 °F is 100, 110, 120, 130 °C; ET 392 … 419 °F is 200 … 215 °C. The extra
// channel is no temperature the import knows of and stays as written.
constexpr const char *fahrenheit_log =
    "{'mode': 'F', 'timex': [0.0, 10.0, 20.0, 30.0], 'temp1': [392.0, 401.0, 410.0, 419.0], "
    "'temp2': [212.0, 230.0, 248.0, 266.0], 'timeindex': [0, 0, 0, 0, 0, 0, 3, 0], "
    "'quelvane_channels': {'exhaust': [300.0, 310.0, 320.0, 330.0]}}";

TEST(ReplayFahrenheit, AFahrenheitLogIsPublishedInCelsius)
{
    test::TempDir dir;
    const auto path = dir / "fahrenheit.alog";
    std::ofstream(path) << fahrenheit_log;

    auto clock = std::make_shared<test::ManualClock>();
    clock->run_freely();
    test::RecordingPublisher publisher{*clock};
    ThreadPool blocking{"blocking", 1};
    auto state = std::make_shared<ReplayState>(clock);
    ThreadPool workers{"worker", 2};
    CommandRegistry registry{workers};
    register_replay_commands(registry, state, publisher, blocking);

    const auto started = registry.call("replay_start", {{"request", {{"path", path.string()}, {"speed", 1}}}}).get();
    ASSERT_TRUE(started.ok()) << started.error().text;
    // CHARGE is index 0 of timeindex, 212 °F BT and 392 °F ET.
    EXPECT_EQ(started.value()["chargeBt"], 100.0);
    EXPECT_EQ(started.value()["chargeEt"], 200.0);
    // DROP is index 3, 266 °F.
    EXPECT_EQ(started.value()["dropBt"], 130.0);

    ASSERT_TRUE(publisher.wait_for_count("roasting:status", 1));
    const auto data = publisher.named("roasting:data");
    ASSERT_EQ(data.size(), 4u);
    const Json &second = data[1].payload;
    EXPECT_EQ(second["bt"], 110.0);
    EXPECT_EQ(second["et"], 205.0);
    // 10 °C in 10 s; the Fahrenheit figures would give 108 and 54.
    EXPECT_EQ(second["ror"], 60.0);
    EXPECT_EQ(second["airRor"], 30.0);
    EXPECT_EQ(second["dbBlocks"][0]["parsed"]["bean"], 110.0);
    EXPECT_EQ(second["dbBlocks"][0]["parsed"]["air"], 205.0);
    EXPECT_EQ(second["dbBlocks"][0]["parsed"]["exhaust"], 310.0);
    (void)state->stop();
}

}  // namespace
}  // namespace quelvane
