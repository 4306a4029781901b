// Reads per second and latency of our Modbus and S7 clients against the peers' own clients, each
// against the same kind of loopback server in its own process: libmodbus's server for 125 holding
// registers, the snap7 server for an 80-byte data block read.
#include "serial/modbus_session.h"
#include "serial/s7_session.h"
#include "serial/tcp_socket.h"

#include "peer_process.h"

#include <benchmark/benchmark.h>
#include <modbus.h>

#ifdef QV_WITH_SNAP7_CLIENT
// The part of snap7's C client interface used here (its own headers clash with std::byte).
extern "C" {
using S7Object = std::uintptr_t;
// These declarations are written by hand with C linkage, and the linker does not check them. They
// must match the linked snap7 library's signatures, with the client handle as an integer wide
// enough for a pointer.
S7Object Cli_Create();
void Cli_Destroy(S7Object &client);
int Cli_ConnectTo(S7Object client, const char *address, int rack, int slot);
int Cli_Disconnect(S7Object client);
int Cli_SetParam(S7Object client, int parameter, void *value);
int Cli_DBRead(S7Object client, int db_number, int start, int size, void *data);
}
#endif

#include <memory>
#include <stdexcept>

namespace quelvane {
namespace {

std::uint16_t libmodbus_port()
{
    // The function-local static starts the libmodbus server once, on first use, and every Modbus
    // benchmark in the process shares it. A port of 0 is treated as a failed start and turns into
    // an exception carrying the server's error text.
    static test::PeerProcess server(test::libmodbus_server_command());
    if (server.port() == 0)
        throw std::runtime_error(server.error());
    return server.port();
}

std::uint16_t snap7_port()
{
    // Data block 2 holds 80 bytes, all set to the same value, and both S7 benchmarks read the
    // whole of it.
    static test::PeerProcess server(test::snap7_server_command({{2, std::vector<std::uint8_t>(80, 0x5A)}}));
    if (server.port() == 0)
        throw std::runtime_error(server.error());
    return server.port();
}

TcpSocket connect_loopback(std::uint16_t port)
{
    auto endpoints = TcpSocket::resolve("127.0.0.1", port);
    // There is a 3 s limit on connecting and 2 s limits on reads and writes, which bound how long
    // a silent server can hold one call.
    auto socket = TcpSocket::connect(endpoints->front(), std::chrono::seconds(3));
    if (!socket.ok())
        throw std::runtime_error(socket.error().message());
    (void)socket->set_read_timeout(std::chrono::seconds(2));
    (void)socket->set_write_timeout(std::chrono::seconds(2));
    return std::move(socket).value();
}

void modbus_read_125_ours(benchmark::State &state)
{
    // Unit id 1. Function code 3 reads holding registers, and 125 registers starting at address 0
    // is the most one such Modbus request may ask for.
    ModbusSession session(std::make_unique<TcpSocket>(connect_loopback(libmodbus_port())), 1);
    for (auto _ : state) {
        auto values = session.read_registers(3, 0, 125);
        // A failed read records its message and ends the loop; later iterations are not attempted.
        if (!values.ok()) {
            state.SkipWithError(values.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(values.value().data());
    }
    // Items processed equals iterations, so the reported rate is reads per second and compares
    // directly with the libmodbus client.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(modbus_read_125_ours)->Name("modbus_read_125/quelvane")->UseRealTime();

void modbus_read_125_libmodbus(benchmark::State &state)
{
    modbus_t *context = modbus_new_tcp("127.0.0.1", libmodbus_port());
    // modbus_connect returns 0 on success. A null context or a failed connect skips the benchmark
    // before any read.
    if (context == nullptr || modbus_connect(context) != 0) {
        state.SkipWithError("libmodbus client cannot connect");
        return;
    }
    std::uint16_t values[125];
    for (auto _ : state) {
        // libmodbus returns the number of registers read, or -1 on error. Anything short of 125
        // counts as a failure, reported through errno.
        if (modbus_read_registers(context, 0, 125, values) != 125) {
            state.SkipWithError(modbus_strerror(errno));
            break;
        }
        benchmark::DoNotOptimize(values);
    }
    // The connection is closed before the context is freed.
    modbus_close(context);
    modbus_free(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(modbus_read_125_libmodbus)->Name("modbus_read_125/libmodbus")->UseRealTime();

void s7_read_db_80_ours(benchmark::State &state)
{
    auto socket = connect_loopback(snap7_port());
    (void)socket.set_nodelay(true);  // as the roaster link's main connection does
    // The socket is moved into the session, which owns it from here on. The benchmark is skipped
    // if the S7 connection cannot be set up.
    auto session = S7Session::connect(std::make_unique<TcpSocket>(std::move(socket)));
    if (!session.ok()) {
        state.SkipWithError(session.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        // Block 2 from offset 0 for 80 bytes, the same read the snap7 client makes below.
        auto bytes = session->read_db(2, 0, 80);
        if (!bytes.ok()) {
            state.SkipWithError(bytes.error().message().c_str());
            break;
        }
        benchmark::DoNotOptimize(bytes.value().data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(s7_read_db_80_ours)->Name("s7_read_db_80/quelvane")->UseRealTime();

#ifdef QV_WITH_SNAP7_CLIENT
void s7_read_db_80_snap7(benchmark::State &state)
{
    S7Object client = Cli_Create();
    std::uint16_t port = snap7_port();
    // The server listens on the port the peer process reports, so that port must be set before
    // Cli_ConnectTo. Rack 0, slot 1 are passed with the address.
    Cli_SetParam(client, 2 /* remote port */, &port);
    if (Cli_ConnectTo(client, "127.0.0.1", 0, 1) != 0) {
        state.SkipWithError("snap7 client cannot connect");
        Cli_Destroy(client);
        return;
    }
    std::uint8_t buffer[80];
    for (auto _ : state) {
        // snap7 returns 0 on success.
        if (Cli_DBRead(client, 2, 0, 80, buffer) != 0) {
            state.SkipWithError("snap7 DBRead failed");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
    // Disconnect comes before the handle is destroyed; Cli_Destroy takes the handle by reference.
    Cli_Disconnect(client);
    Cli_Destroy(client);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(s7_read_db_80_snap7)->Name("s7_read_db_80/snap7")->UseRealTime();
#endif

}  // namespace
}  // namespace quelvane

BENCHMARK_MAIN();
