// The simulator's write log: what reached the PLC, one JSON line per write.
#include "simulator.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "write_log.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace quelvane::sim;

TEST(SimWriteLog, RecordsEveryWriteReceivedInOrder)
{
    quelvane::test::TempDir dir;
    const auto path = (dir.path() / "writes.jsonl").string();
    WriteLog log;
    // open reports success with an empty string.
    ASSERT_EQ(log.open(path), "");
    SimulatorOptions options;
    // Port 0 lets the simulator choose a free port, which is read back later with modbus_port().
    options.modbus_port = 0;
    options.run_clock = false;
    Simulator sim(options);
    // Every write that reaches PlcMemory, from Modbus or S7, is passed to the log through this
    // observer. It is installed before start, so no write is missed.
    sim.memory().set_write_observer([&log](const WriteRecord &record) { log.append(record); });
    ASSERT_EQ(sim.start(), "");

    modbus_t *ctx = modbus_new_tcp("127.0.0.1", sim.modbus_port());
    ASSERT_EQ(modbus_connect(ctx), 0);
    EXPECT_EQ(modbus_write_register(ctx, 0, 61), 1);
    // -5 travels as its 16-bit two's complement form. The log must show it as -5, so holding
    // registers are logged as signed values.
    EXPECT_EQ(modbus_write_register(ctx, 1, static_cast<std::uint16_t>(-5)), 1);
    EXPECT_EQ(modbus_write_bit(ctx, 1, FALSE), 1);
    modbus_close(ctx);
    modbus_free(ctx);
    // S7 writes come in through the same memory the S7 server uses.
    const std::uint8_t word[] = {0x00, 0x3D};
    // DB 3, start byte 2, two bytes. The expected line logs this as DB3 address 2 with value 61
    // and the raw bytes listed in order.
    ASSERT_EQ(sim.memory().s7_write(0x84, 3, 2, word), PlcMemory::S7Status::Ok);
    // Bit address 8 * 8 + 3 = 67 means byte 8, bit 3. It is logged as address 8 with bit 3.
    ASSERT_EQ(sim.memory().s7_write_bit(0x84, 3, 8 * 8 + 3, true), PlcMemory::S7Status::Ok);
    sim.stop();

    std::ifstream file(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 5U);
    for (auto &line : lines) {
        // time is wall-clock seconds since the epoch. It is only checked to be that large, then
        // removed so the lines can be compared exactly.
        EXPECT_GT(line["time"].get<double>(), 1.7e9);
        line.erase("time");
    }
    EXPECT_EQ(lines[0], nlohmann::json::parse(R"({"protocol":"modbus","area":"holding","address":0,"value":61})"));
    EXPECT_EQ(lines[1]["value"], -5);
    EXPECT_EQ(lines[2], nlohmann::json::parse(R"({"protocol":"modbus","area":"coil","address":1,"value":0})"));
    EXPECT_EQ(lines[3], nlohmann::json::parse(R"({"protocol":"s7","area":"DB3","address":2,"value":61,"bytes":"00 3D"})"));
    EXPECT_EQ(lines[4], nlohmann::json::parse(R"({"protocol":"s7","area":"DB3","address":8,"bit":3,"value":1})"));
}

TEST(SimWriteLog, OptionNeedsAWritableFile)
{
    // --log-writes without a file name exits with status 2. A path inside a missing directory
    // exits with 1 and names the failure on stderr.
    const auto missing = quelvane::test::run_process({QUELVANE_SIM_PATH, "--modbus", "0", "--log-writes"});
    EXPECT_EQ(missing.exit_status, 2);
    const auto unwritable = quelvane::test::run_process(
        {QUELVANE_SIM_PATH, "--modbus", "0", "--log-writes", "/nonexistent-dir/writes.jsonl"}, "quit\n");
    EXPECT_EQ(unwritable.exit_status, 1);
    EXPECT_NE(unwritable.err.find("cannot open write log"), std::string::npos);
}
