#pragma once

#include "serial/tcp_socket.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quelvane::test {

using Bytes = std::vector<std::uint8_t>;

/// The server side of one accepted connection, as a script sees it. A failed step is recorded
/// and ends the script.
class PeerConnection
{
public:
    explicit PeerConnection(int fd) : m_fd(fd) {}

    /// Reads exactly `count` bytes (5 s at most); fails the script otherwise.
    Bytes read(std::size_t count);
    /// Sends `bytes` in one segment.
    void send(const Bytes &bytes);
    /// Fails the script unless the client closes the connection without sending anything more.
    void expect_closed();
    /// Closes the connection.
    void close();

private:
    int m_fd;
};

/// A loopback server on 127.0.0.1 and a free port that runs `script` on the connections it accepts,
/// one after another, on its own thread, for peer behaviour no real peer shows on purpose.
class ScriptedPeer
{
public:
    using Script = std::function<void(PeerConnection &)>;

    /// Runs `script` once for each of `connections` accepted connections.
    explicit ScriptedPeer(Script script, int connections = 1);
    ~ScriptedPeer();

    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    std::uint16_t port() const { return m_port; }
    /// A client connection with the given read time-out.
    TcpSocket connect(std::chrono::milliseconds read_timeout = std::chrono::seconds(2)) const;
    /// What went wrong in the scripts, empty when nothing did; waits for them to end.
    std::string finish();

private:
    void run();

    Script m_script;
    int m_connections;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_failures;
};

/// A one-shot signal between a test and a script.
class Signal
{
public:
    void raise() { m_promise.set_value(); }
    /// Waits up to 5 s; false when the signal never came.
    bool wait() { return m_future.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
};

}  // namespace quelvane::test
