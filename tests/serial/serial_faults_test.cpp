// A failing controller under a running acquisition loop: killed, silent, or talking nonsense.
// Nothing may crash, the statuses must follow the documented sequence, and no value may be
// attributed to the wrong request.
#include "serial/register_map.h"
#include "serial/serial_manager.h"

#include "link_test_support.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

using test::RecordingPublisher;

std::vector<std::string> statuses(const RecordingPublisher &events)
{
    std::vector<std::string> out;
    for (const auto &payload : events.payloads("roasting:status"))
        out.push_back(payload["status"].get<std::string>() + ":" + payload["message"].get<std::string>());
    return out;
}

bool has_status(const std::vector<Event> &events, std::string_view status)
{
    return std::any_of(events.begin(), events.end(), [&](const Event &event) {
        return event.name == "roasting:status" && event.payload["status"] == status;
    });
}

class SerialFaults : public testing::Test
{
protected:
    void SetUp() override
    {
        simulator = test::start_simulator();
    }

    std::unique_ptr<sim::Simulator> simulator;
    RecordingPublisher events;
};

TEST_F(SerialFaults, ControllerKilledMidAcquisition)
{
    SerialManager manager(events);
    const auto map = parse_register_map(
        R"({"protocol": "modbus", "sensors": {"bt": {"enabled": true, "address": 0, "dataType": "i16", "scale": 10}}})");
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "modbus", map.value(), simulator->modbus_port(), 10).ok());
    ASSERT_TRUE(events.wait_for_count("roasting:data", 3));
    simulator->stop();
    ASSERT_TRUE(events.wait_for([](const auto &all) { return has_status(all, "disconnected"); }));
    const auto seen = statuses(events);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].starts_with("error:Modbus communication lost: Serial error: Modbus")) << seen[0];
    EXPECT_EQ(seen[1], "disconnected:Modbus reader stopped after sustained failures");
    // The loop ended on its own; the connection state stays until the next disconnect.
    EXPECT_TRUE(manager.connected());
    EXPECT_TRUE(manager.disconnect().ok());
}

TEST_F(SerialFaults, SilentControllerTimesOutThenRecovers)
{
    SerialManager manager(events);
    // One small block: a silent poll costs two 0.5 s attempts (size, then 40 bytes).
    const auto map = parse_register_map(
        R"({"protocol": "s7", "readSize": 40, "sensors": {"bt": {"enabled": true, "address": 0, "dataType": "f32", "scale": 1}}})");
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "s7", map.value(), simulator->s7_port(), 10).ok());
    ASSERT_TRUE(events.wait_for_count("roasting:data", 2));
    simulator->faults().set(sim::Fault::Silent, 0, 6);  // three polls of two attempts go unanswered
    ASSERT_TRUE(events.wait_for([](const auto &all) { return has_status(all, "connected"); }));
    const auto seen = statuses(events);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "error:S7 communication lost: Serial error: All 1 DB reads failed — connection lost");
    EXPECT_EQ(seen[1], "connected:S7 communication recovered");

    // After recovery the samples carry the controller's current values, not a late reply.
    const auto count = events.payloads("roasting:data").size();
    simulator->advance(5.0);
    ASSERT_TRUE(events.wait_for_count("roasting:data", count + 2));
    EXPECT_NEAR(events.payloads("roasting:data").back()["bt"].get<double>(), simulator->readings().bt, 1e-3);
    EXPECT_TRUE(manager.disconnect().ok());
}

TEST_F(SerialFaults, GarbageRepliesNeverBecomeValues)
{
    SerialManager manager(events);
    simulator->memory().write_register(100, 4242);
    const auto map = parse_register_map(R"({"protocol": "modbus", "functionCode": 3, "sensors": {
        "bt": {"enabled": true, "address": 0, "dataType": "i16", "scale": 10, "functionCode": 4},
        "et": {"enabled": true, "address": 1, "dataType": "i16", "scale": 10, "functionCode": 4},
        "marker": {"enabled": true, "address": 100, "dataType": "u16", "scale": 1}}})");
    ASSERT_TRUE(manager.connect_tcp("127.0.0.1", "modbus", map.value(), simulator->modbus_port(), 10).ok());
    ASSERT_TRUE(events.wait_for_count("roasting:data", 2));

    // Two polls' worth of rubbish, then good answers again.
    simulator->faults().set(sim::Fault::Garbage, 0, 4);
    const auto before = events.payloads("roasting:data").size();
    ASSERT_TRUE(events.wait_for_count("roasting:data", before + 5));
    for (const auto &sample : events.payloads("roasting:data")) {
        EXPECT_EQ(sample["dbBlocks"][0]["parsed"]["marker"], 4242.0);
        EXPECT_NEAR(sample["bt"].get<double>(), simulator->readings().bt, 0.06);
    }
    EXPECT_TRUE(statuses(events).empty() || statuses(events).front().starts_with("error:"));

    // Rubbish that never stops ends the loop after ten failed polls.
    simulator->faults().set(sim::Fault::Garbage);
    ASSERT_TRUE(events.wait_for([](const auto &all) { return has_status(all, "disconnected"); }));
    EXPECT_EQ(statuses(events).back(), "disconnected:Modbus reader stopped after sustained failures");
    EXPECT_TRUE(manager.disconnect().ok());
}

}  // namespace
}  // namespace quelvane
