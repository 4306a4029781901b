/*
 * Runs a multi-threaded TCP listener for simulated controllers, together with a mutex-guarded
 * switch that injects faults into requests. start() binds, listens and launches one accept thread.
 * That thread polls the listener, gives each accepted socket its own thread running the derived
 * serve(), and reaps threads whose connection has finished. stop() shuts down the listener and
 * every connection, joins all threads and only then closes the descriptors. Serve code reads and
 * writes through the blocking helpers and asks FaultSwitch::next() for each request's fault before
 * passing it to apply_fault().
 */
#include "tcp_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace quelvane::sim {

// Leaves `fault` untouched and returns false for any text other than the four exact lowercase
// names.
bool parse_fault(const std::string &text, Fault &fault)
{
    if (text == "none")
        fault = Fault::None;
    else if (text == "silent")
        fault = Fault::Silent;
    else if (text == "garbage")
        fault = Fault::Garbage;
    else if (text == "close")
        fault = Fault::Close;
    else
        return false;
    return true;
}

void FaultSwitch::set(Fault fault, std::uint64_t after, std::uint64_t count)
{
    std::lock_guard lock(m_mutex);
    m_fault = fault;
    m_pass = after;
    m_remaining = count;
    m_limited = count > 0;
}

Fault FaultSwitch::next()
{
    std::lock_guard lock(m_mutex);
    if (m_fault == Fault::None)
        return Fault::None;
    // For example, set(Garbage, 2, 3) gives None for requests 1 and 2, Garbage for requests 3 to
    // 5, and None again from request 6 on.
    if (m_pass > 0) {
        --m_pass;
        return Fault::None;
    }
    const Fault fault = m_fault;
    // With count 0, m_limited is false, so the fault never expires until set() is called again.
    if (m_limited && --m_remaining == 0)
        m_fault = Fault::None;
    return fault;
}

TcpServer::~TcpServer()
{
    // Derived classes stop in their own destructors (serve() is theirs); this only guards leaks.
    stop();
}

std::string TcpServer::start(const std::string &address, std::uint16_t port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return std::string("socket: ") + std::strerror(errno);
    // SO_REUSEADDR lets a restarted simulator bind a port that still has connections in TIME_WAIT.
    const int on = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        ::close(m_listener);
        m_listener = -1;
        return "not an IPv4 address: " + address;
    }
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0
        || ::listen(m_listener, 16) != 0) {
        // The message is built before close(), because close() may overwrite errno.
        std::string error = std::string("bind ") + address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(m_listener);
        m_listener = -1;
        return error;
    }
    // After binding port 0, the kernel-chosen port is read back here, so port() reports the real
    // one.
    socklen_t length = sizeof addr;
    ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&addr), &length);
    m_port = ntohs(addr.sin_port);
    m_accept_thread = std::thread([this] { accept_loop(); });
    return {};
}

void TcpServer::stop()
{
    // Only the first caller does the teardown; later calls, including the one from the destructor,
    // return at once.
    if (m_stopping.exchange(true))
        return;
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR);
    if (m_accept_thread.joinable())
        m_accept_thread.join();
    // The listener is closed only after the accept thread is joined, so that thread never polls a
    // descriptor number that has been closed and possibly reused.
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    std::list<Connection> connections;
    {
        // Shutting the sockets down under the lock wakes serve threads blocked in recv or send.
        // The list is then moved out so the joins and closes run without holding m_mutex.
        std::lock_guard lock(m_mutex);
        for (auto &connection : m_connections)
            ::shutdown(connection.fd, SHUT_RDWR);
        connections.splice(connections.end(), m_connections);
    }
    for (auto &connection : connections) {
        if (connection.thread.joinable())
            connection.thread.join();
        ::close(connection.fd);
    }
}

void TcpServer::accept_loop()
{
    while (!m_stopping.load()) {
        pollfd waiting{m_listener, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 200);
        // A timeout, a poll error or a pending stop each lead to a reap of finished connections,
        // so done threads are joined within about 200 ms even when no client arrives.
        if (ready <= 0 || m_stopping.load()) {
            reap_finished();
            continue;
        }
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++m_accepted;
        std::lock_guard lock(m_mutex);
        // Checked again under the lock, so no connection thread starts once stop() has begun.
        if (m_stopping.load()) {
            ::close(fd);
            break;
        }
        auto &connection = m_connections.emplace_back();
        connection.fd = fd;
        // The captured reference stays valid because std::list never moves its elements, and the
        // element is only erased after this thread is joined.
        connection.thread = std::thread([this, &connection] {
            serve(connection.fd);
            // The fd is closed by the reaper or by stop(), after the thread is joined, so that a
            // shutdown() from stop() never hits a number the system has handed out again.
            ::shutdown(connection.fd, SHUT_RDWR);
            connection.done.store(true);
        });
    }
    reap_finished();
}

void TcpServer::reap_finished()
{
    std::list<Connection> finished;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (it->done.load())
                finished.splice(finished.end(), m_connections, it++);
            else
                ++it;
        }
    }
    for (auto &connection : finished) {
        connection.thread.join();
        ::close(connection.fd);
    }
}

bool TcpServer::read_exact(int fd, std::span<std::uint8_t> out)
{
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::recv(fd, out.data() + got, out.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 means the peer closed the stream before `out` was full; the bytes read so far are
        // then lost.
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool TcpServer::write_all(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE failure instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

TcpServer::FaultOutcome TcpServer::apply_fault(int fd, Fault fault, std::mt19937 &random, std::size_t junk_min,
                                               std::size_t junk_spread)
{
    switch (fault) {
    case Fault::None: return FaultOutcome::Answer;
    case Fault::Silent: return FaultOutcome::Skip;
    case Fault::Close: return FaultOutcome::Drop;
    case Fault::Garbage: {
        // Length is junk_min + random() % junk_spread; for example, min 4 and spread 10 give 4 to
        // 13 bytes.
        std::vector<std::uint8_t> junk(junk_min + random() % junk_spread);
        for (auto &byte : junk)
            byte = static_cast<std::uint8_t>(random());
        return write_all(fd, junk) ? FaultOutcome::Skip : FaultOutcome::Drop;
    }
    }
    // Reached only for a value outside the four enumerators, which is then answered normally.
    return FaultOutcome::Answer;
}

}  // namespace quelvane::sim
