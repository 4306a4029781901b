#include "scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace quelvane::test {

namespace {

// Thrown inside a script to end it; recorded by the peer's thread.
struct ScriptFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

}  // namespace

// Loops because recv may return fewer bytes than asked when the client's data comes in pieces; 0
// (closed), an error or the 5 s receive time-out ends the script, reporting how many bytes had
// arrived.
Bytes PeerConnection::read(std::size_t count)
{
    Bytes bytes(count);
    std::size_t received = 0;
    while (received < count) {
        const ssize_t n = ::recv(m_fd, bytes.data() + received, count - received, 0);
        if (n <= 0)
            throw ScriptFailure("peer read " + std::to_string(received) + " of " + std::to_string(count) + " bytes");
        received += static_cast<std::size_t>(n);
    }
    return bytes;
}

void PeerConnection::send(const Bytes &bytes)
{
    // MSG_NOSIGNAL keeps a send to a closed client from raising SIGPIPE; a partial send also
    // counts as failure.
    if (::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size()))
        throw ScriptFailure(std::string("peer send failed: ") + std::strerror(errno));
}

void PeerConnection::expect_closed()
{
    std::uint8_t byte = 0;
    // recv returns 0 only on an orderly close; more than 0 means extra data, less means an error
    // or the 5 s time-out.
    const ssize_t n = ::recv(m_fd, &byte, 1, 0);
    if (n != 0)
        throw ScriptFailure(n > 0 ? "the client sent more" : "the client did not close the connection");
}

void PeerConnection::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Reset to -1 so a second close does nothing.
    m_fd = -1;
}

ScriptedPeer::ScriptedPeer(Script script, int connections) : m_script(std::move(script)), m_connections(connections)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The zeroed port lets the kernel pick a free one, which getsockname then reads back into
    // `address`.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 4) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        throw std::runtime_error(std::string("scripted peer cannot listen: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // The thread starts only after m_port and m_listener are set, since run() uses the listener.
    m_thread = std::thread([this] { run(); });
}

ScriptedPeer::~ScriptedPeer()
{
    (void)finish();
}

void ScriptedPeer::run()
{
    for (int i = 0; i < m_connections; ++i) {
        // Blocks until a client connects or finish() shuts the listener down, which makes accept4
        // fail.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;  // the listener was shut down
        // A 5 s receive limit makes a script waiting on a silent client fail instead of hanging.
        const timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        PeerConnection connection(fd);
        try {
            m_script(connection);
        } catch (const std::exception &error) {
            const std::lock_guard lock(m_mutex);
            m_failures += error.what();
            m_failures += "\n";
        }
        // Closing after the script lets the client see end of stream, which hang-up tests rely on.
        connection.close();
    }
}

std::string ScriptedPeer::finish()
{
    // After the first join the thread is no longer joinable and m_listener is -1, so the
    // destructor's second call only reads the failures.
    if (m_thread.joinable()) {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
    }
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    const std::lock_guard lock(m_mutex);
    return m_failures;
}

// Client side with a 3 s connect limit; failures throw so a test stops instead of using a dead
// socket.
TcpSocket ScriptedPeer::connect(std::chrono::milliseconds read_timeout) const
{
    auto endpoints = TcpSocket::resolve("127.0.0.1", m_port);
    if (!endpoints.ok() || endpoints->empty())
        throw std::runtime_error("cannot resolve 127.0.0.1");
    auto socket = TcpSocket::connect(endpoints->front(), std::chrono::seconds(3));
    if (!socket.ok())
        throw std::runtime_error("cannot connect to the scripted peer: " + socket.error().message());
    (void)socket->set_read_timeout(read_timeout);
    (void)socket->set_write_timeout(std::chrono::seconds(2));
    return std::move(socket).value();
}

}  // namespace quelvane::test
