// The simulator's protocol servers, checked with clients we did not write: libmodbus for Modbus TCP
// and snap7 (node-snap7) for S7.
#include "simulator.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include <nlohmann/json.hpp>

using namespace quelvane::sim;

namespace {

// Owns a libmodbus TCP context on loopback; connected records whether the connect call succeeded.
// The destructor closes and frees the context whether or not it connected.
struct ModbusClient
{
    explicit ModbusClient(std::uint16_t port) : ctx(modbus_new_tcp("127.0.0.1", port))
    {
        // A 300 ms response timeout (0 s plus 300000 µs) keeps the fault tests short.
        modbus_set_response_timeout(ctx, 0, 300'000);
        connected = modbus_connect(ctx) == 0;
    }
    ~ModbusClient()
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
    modbus_t *ctx;
    bool connected = false;
};

class SimServers : public ::testing::Test
{
protected:
    // Whatever options are passed in, both ports are forced to 0 and the clock is turned off. The
    // simulator then gets fixed controls and is advanced 120 s so the readings have moved.
    void start(SimulatorOptions options = {})
    {
        options.modbus_port = 0;
        options.s7_port = 0;
        options.run_clock = false;
        sim = std::make_unique<Simulator>(options);
        ASSERT_EQ(sim->start(), "");
        Controls controls{.burner = 70, .airflow = 40, .drum = 60, .machine_on = true};
        sim->memory().set_controls(controls);
        sim->advance(120.0);
    }

    std::unique_ptr<Simulator> sim;
};

}  // namespace

TEST_F(SimServers, ModbusReadsTheModelAndWritesReachEveryMirror)
{
    start();
    ModbusClient client(sim->modbus_port());
    ASSERT_TRUE(client.connected);

    // BT and ET are signed tenths of a degree, so raw 0xFF9C casts to -100 and reads as -10.0. The
    // 0.06 tolerance covers rounding to 0.1. Register 2 holds the burner setting of 70.
    std::uint16_t inputs[6] = {};
    ASSERT_EQ(modbus_read_input_registers(client.ctx, 0, 6, inputs), 6);
    const Readings now = sim->readings();
    EXPECT_NEAR(static_cast<std::int16_t>(inputs[0]) / 10.0, now.bt, 0.06);
    EXPECT_NEAR(static_cast<std::int16_t>(inputs[1]) / 10.0, now.et, 0.06);
    EXPECT_EQ(inputs[2], 70);

    // Holding register 0 and coil 1 must reach both the controls and the S7 mirror. 0x84 is the S7
    // data-block area: byte 1 of DB3 holds the burner and bit 1 of byte 8 holds cooling.
    ASSERT_EQ(modbus_write_register(client.ctx, 0, 55), 1);
    ASSERT_EQ(modbus_write_bit(client.ctx, 1, TRUE), 1);
    EXPECT_EQ(sim->memory().controls().burner, 55);
    EXPECT_TRUE(sim->memory().controls().cooling);
    std::vector<std::uint8_t> db3;
    ASSERT_EQ(sim->memory().s7_read(0x84, 3, 0, 10, db3), PlcMemory::S7Status::Ok);
    EXPECT_EQ(db3[1], 55);
    EXPECT_EQ(db3[8] & 0x02, 0x02);

    // A charge through its coil starts the roast on the next model step.
    ASSERT_EQ(modbus_write_bit(client.ctx, 3, TRUE), 1);
    sim->advance(1.0);
    EXPECT_EQ(sim->readings().phase, RoastPhase::Roasting);
}

TEST_F(SimServers, ModbusExceptions)
{
    SimulatorOptions options;
    // With input registers disabled, function 4 is an illegal function. Reading 10 holding
    // registers from 1020 runs past the register range and is an illegal address. A plain
    // 125-register read, the Modbus maximum for one read, still works.
    options.modbus.input_registers = false;
    start(options);
    ModbusClient client(sim->modbus_port());
    ASSERT_TRUE(client.connected);
    std::uint16_t values[125] = {};

    struct Case { int function; int address; int count; int error; };
    for (const Case &c : {Case{4, 0, 1, EMBXILFUN}, Case{3, 1020, 10, EMBXILADD}}) {
        SCOPED_TRACE(c.function);
        const int got = c.function == 4 ? modbus_read_input_registers(client.ctx, c.address, c.count, values)
                                        : modbus_read_registers(client.ctx, c.address, c.count, values);
        EXPECT_EQ(got, -1);
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_EQ(modbus_read_registers(client.ctx, 0, 125, values), 125);
}

TEST_F(SimServers, FaultsSilenceGarbleOrCloseAfterTheRequestsLetThrough)
{
    start();
    ModbusClient client(sim->modbus_port());
    ASSERT_TRUE(client.connected);
    std::uint16_t value = 0;

    // The count of 1 lets one request through before the silence starts. The next read then times
    // out after 300 ms with ETIMEDOUT.
    sim->faults().set(Fault::Silent, 1);
    EXPECT_EQ(modbus_read_registers(client.ctx, 0, 1, &value), 1);
    EXPECT_EQ(modbus_read_registers(client.ctx, 0, 1, &value), -1);
    EXPECT_EQ(errno, ETIMEDOUT);

    // With Garbage the reply cannot be parsed, so the read fails.
    sim->faults().set(Fault::Garbage);
    EXPECT_EQ(modbus_read_registers(client.ctx, 0, 1, &value), -1);

    // With Close a new connection is accepted but the request on it fails. The later reconnect is
    // needed because that connection was closed.
    sim->faults().set(Fault::Close);
    modbus_close(client.ctx);
    ASSERT_EQ(modbus_connect(client.ctx), 0);
    EXPECT_EQ(modbus_read_registers(client.ctx, 0, 1, &value), -1);

    sim->faults().set(Fault::None);
    modbus_close(client.ctx);
    ASSERT_EQ(modbus_connect(client.ctx), 0);
    EXPECT_EQ(modbus_read_registers(client.ctx, 0, 1, &value), 1);
}

TEST_F(SimServers, Snap7ClientConnectsReadsAndWrites)
{
    // The peer script runs under node with the module directory and the S7 port, and prints one
    // JSON line. It writes 55 to the burner, which must show in the controls.
    const std::filesystem::path modules = QUELVANE_PEERS_DIR "/node_modules";
    // scripts/install-deps.sh installs node-snap7: a missing peer is a failure, not a skip.
    ASSERT_TRUE(std::filesystem::exists(modules / "node-snap7")) << modules;
    start();
    const auto result = quelvane::test::run_process(
        {QUELVANE_NODE, QUELVANE_SIM_PEER_SCRIPT, modules.string(), std::to_string(sim->s7_port())});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    const auto line = nlohmann::json::parse(result.out);
    EXPECT_EQ(line["pdu"], 240);
    EXPECT_NEAR(line["bt"].get<double>(), sim->readings().bt, 0.01);
    EXPECT_NEAR(line["et"].get<double>(), sim->readings().et, 0.01);
    EXPECT_EQ(line["burner"], 55);
    EXPECT_TRUE(line["missingBlockFails"].get<bool>());
    EXPECT_EQ(sim->memory().controls().burner, 55);
}

TEST(SimOptions, HelpAndBadArguments)
{
    const auto help = quelvane::test::run_process({QUELVANE_SIM_PATH, "--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("--modbus PORT"), std::string::npos);

    // Each case must exit with status 2 and print usage on stderr: no arguments, port 70000 (above
    // 65535), and an unknown fault name.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {QUELVANE_SIM_PATH}, {QUELVANE_SIM_PATH, "--s7", "70000"}, {QUELVANE_SIM_PATH, "--fault", "loud", "--s7", "0"}}) {
        const auto bad = quelvane::test::run_process(args);
        EXPECT_EQ(bad.exit_status, 2) << args.back();
        EXPECT_NE(bad.err.find("Usage: quelvane-sim"), std::string::npos);
    }

    // Started as a process, it reports its ports and leaves on "quit".
    const auto run = quelvane::test::run_process({QUELVANE_SIM_PATH, "--modbus", "0", "--s7", "0"}, "status\nquit\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("Modbus TCP listening on 127.0.0.1:"), std::string::npos);
    EXPECT_NE(run.out.find("phase=preheat"), std::string::npos);
}

TEST(SimAutopilot, RoastsACompleteBatchAndStartsTheNext)
{
    SimulatorOptions options;
    options.autopilot = true;
    options.run_clock = false;
    Simulator sim(options);  // no servers: the model alone
    std::vector<RoastPhase> phases{sim.readings().phase};
    double crack_at = -1, dropped_at = -1;
    // The loop stops at four phases or after an hour of model time, whichever comes first.
    for (int second = 0; second < 3600 && phases.size() < 4; ++second) {
        sim.advance(1.0);
        const Readings r = sim.readings();
        if (r.phase != phases.back())
            phases.push_back(r.phase);
        if (r.first_crack && crack_at < 0)
            crack_at = r.roast_seconds;
        // Only the first second spent in Cooling is recorded, and it is taken as the drop time.
        if (r.phase == RoastPhase::Cooling && dropped_at < 0)
            dropped_at = r.roast_seconds;
    }
    EXPECT_EQ(phases, (std::vector<RoastPhase>{RoastPhase::Preheat, RoastPhase::Roasting, RoastPhase::Cooling,
                                               RoastPhase::Preheat}));
    ASSERT_GT(crack_at, 0);
    EXPECT_NEAR(dropped_at - crack_at, 90.0, 1.5);  // dropped 90 s into development
}
