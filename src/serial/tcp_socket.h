#pragma once

#include "serial/transport.h"

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

/// One resolved socket address.
struct Endpoint
{
    sockaddr_storage address{};
    socklen_t length = 0;

    /// "127.0.0.1:502" or "[::1]:502".
    std::string to_string() const;
};

/// The error category of name resolution failures; `message()` is the resolver's own text.
const std::error_category &resolver_category();

/// A blocking TCP connection: connect with a time-out, read and write time-outs, no-delay and
/// keep-alive. The connection is closed when the last handle on it is destroyed.
class TcpSocket final : public Transport
{
public:
    /// Resolves `host` (a name, an IPv4 address, or an IPv6 address with or without brackets) and
    /// `port`, in the resolver's order. An empty list is a valid answer.
    static Result<std::vector<Endpoint>, std::error_code> resolve(std::string_view host, std::uint16_t port);
    /// Connects to `endpoint`, giving up after `timeout`.
    static Result<TcpSocket, std::error_code> connect(const Endpoint &endpoint, std::chrono::milliseconds timeout);

    /// Takes ownership of a connected socket descriptor.
    explicit TcpSocket(int fd) : m_fd(fd) {}
    TcpSocket(TcpSocket &&other) noexcept;
    TcpSocket &operator=(TcpSocket &&other) noexcept;
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;
    ~TcpSocket() override;

    Result<void, std::error_code> write_all(std::span<const std::uint8_t> data) override;
    Result<std::size_t, std::error_code> read_some(std::span<std::uint8_t> buffer) override;
    void discard_pending() override;
    std::error_code set_read_timeout(std::chrono::milliseconds timeout) override;
    std::chrono::milliseconds read_timeout() const override;
    Result<std::unique_ptr<Transport>, std::error_code> try_clone() override;

    std::error_code set_write_timeout(std::chrono::milliseconds timeout);
    std::error_code set_nodelay(bool on);
    /// Turns TCP keep-alive on, probing after `idle` without traffic and then every `interval`.
    std::error_code set_keepalive(std::chrono::seconds idle, std::chrono::seconds interval);
    /// A second handle on the same connection, as a `TcpSocket`.
    Result<TcpSocket, std::error_code> clone_socket() const;
    /// Stops both directions at once, also for every other handle on the connection.
    void shutdown() override;

    int native_handle() const { return m_fd; }

private:
    void close();

    int m_fd = -1;
};

}  // namespace quelvane
