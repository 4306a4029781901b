/*
 * Owns the roaster connection. This is a polling link, opened by connect_tcp and kept as
 * ConnectionState, plus cached S7 and Modbus sessions for device commands that are reopened when
 * needed. A generation counter under m_connection_mutex orders connects and disconnects. end_link
 * increments it and interrupts any handshake or command in flight, and later steps check their
 * generation before they publish anything. Device commands go through with_write_link, which
 * reuses the cached session, retries once on a fresh one, and drops sessions from an older
 * generation. The register scanner has its own handle and mutex.
 */
#include "serial/serial_manager.h"

#include "lib/log.h"
#include "serial/acquisition.h"
#include "serial/modbus_session.h"
#include "serial/tcp_socket.h"

#include <chrono>

namespace quelvane {

namespace {

// The port defaults follow the usual ports of ISO-on-TCP (102) and Modbus TCP (502).
constexpr std::uint16_t default_s7_port = 102;
constexpr std::uint16_t default_modbus_port = 502;
constexpr auto connect_timeout = std::chrono::seconds(3);
// The polling link and the probe use 2 s I/O time-outs, while device-command sessions use 3 s.
constexpr auto link_io_timeout = std::chrono::seconds(2);
constexpr auto command_io_timeout = std::chrono::seconds(3);
// Passed twice to set_keepalive, and applied only to the S7 polling link.
constexpr auto keepalive_time = std::chrono::seconds(30);

/// Clears the connect-in-progress flag however the attempt ends.
class ConnectingGuard
{
public:
    // Holds a reference to the flag, so the guard must not outlive the manager that owns
    // m_connecting.
    explicit ConnectingGuard(std::atomic<bool> &flag) : m_flag(flag) {}
    ~ConnectingGuard() { m_flag.store(false); }
    ConnectingGuard(const ConnectingGuard &) = delete;
    ConnectingGuard &operator=(const ConnectingGuard &) = delete;

private:
    std::atomic<bool> &m_flag;
};

bool is_blank(char c)
{
    // Covers the same six characters as the whitespace check in serial_commands.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/// Reads input register 0, then holding register 0: a controller that answers either speaks Modbus.
Result<void> verify_modbus(ModbusSession &session)
{
    // Function code 4 reads input registers and function code 3 reads holding registers, one
    // register each at address 0. If both fail, the holding-register error is the one returned.
    if (session.read_registers(4, 0, 1).ok())
        return {};
    auto holding = session.read_registers(3, 0, 1);
    if (!holding.ok())
        return std::move(holding).error();
    return {};
}

/// The S7 connection of a device command: 3 s time-outs, then the handshake.
Result<S7Session> open_s7_session(const std::string &host, std::uint16_t port,
                                  std::shared_ptr<StreamInterrupt> &interrupt)
{
    // Only the first resolved address is tried; the connect does not fall back to any later
    // address.
    const std::string address = host + ":" + std::to_string(port);
    auto endpoints = TcpSocket::resolve(host, port);
    if (!endpoints.ok())
        return AppError::serial("DNS resolve failed: " + endpoints.error().message());
    if (endpoints.value().empty())
        return AppError::serial("No address for " + address);
    auto socket = TcpSocket::connect(endpoints.value().front(), connect_timeout);
    if (!socket.ok())
        return AppError::serial("S7 write TCP connect failed: " + socket.error().message());
    auto stream = std::make_unique<TcpSocket>(std::move(socket).value());
    (void)stream->set_read_timeout(command_io_timeout);
    (void)stream->set_write_timeout(command_io_timeout);
    // The interrupt wraps the stream before ownership moves into the session. The caller keeps it
    // alongside the session, so a disconnect can cut a running command short.
    interrupt = std::make_shared<StreamInterrupt>(*stream);
    return S7Session::connect(std::move(stream));
}

/// The Modbus connection of a device command (`open_modbus_stream`), unit id set per write.
Result<ModbusSession> open_modbus_write_session(const std::string &host, std::uint16_t port,
                                                std::shared_ptr<StreamInterrupt> &interrupt)
{
    QV_TRY_ASSIGN(auto socket, open_modbus_stream(host, port));
    auto stream = std::make_unique<TcpSocket>(std::move(socket));
    interrupt = std::make_shared<StreamInterrupt>(*stream);
    // The unit id starts at 1. write_coil and write_register set the requested unit id before each
    // write on this shared session.
    return ModbusSession(std::move(stream), 1);
}

AppError cancelled_error()
{
    return AppError::serial("Connect cancelled: disconnected while connecting");
}

}  // namespace

std::string sanitize_host(std::string_view host)
{
    while (!host.empty() && is_blank(host.front()))
        host.remove_prefix(1);
    while (!host.empty() && is_blank(host.back()))
        host.remove_suffix(1);
    if (host.starts_with("https://"))
        host.remove_prefix(8);
    if (host.starts_with("http://"))
        host.remove_prefix(7);
    while (!host.empty() && host.back() == '/')
        host.remove_suffix(1);
    return std::string(host);
}

SerialManager::SerialManager(EventPublisher &events, std::shared_ptr<LoopClock> clock)
    : m_events(events), m_clock(std::move(clock))
{
}

SerialManager::~SerialManager()
{
    // Runs shutdown, so every link, scanner and cached session is ended before the members go.
    shutdown();
}

void SerialManager::shutdown()
{
    {
        std::lock_guard lock(m_connection_mutex);
        // The flag is set first, so a connect in progress fails its next is_current or generation
        // check, and later connects are refused at once.
        m_shut_down = true;
    }
    (void)stop_scan();
    (void)disconnect();
}

Result<DeviceInfo> SerialManager::connect_tcp(std::string_view host, std::string_view protocol,
                                              std::optional<RegisterMap> map, std::optional<std::uint16_t> port,
                                              std::uint64_t poll_interval_ms)
{
    bool expected = false;
    // Only one connect runs at a time. A second caller finds the flag already set and is refused
    // instead of waiting.
    if (!m_connecting.compare_exchange_strong(expected, true)) {
        Log::warn("[connect_tcp] REJECTED — another connect is already in progress");
        return AppError::serial("Connection already in progress");
    }
    ConnectingGuard guard(m_connecting);
    const std::string clean_host = sanitize_host(host);
    {
        std::lock_guard lock(m_connection_mutex);
        if (m_shut_down)
            return cancelled_error();
    }
    // Tear the previous link down first; from here, a disconnect issued later cancels this connect.
    std::uint64_t generation = 0;
    // end_link increments the generation and hands back the old link. That link's reader is then
    // joined outside m_connection_mutex, so a slow stop blocks no other caller.
    auto previous = end_link(generation);
    if (previous)
        previous->reader.stop_and_join();
    // Only the exact string "s7" selects S7; every other protocol is opened as Modbus.
    return open_connection(clean_host, protocol == "s7", std::move(map), port, poll_interval_ms, generation);
}

std::optional<SerialManager::ConnectionState> SerialManager::end_link(std::uint64_t &generation)
{
    std::optional<ConnectionState> previous;
    {
        std::lock_guard lock(m_connection_mutex);
        // The generation is incremented even when there is no link. Any connect or command tagged
        // with an earlier number then sees itself as stale.
        generation = ++m_generation;
        previous.swap(m_connection);
        // Fires the handshake interrupt that open_connection published, so a connect waiting on a
        // silent controller returns early.
        if (m_connect_interrupt)
            m_connect_interrupt->interrupt();
    }
    {
        std::lock_guard lock(m_active_write_mutex);
        // Cuts short a device command in flight. That command's own check then finds its
        // generation stale.
        if (m_active_write)
            m_active_write->interrupt();
    }
    // Close idle cached sessions now; one in use is dropped by its operation when it ends.
    if (std::unique_lock lock(m_write_mutex, std::try_to_lock); lock.owns_lock()) {
        m_s7_write.reset();
        m_modbus_write.reset();
    }
    return previous;
}

bool SerialManager::is_current(std::uint64_t generation) const
{
    std::lock_guard lock(m_connection_mutex);
    return !m_shut_down && m_generation == generation;
}

Result<DeviceInfo> SerialManager::open_connection(const std::string &host, bool s7, std::optional<RegisterMap> map,
                                                  std::optional<std::uint16_t> port, std::uint64_t poll_interval_ms,
                                                  std::uint64_t generation)
{
    // Uses 102 for S7 and 502 for Modbus when no port is given.
    const std::uint16_t used_port = port.value_or(s7 ? default_s7_port : default_modbus_port);
    const std::string address = host + ":" + std::to_string(used_port);
    auto endpoints = TcpSocket::resolve(host, used_port);
    if (!endpoints.ok())
        return AppError::serial("DNS resolve failed for " + address + ": " + endpoints.error().message());
    if (endpoints.value().empty())
        return AppError::serial("No address found for " + address);
    // As in the command sessions, only the first resolved endpoint is tried.
    auto socket = TcpSocket::connect(endpoints.value().front(), connect_timeout);
    if (!socket.ok())
        return AppError::serial((s7 ? "S7 TCP connect to " : "Modbus TCP connect to ") + address
                                + " failed: " + socket.error().message());
    auto stream = std::make_unique<TcpSocket>(std::move(socket).value());
    (void)stream->set_read_timeout(link_io_timeout);
    (void)stream->set_write_timeout(link_io_timeout);

    // The handshake may wait seconds on a silent controller; a disconnect cuts it short through
    // this second handle, which later serves the acquisition thread's stop the same way.
    auto interrupt = std::make_shared<StreamInterrupt>(*stream);
    {
        // The generation is checked again before the interrupt is published. Without this check, a
        // disconnect arriving between end_link and this point would find no interrupt to fire, and
        // the handshake would wait for its full time-out.
        std::lock_guard lock(m_connection_mutex);
        if (m_shut_down || m_generation != generation)
            return cancelled_error();
        m_connect_interrupt = interrupt;
    }
    // Runs immediately. On success it yields the started reader and a DeviceInfo; on failure it
    // yields an error.
    auto opened = [&]() -> Result<std::pair<ReaderHandle, DeviceInfo>> {
        // The S7 link turns off Nagle batching and turns on keepalive before the handshake.
        if (s7) {
            (void)stream->set_nodelay(true);
            (void)stream->set_keepalive(keepalive_time, keepalive_time);
            QV_TRY_ASSIGN(auto session, S7Session::connect(std::move(stream)));
            QV_TRY_ASSIGN(auto reader, start_s7_reader(m_events, std::move(session), std::move(map),
                                                       poll_interval_ms, m_clock, interrupt));
            // The device info is built here and not read from the controller: the manufacturer
            // names the protocol and host, and model and firmware are fixed strings.
            return std::pair{std::move(reader), DeviceInfo{"S7:" + host, "S7-PLC", "0.0.0"}};
        }
        ModbusSession session(std::move(stream), 1);
        // Verification runs before the reader starts, so a port that accepts TCP but does not
        // answer Modbus fails the connect.
        if (auto verified = verify_modbus(session); !verified.ok())
            return AppError::serial("Modbus verification read failed: " + verified.error().display());
        QV_TRY_ASSIGN(auto reader, start_modbus_reader(m_events, std::move(session), std::move(map),
                                                       poll_interval_ms, m_clock, interrupt));
        return std::pair{std::move(reader), DeviceInfo{"Modbus:" + host, "Modbus-TCP", "TCP"}};
    }();

    std::unique_lock lock(m_connection_mutex);
    // The handshake is over, so the interrupt is withdrawn before the final generation check.
    m_connect_interrupt.reset();
    if (m_shut_down || m_generation != generation) {
        // A disconnect came while connecting: it was issued later, so it wins.
        lock.unlock();
        // A reader that started for a cancelled connect is stopped and joined with the lock
        // released.
        if (opened.ok())
            opened.value().first.stop_and_join();
        interrupt->release();
        return cancelled_error();
    }
    if (!opened.ok()) {
        lock.unlock();
        // Released on this path and on the cancel path. On success, the interrupt stays with the
        // reader that received it.
        interrupt->release();
        return std::move(opened).error();
    }
    auto [reader, info] = std::move(opened).value();
    // The protocol is stored as exactly "s7" or "modbus", whatever name the caller used.
    m_connection = ConnectionState{host, s7 ? "s7" : "modbus", std::move(reader), used_port};
    return info;
}

Result<void> SerialManager::disconnect()
{
    // Always succeeds. With no link it still increments the generation and closes idle cached
    // sessions.
    std::uint64_t generation = 0;
    auto previous = end_link(generation);
    if (previous)
        previous->reader.stop_and_join();
    return {};
}

ProbeResult SerialManager::probe_tcp(std::string_view host, std::string_view protocol, std::optional<std::uint16_t> port)
{
    // The latency clock starts here, so latencyMs includes DNS, TCP connect and protocol
    // verification.
    const auto started = std::chrono::steady_clock::now();
    // Every outcome returns a ProbeResult, whose status is "unreachable", "ready" or "standby";
    // failures are reported inside it, not as errors.
    auto finish = [&](std::string status, std::string detail, bool reachable, bool protocol_ok) {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        return ProbeResult{std::move(status), std::move(detail), reachable, protocol_ok,
                           static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count())};
    };
    const bool s7 = protocol == "s7";
    const std::string clean_host = sanitize_host(host);
    const std::uint16_t used_port = port.value_or(s7 ? default_s7_port : default_modbus_port);
    const std::string address = clean_host + ":" + std::to_string(used_port);

    auto endpoints = TcpSocket::resolve(clean_host, used_port);
    if (!endpoints.ok())
        return finish("unreachable", "DNS resolve failed: " + endpoints.error().message(), false, false);
    if (endpoints.value().empty())
        return finish("unreachable", "No address found for " + address, false, false);
    auto socket = TcpSocket::connect(endpoints.value().front(), connect_timeout);
    if (!socket.ok())
        return finish("unreachable", "TCP connect failed: " + socket.error().message(), false, false);
    auto stream = std::make_unique<TcpSocket>(std::move(socket).value());
    (void)stream->set_read_timeout(link_io_timeout);
    (void)stream->set_write_timeout(link_io_timeout);

    // Both branches set the value; the probe's session is dropped at the end of its branch, which
    // closes the stream.
    bool protocol_ok;
    if (s7) {
        // A successful S7 handshake counts as verified, including the TSAP search and PDU
        // negotiation.
        protocol_ok = S7Session::connect(std::move(stream)).ok();
    } else {
        ModbusSession session(std::move(stream), 1);
        protocol_ok = verify_modbus(session).ok();
    }
    if (protocol_ok)
        return finish("ready", "Roaster is ready", true, true);
    return finish("standby", "TCP reachable but protocol verification failed — roaster may be in standby", true, false);
}

Result<ConnectionInfo> SerialManager::get_conn_info() const
{
    std::lock_guard lock(m_connection_mutex);
    // Reports not-connected as an error, with the same text the write commands use.
    if (!m_connection)
        return AppError::serial("Not connected — cannot write to PLC");
    return ConnectionInfo{m_connection->host, m_connection->port, m_connection->protocol};
}

bool SerialManager::connected() const
{
    std::lock_guard lock(m_connection_mutex);
    return m_connection.has_value();
}

Result<SerialManager::Target> SerialManager::current_target() const
{
    // The link and its generation are read under one lock, so the target and the generation always
    // match.
    std::lock_guard lock(m_connection_mutex);
    if (!m_connection)
        return AppError::serial("Not connected — cannot write to PLC");
    return Target{ConnectionInfo{m_connection->host, m_connection->port, m_connection->protocol}, m_generation};
}

// Called with m_write_mutex held. Cached sessions opened under another generation are discarded;
// for example, after a disconnect and reconnect, both slots are reset before the next command
// runs.
void SerialManager::drop_stale_write_links(std::uint64_t generation)
{
    if (m_write_generation == generation)
        return;
    m_s7_write.reset();
    m_modbus_write.reset();
    m_write_generation = generation;
}

template <class T, class Session, class Open>
Result<T> SerialManager::with_write_link(std::optional<WriteLink<Session>> &slot, const Open &open,
                                         const std::function<Result<T>(Session &)> &operation)
{
    // Reads the target before taking m_write_mutex, so a command waiting on another one still
    // carries the generation it saw first.
    QV_TRY_ASSIGN(const auto target, current_target());
    std::lock_guard lock(m_write_mutex);
    drop_stale_write_links(target.generation);
    auto run = [&](WriteLink<Session> &link) {
        {
            std::lock_guard active(m_active_write_mutex);
            // The session's interrupt is published for end_link for as long as the operation runs,
            // and withdrawn afterwards.
            m_active_write = link.interrupt;
        }
        // A disconnect between reading the target and publishing the interrupt would be missed.
        auto result = is_current(target.generation) ? operation(link.session)
                                                    : Result<T>(AppError::serial("Not connected — cannot write to PLC"));
        std::lock_guard active(m_active_write_mutex);
        m_active_write.reset();
        return result;
    };
    if (slot) {
        auto cached = run(*slot);
        // A failure on a cached session, including an error the controller reports, is retried
        // once on a fresh session. The exception is a failure caused by a disconnect.
        if (cached.ok())
            return cached;
        slot.reset();  // stale: the controller restarted or the link dropped
        if (!is_current(target.generation))
            return cached;  // cut short by a disconnect: no second attempt on a link that ended
    }
    std::shared_ptr<StreamInterrupt> interrupt;
    // A failure to open a fresh session is returned as is, and the slot stays empty.
    QV_TRY_ASSIGN(auto session, open(target.info.host, target.info.port, interrupt));
    WriteLink<Session> fresh{std::move(session), std::move(interrupt)};
    auto result = run(fresh);
    // The fresh session is cached only when it worked and the link is still current. Otherwise it
    // is dropped on return, which closes its stream.
    if (result.ok() && is_current(target.generation))
        slot = std::move(fresh);
    return result;
}

Result<std::int16_t> SerialManager::read_db_int(std::uint16_t db, std::uint16_t offset)
{
    // This read shares the cached S7 command session with the writes, not the polling link, and so
    // also runs under m_write_mutex.
    return with_write_link<std::int16_t>(m_s7_write, open_s7_session,
                                         {[&](S7Session &session) { return session.read_db_int(db, offset); }});
}

Result<void> SerialManager::write_db_int(std::uint16_t db, std::uint16_t offset, std::int16_t value)
{
    return with_write_link<void>(m_s7_write, open_s7_session,
                                 {[&](S7Session &session) { return session.write_db_int(db, offset, value); }});
}

Result<void> SerialManager::write_db_bool(std::uint16_t db, std::uint16_t offset, std::uint8_t bit, bool value)
{
    return with_write_link<void>(m_s7_write, open_s7_session, {[&](S7Session &session) {
                                     return session.write_db_bool(db, offset, bit, value);
                                 }});
}

Result<void> SerialManager::write_db_real(std::uint16_t db, std::uint16_t offset, float value)
{
    return with_write_link<void>(m_s7_write, open_s7_session,
                                 {[&](S7Session &session) { return session.write_db_real(db, offset, value); }});
}

Result<void> SerialManager::write_coil(std::uint16_t address, bool value, std::uint8_t unit_id)
{
    return with_write_link<void>(m_modbus_write, open_modbus_write_session, {[&](ModbusSession &session) {
                                     // Set on every call, because the one cached Modbus session
                                     // serves every unit id.
                                     session.set_unit_id(unit_id);
                                     return session.write_single_coil(address, value);
                                 }});
}

Result<void> SerialManager::write_register(std::uint16_t address, std::uint16_t value, std::uint8_t unit_id)
{
    return with_write_link<void>(m_modbus_write, open_modbus_write_session, {[&](ModbusSession &session) {
                                     session.set_unit_id(unit_id);
                                     return session.write_single_register(address, value);
                                 }});
}

Result<void> SerialManager::start_scan(ScanRequest request)
{
    // Any running scan is stopped and joined before the new one starts.
    QV_TRY(stop_scan());
    ScanTarget target;
    {
        std::lock_guard lock(m_connection_mutex);
        if (!m_connection)
            return AppError::serial("Not connected to a roaster");
        // The host, port and protocol of the current link are copied under the lock and handed to
        // the scanner.
        target = ScanTarget{m_connection->host, m_connection->port, m_connection->protocol};
    }
    // The scanner is given the system loop clock, not the manager's m_clock.
    QV_TRY_ASSIGN(auto handle, start_scanner(m_events, std::move(target), std::move(request), system_loop_clock()));
    std::lock_guard lock(m_scanner_mutex);
    m_scanner = std::move(handle);
    return {};
}

Result<void> SerialManager::stop_scan()
{
    std::optional<ScannerHandle> handle;
    {
        std::lock_guard lock(m_scanner_mutex);
        // The handle is swapped out under the lock and joined outside it, so a slow stop does not
        // hold m_scanner_mutex. The call succeeds even when no scan exists.
        handle.swap(m_scanner);
    }
    if (handle)
        handle->stop_and_join();
    return {};
}

}  // namespace quelvane
