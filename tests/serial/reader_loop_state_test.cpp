// The acquisition loop's rules after the read step: statuses, data checks, spike hold, RoR.
#include "serial/reader_loop_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quelvane {
namespace {

// Builds one block for the given DB number, default 2, and sets each key in the order given.
DbBlock block_with(std::vector<std::pair<std::string, double>> values, std::uint16_t db = 2)
{
    DbBlock block;
    block.db_number = db;
    for (const auto &[key, value] : values)
        block.set(key, value);
    return block;
}

// Wraps a single DB2 block holding only "bt" and "et" into the engaged optional form that on_read
// takes, so every sample below comes from these two values alone.
std::optional<std::vector<DbBlock>> reading(double bt, double et)
{
    return std::vector<DbBlock>{block_with({{"bt", bt}, {"et", et}})};
}

/// "status:message" for statuses, "data" for samples.
std::vector<std::string> names(const PollOutcome &outcome)
{
    // Every event other than "roasting:data" is read as a status, so its payload must carry string
    // "status" and "message" members.
    std::vector<std::string> out;
    for (const auto &event : outcome.events)
        out.push_back(event.name == "roasting:data" ? "data"
                                                    : event.payload["status"].get<std::string>() + ":"
                                                          + event.payload["message"].get<std::string>());
    return out;
}

// One failure reused by every case; the expected statuses show its display gaining the "Serial
// error: " prefix inside the "communication lost" message.
const AppError timeout = AppError::serial("S7 read DB2: read failed: Resource temporarily unavailable");

TEST(ReaderLoopState, FailedPollsGiveErrorAtThreeRecoveryOnNextGoodAndStopAtTen)
{
    struct Case
    {
        int failures;
        std::vector<std::string> statuses;  // every status published, in order
        bool stopped;
    };
    // Traced: two failures publish nothing and the good read publishes only the sample; the third
    // failure publishes the error, and the next good read publishes "connected" just before the
    // sample; the tenth failure publishes "disconnected" and stops, so no good read follows.
    const std::vector<Case> cases{
        {2, {}, false},
        {3, {"error:S7 communication lost: Serial error: S7 read DB2: read failed: Resource temporarily unavailable",
             "connected:S7 communication recovered"}, false},
        {9, {"error:S7 communication lost: Serial error: S7 read DB2: read failed: Resource temporarily unavailable",
             "connected:S7 communication recovered"}, false},
        {10, {"error:S7 communication lost: Serial error: S7 read DB2: read failed: Resource temporarily unavailable",
              "disconnected:S7 reader stopped after sustained failures"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failures);
        ReaderLoopState state("S7");
        std::vector<std::string> seen;
        bool stopped = false;
        // Stops feeding failures as soon as an outcome asks to stop, so the case with ten failures
        // checks that the stop comes on the tenth and not earlier.
        for (int i = 0; i < c.failures && !stopped; ++i) {
            const auto outcome = state.on_read_failed(timeout);
            EXPECT_TRUE(std::none_of(outcome.events.begin(), outcome.events.end(),
                                     [](const Event &e) { return e.name == "roasting:data"; }));
            for (auto &name : names(outcome))
                seen.push_back(name);
            stopped = outcome.stop;
        }
        // A recovery read is attempted only while the loop still runs, and it must bring the
        // failure count back to zero.
        if (!stopped) {
            const auto good = state.on_read(1.0, reading(180, 150));
            auto good_names = names(good);
            ASSERT_EQ(good_names.back(), "data");  // the status comes before the sample
            good_names.pop_back();
            seen.insert(seen.end(), good_names.begin(), good_names.end());
            EXPECT_EQ(state.read_failures(), 0u);
        }
        EXPECT_EQ(seen, c.statuses);
        EXPECT_EQ(stopped, c.stopped);
    }
}

TEST(ReaderLoopState, ZeroReadingsEndTheLoopOnlyAfterValidData)
{
    // 20/20 was never a valid reading: zeros go on being published.
    ReaderLoopState cold("Modbus");
    // This first reading is 20/20; because it is not valid data, the five zero polls that follow
    // must never stop the loop.
    cold.on_read(0, reading(20, 20));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(cold.on_read(i + 1.0, reading(0, 0)).stop);

    // 180/150, then the third poll of zeros ends the loop without a sample.
    ReaderLoopState hot("Modbus");
    hot.on_read(0, reading(180, 150));
    // After valid data the first zero poll is still published as a sample; the third one stops the
    // loop and publishes only the error.
    EXPECT_EQ(names(hot.on_read(1, reading(0, 0))), std::vector<std::string>{"data"});
    EXPECT_FALSE(hot.on_read(2, reading(0, 0)).stop);
    const auto lost = hot.on_read(3, reading(0, 0));
    EXPECT_TRUE(lost.stop);
    EXPECT_EQ(names(lost),
              std::vector<std::string>{"error:Modbus data lost: BT/ET dropped to 0 after valid readings"});

    // BT 60 between zeros resets the count; 40/40 neither resets nor raises it.
    ReaderLoopState mixed("S7");
    mixed.on_read(0, reading(180, 150));
    mixed.on_read(1, reading(0, 0));
    mixed.on_read(2, reading(0, 0));
    // Two zero polls after valid data leave two faults; 40/40 keeps the count at 2, while BT 60
    // with ET still 0 clears it.
    EXPECT_EQ(mixed.data_faults(), 2u);
    mixed.on_read(3, reading(40, 40));
    EXPECT_EQ(mixed.data_faults(), 2u);
    mixed.on_read(4, reading(60, 0));
    EXPECT_EQ(mixed.data_faults(), 0u);
}

TEST(ReaderLoopState, GarbageExtraChannelsWithZeroTemperaturesEndTheLoop)
{
    ReaderLoopState state("Modbus");
    // Zero temperatures with a "power" of 25000 form the garbage pattern; three such polls in a
    // row end the loop with a "disconnected" status.
    auto garbage = [] { return std::vector<DbBlock>{block_with({{"bt", 0}, {"et", 0}, {"power", 25000}})}; };
    EXPECT_FALSE(state.on_read(0, garbage()).stop);
    EXPECT_FALSE(state.on_read(1, garbage()).stop);
    const auto third = state.on_read(2, garbage());
    EXPECT_TRUE(third.stop);
    EXPECT_EQ(names(third), std::vector<std::string>{"disconnected:Modbus garbage data detected — triggering reconnect"});

    // After valid data one zero poll with garbage counts twice.
    ReaderLoopState hot("S7");
    hot.on_read(0, reading(180, 150));
    hot.on_read(1, garbage());
    // Because valid data came first, one garbage poll raises the count by 2, so the second garbage
    // poll already stops the loop.
    EXPECT_EQ(hot.data_faults(), 2u);
    EXPECT_TRUE(hot.on_read(2, garbage()).stop);
}

TEST(ReaderLoopState, SpikeHoldAndRatesOfRise)
{
    ReaderLoopState state("S7");
    // Returns the last event's payload, which is the sample.
    auto sample = [&](double t, double bt, double et) {
        auto outcome = state.on_read(t, reading(bt, et));
        return outcome.events.back().payload;
    };
    const Json first = sample(0.2, 200, 150);
    EXPECT_EQ(first["ror"], 0.0);  // nothing to compare with
    EXPECT_EQ(first["airRor"], 0.0);

    const Json jump = sample(1.2, 300, 160);  // BT +50 %: held; ET +6.7 %: taken
    EXPECT_EQ(jump["bt"], 200.0);
    EXPECT_EQ(jump["et"], 160.0);
    EXPECT_DOUBLE_EQ(jump["ror"].get<double>(), 0.0);
    EXPECT_DOUBLE_EQ(jump["airRor"].get<double>(), 100.0);  // 10 °C in 1 s is 600 per minute, limited

    EXPECT_EQ(sample(2.2, 300, 160)["bt"], 200.0);  // still held
    // 250 is 25 % above the held 200, so it is taken; its rate of 100 matches the limit already
    // seen for airRor.
    const Json back = sample(3.2, 250, 160);        // within 30 % of 200 again
    EXPECT_EQ(back["bt"], 250.0);
    EXPECT_DOUBLE_EQ(back["ror"].get<double>(), 100.0);

    const Json close = sample(3.6, 251, 160);  // 0.4 s later: too close for a rate
    EXPECT_EQ(close["ror"], 0.0);
    // The rate is measured from the 3.6 s sample even though that sample gave none: BT rises 1.5
    // over 3 s, which is 30 per minute, and ET falls 0.5 over 3 s, which is -10 per minute.
    const Json slow = sample(6.6, 252.5, 159.5);  // 3 s after 3.6
    EXPECT_NEAR(slow["ror"].get<double>(), 1.5 / 3.0 * 60.0, 1e-9);
    EXPECT_NEAR(slow["airRor"].get<double>(), -10.0, 1e-9);
}

TEST(ReaderLoopState, SampleFieldsAndShape)
{
    ReaderLoopState state("S7");
    // The block numbers are 2 and 3; keys are looked up across both blocks, not per block.
    std::vector<DbBlock> blocks{block_with({{"bt", 101}, {"power", 40}, {"damper", 12}}, 2),
                                block_with({{"bean", 190}, {"et", 150}, {"air", 160}, {"drum", 55}}, 3)};
    const Json sample = state.on_read(1, blocks).events.back().payload;
    EXPECT_EQ(sample["bt"], 190.0);  // "bean" in any block beats "bt"
    // ET is 160, taken from "air" rather than from "et"; "drum" feeds drumSpeed and "damper" feeds
    // pressure, and no key here fills airflow.
    EXPECT_EQ(sample["et"], 160.0);
    EXPECT_EQ(sample["power"], 40.0);
    EXPECT_EQ(sample["drumSpeed"], 55.0);
    EXPECT_EQ(sample["pressure"], 12.0);
    EXPECT_TRUE(sample["airflow"].is_null());
    EXPECT_EQ(sample["dbBlocks"].size(), 2u);

    // Modbus without a map: zeros, optional readings null, no "dbBlocks" at all.
    ReaderLoopState bare("Modbus");
    const Json empty = bare.on_read(1, std::nullopt).events.back().payload;
    // Compares the dump itself, so the member order, the double timestamp and the null optional
    // readings are all fixed.
    EXPECT_EQ(empty.dump(), R"({"sessionId":"live","timestamp":1.0,"bt":0.0,"et":0.0,"ror":0.0,"airRor":0.0,)"
                            R"("power":null,"airflow":null,"drumSpeed":null,"pressure":null})");
    // S7 without a map: an empty block list.
    ReaderLoopState s7("S7");
    EXPECT_EQ(s7.on_read(1, std::vector<DbBlock>{}).events.back().payload["dbBlocks"], Json::array());
}

}  // namespace
}  // namespace quelvane
