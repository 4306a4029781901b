// The acquisition read steps and the loop, against the simulated roaster on loopback.
#include "lib/log.h"
#include "serial/acquisition.h"
#include "serial/acquisition_reads.h"
#include "serial/modbus_session.h"
#include "serial/s7_session.h"
#include "serial/tcp_socket.h"

#include "link_test_support.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using test::ManualClock;
using test::RecordingPublisher;

// A sensor without a DB number is read from the map's own block, as the DB9 case below shows.
SensorMapping sensor(std::uint16_t address, std::string type, std::optional<std::uint16_t> db = std::nullopt)
{
    SensorMapping s;
    s.enabled = true;
    s.address = address;
    s.data_type = std::move(type);
    s.db_number = db;
    return s;
}

// Any connect failure throws, so the helper can be used inline in expressions; the result of
// setting the read timeout is ignored.
std::unique_ptr<TcpSocket> open_stream(std::uint16_t port)
{
    auto endpoints = TcpSocket::resolve("127.0.0.1", port);
    auto socket = TcpSocket::connect(endpoints->front(), std::chrono::seconds(3));
    if (!socket.ok())
        throw std::runtime_error(socket.error().message());
    (void)socket->set_read_timeout(std::chrono::seconds(2));
    return std::make_unique<TcpSocket>(std::move(socket).value());
}

S7Session open_s7(std::uint16_t port)
{
    auto session = S7Session::connect(open_stream(port));
    if (!session.ok())
        throw std::runtime_error(session.error().message());
    return std::move(session).value();
}

TEST(S7ReadStep, BlockSetSizesAndFallbacks)
{
    S7RegisterMap map;  // block 2, read size 80
    map.sensors["bt"] = sensor(0, "f32");
    map.sensors["late"] = sensor(100, "f32", 1);  // DB1 holds 60 bytes: 104, then 80 fail, 40 answers
    map.sensors["off"] = sensor(0, "i16", 7);
    map.sensors["off"].enabled = false;           // disabled sensors add no block
    map.sensors["set"] = sensor(0, "i16", 3);

    // The plan is ordered by ascending DB number, and DB1's requested size covers the f32 at
    // offset 100, ending at byte 104.
    const auto plan = plan_s7_blocks(map);
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ((std::vector<std::uint32_t>{plan[0].db_number, plan[1].db_number, plan[2].db_number}),
              (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ((std::vector<std::uint32_t>{plan[0].size, plan[1].size, plan[2].size}),
              (std::vector<std::uint32_t>{104, 80, 40}));

    auto simulator = test::start_simulator();
    // DB3 offset 0 receives the bytes 00 2A, the i16 value 42 that "set" must read back.
    simulator->memory().s7_write(0x84, 3, 0, std::vector<std::uint8_t>{0x00, 0x2A});
    auto session = open_s7(simulator->s7_port());
    auto blocks = read_db_blocks(session, map);
    ASSERT_TRUE(blocks.ok()) << blocks.error().display();
    ASSERT_EQ(blocks->size(), 3u);
    // The plan asked 104 bytes of DB1, but the read settled on 40.
    EXPECT_EQ((*blocks)[0].byte_count, 40u);
    EXPECT_EQ((*blocks)[0].get("late"), 0.0);  // beyond what DB1 gave
    EXPECT_EQ((*blocks)[1].byte_count, 80u);
    EXPECT_NEAR(*(*blocks)[1].get("bt"), simulator->readings().bt, 1e-3);
    EXPECT_EQ((*blocks)[2].get("set"), 42.0);
    EXPECT_EQ((*blocks)[2].raw_hex.substr(0, 11), "00 2A 00 28");  // burner 42, airflow 40

    // A block that never answers is published empty; when none answers the step fails.
    map.sensors["ghost"] = sensor(0, "i16", 9);
    blocks = read_db_blocks(session, map);
    ASSERT_TRUE(blocks.ok());
    // The silent DB9 sorts last, and its block is kept with no bytes and no parsed values.
    EXPECT_EQ(blocks->back().db_number, 9u);
    EXPECT_EQ(blocks->back().byte_count, 0u);
    EXPECT_TRUE(blocks->back().parsed.empty());

    S7RegisterMap missing;
    missing.db_number = 9;
    missing.sensors["x"] = sensor(0, "i16");
    missing.sensors["y"] = sensor(0, "i16", 11);
    const auto none = read_db_blocks(session, missing);
    ASSERT_FALSE(none.ok());
    // The error counts the failed reads: DB9 from the map's default and DB11.
    EXPECT_EQ(none.error().display(), "Serial error: All 2 DB reads failed — connection lost");
}

TEST(ModbusReadStep, GroupsReadInRequestsOfAtMost125)
{
    auto simulator = test::start_simulator();
    simulator->memory().write_register(200, 1234);
    simulator->memory().write_register(10, 0x4148);  // 12.5 as f32, high word first
    simulator->memory().write_register(11, 0x0000);

    ModbusRegisterMap map;
    map.function_code = 3;
    map.sensors["first"] = sensor(0, "u16");
    map.sensors["far"] = sensor(200, "u16");
    map.sensors["float"] = sensor(10, "f32");
    map.sensors["bt"] = sensor(0, "i16");
    // Function code 4 and scale 10 apply only to bt; the raw register is divided by the scale, as
    // the check on registers[0] below shows.
    map.sensors["bt"].function_code = 4;  // a group of its own, read with function 4
    map.sensors["bt"].scale = 10;

    const auto groups = plan_modbus_groups(map);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].function_code, 3);
    // The holding group spans registers 0 to 200 inclusive, and end is exclusive, so its width is
    // 201.
    EXPECT_EQ(groups[0].end - groups[0].start, 201u);

    ModbusSession session(open_stream(simulator->modbus_port()), 1);
    const auto before = simulator->modbus()->requests();
    auto range = read_modbus_grouped(session, map);
    ASSERT_TRUE(range.ok()) << range.error().display();
    // The 201 holding registers exceed one request's limit of 125, so they split into 125 + 76,
    // and the input group adds one request.
    EXPECT_EQ(simulator->modbus()->requests() - before, 3u);  // 125 + 76 holding, 1 input
    EXPECT_EQ(range->start, 0);
    ASSERT_EQ(range->registers.size(), 201u);
    EXPECT_EQ(range->registers[200], 1234);

    const DbBlock block = modbus_block(map, *range);
    // Two bytes per merged register: 201 × 2 = 402.
    EXPECT_EQ(block.byte_count, 402u);
    EXPECT_EQ(block.get("far"), 1234.0);
    // Registers 10 and 11 combine high word first into the f32 12.5.
    EXPECT_EQ(block.get("float"), 12.5);
    // Holding and input register 0 are different registers: each sensor is read from its own
    // group, although the merged range keeps the later group's value at address 0.
    EXPECT_EQ(block.get("first"), 70.0);  // holding 0: the burner setpoint
    EXPECT_NEAR(*block.get("bt"), simulator->readings().bt, 0.06);
    // The merged range at address 0 holds the input group's raw value, read as signed and scaled
    // by 10.
    EXPECT_NEAR(static_cast<std::int16_t>(range->registers[0]) / 10.0, simulator->readings().bt, 0.06);

    // An exception fails the step with the client's text.
    map.sensors["beyond"] = sensor(2000, "u16");
    const auto failed = read_modbus_grouped(session, map);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().message().find("Illegal Data Address"), std::string::npos);
}

TEST(ReaderLoop, PollsStartOnAFixedGridWhateverTheReadTakes)
{
    struct Case
    {
        std::uint64_t interval_ms;
        std::vector<double> timestamps;
    };
    // Reads take 50 ms. Intervals that are not whole 100 ms steps are honoured; a read that
    // overruns its interval is followed at once.
    const std::vector<Case> cases{Case{250, {0.0, 0.25, 0.5}}, Case{50, {0.0, 0.05, 0.1}},
                                  Case{130, {0.0, 0.13, 0.26}}, Case{0, {0.0, 0.05, 0.1}},
                                  Case{30, {0.0, 0.05, 0.1}}, Case{1000, {0.0, 1.0, 2.0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval_ms);
        RecordingPublisher events;
        ManualClock clock;
        std::atomic<bool> stop{false};
        int polls = 0;
        // The read advances only the manual clock, so the loop's pacing is measured without real
        // waiting; the third poll sets stop.
        ReadStep read = [&]() -> Result<std::optional<std::vector<DbBlock>>> {
            clock.advance(std::chrono::milliseconds(50));  // the read itself takes 50 ms
            if (++polls == 3)
                stop = true;
            // An empty block list is returned as a present value, so each poll still publishes a
            // sample.
            return std::optional<std::vector<DbBlock>>(std::vector<DbBlock>{});
        };
        // The loop runs on the calling thread and returns once stop is set.
        run_reader_loop(events, stop, "S7", read, c.interval_ms, clock);
        std::vector<double> stamps;
        for (const auto &payload : events.payloads("roasting:data"))
            stamps.push_back(payload["timestamp"].get<double>());
        ASSERT_EQ(stamps.size(), c.timestamps.size());
        for (std::size_t i = 0; i < stamps.size(); ++i)
            EXPECT_NEAR(stamps[i], c.timestamps[i], 1e-9);
    }
}

TEST(ReaderLoop, S7LoopPublishesBlocksAndStopsPromptlyWhenReleased)
{
    auto simulator = test::start_simulator();
    S7RegisterMap map;
    map.sensors["bt"] = sensor(0, "f32");
    map.sensors["et"] = sensor(4, "f32");
    map.sensors["burner_set"] = sensor(0, "i16", 3);
    RecordingPublisher events;
    auto clock = std::make_shared<ManualClock>();
    {
        // The interval is one hour in milliseconds. Leaving this scope destroys the reader handle,
        // which is what stops the loop.
        auto reader = start_s7_reader(events, open_s7(simulator->s7_port()), RegisterMap{map}, 3'600'000, clock);
        ASSERT_TRUE(reader.ok());
        ASSERT_TRUE(events.wait_for_count("roasting:data", 1));
        // Released while pacing an hour's interval: the loop notices within one 100 ms step.
    }
    // The shared clock outlives the reader, and a total below an hour shows the loop did not wait
    // out its interval.
    EXPECT_LT(clock->elapsed(), std::chrono::hours(1));
    const auto samples = events.payloads("roasting:data");
    ASSERT_EQ(samples.size(), 1u);
    const Json &sample = samples[0];
    EXPECT_NEAR(sample["bt"].get<double>(), simulator->readings().bt, 1e-3);
    // bt and et fall in the map's default block, DB2, while burner_set forces DB3, giving two
    // blocks in DB order.
    ASSERT_EQ(sample["dbBlocks"].size(), 2u);
    EXPECT_EQ(sample["dbBlocks"][0]["dbNumber"], 2);
    EXPECT_EQ(sample["dbBlocks"][1]["dbNumber"], 3);
    EXPECT_EQ(sample["dbBlocks"][1]["parsed"]["burner_set"], 70.0);
    EXPECT_EQ(sample["airRor"], 0.0);
}

TEST(ReaderLoop, MapOfTheOtherProtocolCountsAsNone)
{
    auto simulator = test::start_simulator();
    RecordingPublisher events;
    auto clock = std::make_shared<ManualClock>();
    ModbusRegisterMap modbus_map;
    modbus_map.sensors["bt"] = sensor(0, "i16");
    {
        // A Modbus map handed to the S7 reader is treated as no map; the zero interval lets two
        // samples arrive quickly.
        auto reader = start_s7_reader(events, open_s7(simulator->s7_port()), RegisterMap{modbus_map}, 0, clock);
        ASSERT_TRUE(events.wait_for_count("roasting:data", 2));
    }
    for (const auto &sample : events.payloads("roasting:data")) {
        EXPECT_EQ(sample["dbBlocks"], Json::array());
        EXPECT_EQ(sample["bt"], 0.0);
    }
    const auto requests = simulator->s7()->requests();
    // The single S7 request is the session setup; no block is read without a map.
    EXPECT_EQ(requests, 1u);  // the setup only: without a map nothing is read
}

TEST(ReaderLoop, MissingMapIsReportedOncePerConnectionNotEveryPoll)
{
    std::vector<std::string> lines;
    std::mutex lines_mutex;
    // Reader threads log concurrently with this test, so the capture sink locks a mutex.
    const auto previous = Log::set_sink([&](LogLevel, std::string_view line) {
        std::lock_guard lock(lines_mutex);
        lines.emplace_back(line);
    });
    auto simulator = test::start_simulator();
    auto clock = std::make_shared<ManualClock>();
    for (int connection = 0; connection < 2; ++connection) {
        RecordingPublisher events;
        auto endpoints = TcpSocket::resolve("127.0.0.1", simulator->modbus_port());
        auto socket = TcpSocket::connect(endpoints->front(), std::chrono::seconds(3));
        ASSERT_TRUE(socket.ok());
        ModbusSession session(std::make_unique<TcpSocket>(std::move(socket).value()), 1);
        // Each iteration's reader is destroyed at the end of the loop body, before the next
        // connection starts.
        auto reader = start_modbus_reader(events, std::move(session), std::nullopt, 0, clock);
        ASSERT_TRUE(reader.ok());
        ASSERT_TRUE(events.wait_for_count("roasting:data", 5));
    }
    Log::set_sink(previous);
    const auto count = std::count(lines.begin(), lines.end(),
                                  "[Modbus reader] No register map configured. Cannot parse sensor data.");
    // Five polls per connection produce only one message each, two in all.
    EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace quelvane
