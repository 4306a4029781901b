// Tearing the back end down while commands are still running.
#include "backend/backend.h"

#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quelvane {
namespace {

Json request(Json fields)
{
    return {{"request", std::move(fields)}};
}

/// The answer to a Modbus read of one register, holding 7.
test::Bytes one_register_reply(const test::Bytes &request)
{
    return {request[0], request[1], 0, 0, 0, 5, request[6], request[7], 2, 0x00, 0x07};
}

TEST(Backend, DestroyedWithCallsInFlightEndsEveryCallBeforeFreeingItsState)
{
    // A controller that takes a moment over its answer, so the probe still runs when the back end
    // goes, with more calls queued behind it on the only worker.
    test::Signal probe_asked;
    test::ScriptedPeer slow([&](test::PeerConnection &connection) {
        const auto check = connection.read(12);
        probe_asked.raise();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection.send(one_register_reply(check));
    });
    // A controller that never answers a connect's check until the test is over.
    test::Signal connect_asked;
    test::Signal over;
    test::ScriptedPeer silent([&](test::PeerConnection &connection) {
        (void)connection.read(12);
        connect_asked.raise();
        over.wait();
    });

    auto backend = std::make_unique<Backend>(BackendOptions{.worker_threads = 2, .blocking_threads = 1});
    const CommandRegistry &commands = backend->commands();
    auto connect = commands.call("serial_connect", request({{"portName", ""}, {"baudRate", 0}, {"protocol", "modbus"},
                                                            {"ipAddress", "127.0.0.1"}, {"port", silent.port()}}));
    ASSERT_TRUE(connect_asked.wait());
    auto probe = commands.call("serial_probe", request({{"ip", "127.0.0.1"}, {"protocol", "modbus"}, {"port", slow.port()}}));
    ASSERT_TRUE(probe_asked.wait());
    auto queued = commands.call("serial_list_ports", Json::object());
    auto write = commands.call("serial_write_register", request({{"address", 1}, {"value", 2}}));

    backend.reset();

    // Every call ended with its own outcome; the connect was cancelled, not waited out.
    EXPECT_EQ(connect.get().error().text, "Serial error: Connect cancelled: disconnected while connecting");
    EXPECT_EQ(probe.get().value()["status"], "ready");
    EXPECT_EQ(queued.get().value(), Json::array());
    EXPECT_EQ(write.get().error().text, "Serial error: Not connected — cannot write to PLC");
    over.raise();
    EXPECT_EQ(slow.finish(), "");
    (void)silent.finish();
}

}  // namespace
}  // namespace quelvane
