/*
 * Wraps POSIX sockets behind the Transport interface: `resolve` turns a host and port into
 * endpoints, and `connect` opens a non-blocking socket, waits with poll up to the time-out and
 * then switches it back to blocking. From then on reads and writes block, bounded only by
 * SO_RCVTIMEO and SO_SNDTIMEO. Failures come back as error codes, system ones taken from errno and
 * resolver ones in their own category. Clones duplicate the descriptor, so `shutdown` on any
 * handle stops the I/O of every handle, while `close` releases only its own descriptor.
 */
#include "serial/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quelvane {

namespace {

// Must be called right after the failing call, before anything else can overwrite errno.
std::error_code last_error()
{
    return {errno, std::system_category()};
}

// Lets getaddrinfo status codes travel as std::error_code, with gai_strerror supplying the message
// text.
class ResolverCategory final : public std::error_category
{
public:
    const char *name() const noexcept override { return "resolver"; }
    std::string message(int code) const override { return gai_strerror(code); }
};

// Splits milliseconds into seconds and microseconds: 1500 ms becomes 1 s and 500000 us.
timeval to_timeval(std::chrono::milliseconds timeout)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    return tv;
}

std::error_code set_option(int fd, int level, int name, const void *value, socklen_t size)
{
    if (::setsockopt(fd, level, name, value, size) != 0)
        return last_error();
    return {};
}

std::error_code set_int_option(int fd, int level, int name, int value)
{
    return set_option(fd, level, name, &value, sizeof value);
}

}  // namespace

const std::error_category &resolver_category()
{
    static const ResolverCategory category;
    return category;
}

std::string Endpoint::to_string() const
{
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
    }
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
}

Result<std::vector<Endpoint>, std::error_code> TcpSocket::resolve(std::string_view host, std::uint16_t port)
{
    std::string name(host);
    // Strips the brackets, so "[::1]" reaches getaddrinfo as "::1", which it would not accept
    // bracketed.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is always a decimal port, so AI_NUMERICSERV skips any service-name lookup.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(name.c_str(), service.c_str(), &hints, &found);
    // EAI_SYSTEM means the real cause is in errno, so it is reported as a system error rather than
    // a resolver code.
    if (status == EAI_SYSTEM)
        return last_error();
    if (status != 0)
        return std::error_code(status, resolver_category());
    std::vector<Endpoint> endpoints;
    for (const addrinfo *entry = found; entry != nullptr; entry = entry->ai_next) {
        Endpoint endpoint;
        // Copies only ai_addrlen bytes; sockaddr_storage is large enough for any address family.
        std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
        endpoint.length = entry->ai_addrlen;
        endpoints.push_back(endpoint);
    }
    ::freeaddrinfo(found);
    return endpoints;
}

Result<TcpSocket, std::error_code> TcpSocket::connect(const Endpoint &endpoint, std::chrono::milliseconds timeout)
{
    // Non-blocking only so the connect itself can be bounded by poll; SOCK_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return last_error();
    // Owning the descriptor from here on closes it on every early error return below.
    TcpSocket socket(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&endpoint.address), endpoint.length) != 0) {
        // Any error other than EINPROGRESS means the connect failed at once.
        if (errno != EINPROGRESS)
            return last_error();
        pollfd waiting{fd, POLLOUT, 0};
        int ready = 0;
        // A fixed deadline, so a poll restarted after EINTR waits only the time left; a negative
        // remainder is clamped to 0, which polls once without waiting.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ready = ::poll(&waiting, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        if (ready < 0)
            return last_error();
        if (ready == 0)
            return std::make_error_code(std::errc::timed_out);
        int status = 0;
        socklen_t size = sizeof status;
        // Poll reporting the socket writable only means the attempt finished; SO_ERROR tells
        // whether it succeeded.
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &status, &size) != 0)
            return last_error();
        if (status != 0)
            return std::error_code(status, std::system_category());
    }
    // Back to blocking mode, so later reads and writes wait, bounded by the socket time-outs.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return last_error();
    return socket;
}

TcpSocket::TcpSocket(TcpSocket &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

TcpSocket &TcpSocket::operator=(TcpSocket &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

TcpSocket::~TcpSocket()
{
    close();
}

void TcpSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Result<void, std::error_code> TcpSocket::write_all(std::span<const std::uint8_t> data)
{
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t sent = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            // SO_SNDTIMEO expiring shows as EAGAIN, so it is reported as a time-out.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return std::make_error_code(std::errc::timed_out);
            return last_error();
        }
        // A partial send advances the span, and the loop sends the rest.
        data = data.subspan(static_cast<std::size_t>(sent));
    }
    return {};
}

Result<std::size_t, std::error_code> TcpSocket::read_some(std::span<std::uint8_t> buffer)
{
    for (;;) {
        const ssize_t received = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        // A result of 0 is passed on as is: the peer closed the connection, and the caller has to
        // treat it so.
        if (received >= 0)
            return static_cast<std::size_t>(received);
        if (errno == EINTR)
            continue;
        // SO_RCVTIMEO expiring shows as EAGAIN; say what happened instead.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return std::make_error_code(std::errc::timed_out);
        return last_error();
    }
}

void TcpSocket::discard_pending()
{
    std::uint8_t sink[4096];
    for (;;) {
        // MSG_DONTWAIT drains only bytes that already arrived, never blocking whatever the
        // socket's mode.
        const ssize_t received = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        if (received > 0)
            continue;
        if (received < 0 && errno == EINTR)
            continue;
        return;  // nothing waiting, closed, or failed: the next request finds out which
    }
}

std::error_code TcpSocket::set_read_timeout(std::chrono::milliseconds timeout)
{
    const timeval tv = to_timeval(timeout);
    return set_option(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

std::chrono::milliseconds TcpSocket::read_timeout() const
{
    timeval tv{};
    socklen_t size = sizeof tv;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, &size) != 0)
        return {};
    // Rounds the microseconds up: 1500 us reads back as 2 ms, and a value set in whole
    // milliseconds reads back unchanged.
    return std::chrono::seconds(tv.tv_sec)
        + std::chrono::ceil<std::chrono::milliseconds>(std::chrono::microseconds(tv.tv_usec));
}

std::error_code TcpSocket::set_write_timeout(std::chrono::milliseconds timeout)
{
    const timeval tv = to_timeval(timeout);
    return set_option(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::error_code TcpSocket::set_nodelay(bool on)
{
    return set_int_option(m_fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

std::error_code TcpSocket::set_keepalive(std::chrono::seconds idle, std::chrono::seconds interval)
{
    if (auto error = set_int_option(m_fd, SOL_SOCKET, SO_KEEPALIVE, 1))
        return error;
    // TCP_KEEPIDLE and TCP_KEEPINTVL take whole seconds; the first option that fails ends the
    // chain and its error is returned.
    if (auto error = set_int_option(m_fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(idle.count())))
        return error;
    return set_int_option(m_fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(interval.count()));
}

Result<TcpSocket, std::error_code> TcpSocket::clone_socket() const
{
    // F_DUPFD_CLOEXEC gives a new descriptor on the same open socket, with close-on-exec set.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return last_error();
    return TcpSocket(fd);
}

Result<std::unique_ptr<Transport>, std::error_code> TcpSocket::try_clone()
{
    auto clone = clone_socket();
    if (!clone.ok())
        return clone.error();
    return std::unique_ptr<Transport>(std::make_unique<TcpSocket>(std::move(clone).value()));
}

void TcpSocket::shutdown()
{
    // shutdown acts on the connection rather than the descriptor, so it also wakes a read blocked
    // on another handle; the descriptor itself stays open until close.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

}  // namespace quelvane
