#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>

namespace quelvane::sim {

/// What the simulated controller does with the next requests it receives.
enum class Fault : std::uint8_t {
    None,     ///< answer normally
    Silent,   ///< read requests, never answer (the client's reads time out)
    Garbage,  ///< answer every request with random bytes
    Close,    ///< close the connection when a request arrives
};

/// Parses "none", "silent", "garbage", "close"; false for anything else.
bool parse_fault(const std::string &text, Fault &fault);

/// A fault switch shared by the servers: `after` requests pass normally, then `count` requests get
/// the fault (0: every later request), then requests are answered normally again.
class FaultSwitch
{
public:
    void set(Fault fault, std::uint64_t after = 0, std::uint64_t count = 0);
    /// Called once per request: the fault that applies to it.
    Fault next();

private:
    std::mutex m_mutex;
    Fault m_fault = Fault::None;
    std::uint64_t m_pass = 0;
    std::uint64_t m_remaining = 0;
    bool m_limited = false;
};

/// A blocking TCP listener with one thread per client connection. The server owns every thread it
/// starts and joins them all in `stop()`.
class TcpServer
{
public:
    virtual ~TcpServer();

    TcpServer(const TcpServer &) = delete;
    TcpServer &operator=(const TcpServer &) = delete;

    /// Binds `address`:`port` (port 0 picks a free one) and starts accepting. Returns an error text
    /// or an empty string.
    std::string start(const std::string &address, std::uint16_t port);
    /// Closes the listener and every connection, then joins all threads. Safe to call twice.
    void stop();
    std::uint16_t port() const { return m_port; }
    /// Connections accepted so far.
    std::uint64_t connections() const { return m_accepted.load(); }

protected:
    TcpServer() = default;
    /// Serves one connection until the peer leaves or the server stops; the fd is closed afterwards.
    virtual void serve(int fd) = 0;
    bool stopping() const { return m_stopping.load(); }

    enum class FaultOutcome { Answer, Skip, Drop };
    /// Applies `fault` to the request just read: answer it, skip it (silence, or random junk of
    /// `junk_min` to `junk_min + junk_spread - 1` bytes already sent instead), or drop the connection.
    static FaultOutcome apply_fault(int fd, Fault fault, std::mt19937 &random, std::size_t junk_min,
                                    std::size_t junk_spread);

    /// Reads exactly `out.size()` bytes; false on end of stream or error.
    static bool read_exact(int fd, std::span<std::uint8_t> out);
    static bool write_all(int fd, std::span<const std::uint8_t> bytes);

private:
    struct Connection
    {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void accept_loop();
    void reap_finished();

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::uint64_t> m_accepted{0};
    std::thread m_accept_thread;
    std::mutex m_mutex;
    std::list<Connection> m_connections;
};

}  // namespace quelvane::sim
