#include "serial/serial_manager.h"

#include "serial/acquisition.h"
#include "serial/modbus_session.h"
#include "serial/tcp_socket.h"

#include <chrono>
#include <iostream>

namespace quelvane {

namespace {

constexpr std::uint16_t default_s7_port = 102;
constexpr std::uint16_t default_modbus_port = 502;
constexpr auto connect_timeout = std::chrono::seconds(3);
constexpr auto link_io_timeout = std::chrono::seconds(2);
constexpr auto command_io_timeout = std::chrono::seconds(3);
constexpr auto keepalive_time = std::chrono::seconds(30);

/// Clears the connect-in-progress flag however the attempt ends.
class ConnectingGuard
{
public:
    explicit ConnectingGuard(std::atomic<bool> &flag) : m_flag(flag) {}
    ~ConnectingGuard() { m_flag.store(false); }
    ConnectingGuard(const ConnectingGuard &) = delete;
    ConnectingGuard &operator=(const ConnectingGuard &) = delete;

private:
    std::atomic<bool> &m_flag;
};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

/// Reads input register 0, then holding register 0: a controller that answers either speaks Modbus.
Result<void> verify_modbus(ModbusSession &session)
{
    if (session.read_registers(4, 0, 1).ok())
        return {};
    auto holding = session.read_registers(3, 0, 1);
    if (!holding.ok())
        return std::move(holding).error();
    return {};
}

/// The S7 connection of a device command: 3 s time-outs, then the handshake.
Result<S7Session> open_s7_session(const std::string &host, std::uint16_t port)
{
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
    return S7Session::connect(std::move(stream));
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
    (void)stop_scan();
    (void)disconnect();
}

Result<DeviceInfo> SerialManager::connect_tcp(std::string_view host, std::string_view protocol,
                                              std::optional<RegisterMap> map, std::optional<std::uint16_t> port,
                                              std::uint64_t poll_interval_ms)
{
    bool expected = false;
    if (!m_connecting.compare_exchange_strong(expected, true)) {
        std::cerr << "[connect_tcp] REJECTED — another connect is already in progress" << std::endl;
        return AppError::serial("Connection already in progress");
    }
    ConnectingGuard guard(m_connecting);
    const std::string clean_host = sanitize_host(host);
    QV_TRY(disconnect());
    return open_connection(clean_host, protocol == "s7", std::move(map), port, poll_interval_ms);
}

Result<DeviceInfo> SerialManager::open_connection(const std::string &host, bool s7, std::optional<RegisterMap> map,
                                                  std::optional<std::uint16_t> port, std::uint64_t poll_interval_ms)
{
    const std::uint16_t used_port = port.value_or(s7 ? default_s7_port : default_modbus_port);
    const std::string address = host + ":" + std::to_string(used_port);
    auto endpoints = TcpSocket::resolve(host, used_port);
    if (!endpoints.ok())
        return AppError::serial("DNS resolve failed for " + address + ": " + endpoints.error().message());
    if (endpoints.value().empty())
        return AppError::serial("No address found for " + address);
    auto socket = TcpSocket::connect(endpoints.value().front(), connect_timeout);
    if (!socket.ok())
        return AppError::serial((s7 ? "S7 TCP connect to " : "Modbus TCP connect to ") + address
                                + " failed: " + socket.error().message());
    auto stream = std::make_unique<TcpSocket>(std::move(socket).value());
    (void)stream->set_read_timeout(link_io_timeout);
    (void)stream->set_write_timeout(link_io_timeout);

    Result<ReaderHandle> reader = AppError::serial("failed to spawn thread");
    DeviceInfo info;
    if (s7) {
        (void)stream->set_nodelay(true);
        (void)stream->set_keepalive(keepalive_time, keepalive_time);
        QV_TRY_ASSIGN(auto session, S7Session::connect(std::move(stream)));
        reader = start_s7_reader(m_events, std::move(session), std::move(map), poll_interval_ms, m_clock);
        info = DeviceInfo{"S7:" + host, "S7-PLC", "0.0.0"};
    } else {
        ModbusSession session(std::move(stream), 1);
        if (auto verified = verify_modbus(session); !verified.ok())
            return AppError::serial("Modbus verification read failed: " + verified.error().display());
        reader = start_modbus_reader(m_events, std::move(session), std::move(map), poll_interval_ms, m_clock);
        info = DeviceInfo{"Modbus:" + host, "Modbus-TCP", "TCP"};
    }
    if (!reader.ok())
        return std::move(reader).error();

    std::lock_guard lock(m_connection_mutex);
    m_connection = ConnectionState{host, s7 ? "s7" : "modbus", std::move(reader).value(), used_port};
    return info;
}

Result<void> SerialManager::disconnect()
{
    {
        std::lock_guard lock(m_write_mutex);
        m_write_session.reset();
    }
    std::lock_guard lock(m_connection_mutex);
    if (m_connection) {
        m_connection->reader.stop_and_join();
        m_connection.reset();
    }
    return {};
}

ProbeResult SerialManager::probe_tcp(std::string_view host, std::string_view protocol, std::optional<std::uint16_t> port)
{
    const auto started = std::chrono::steady_clock::now();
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

    bool protocol_ok;
    if (s7) {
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
    if (!m_connection)
        return AppError::serial("Not connected — cannot write to PLC");
    return ConnectionInfo{m_connection->host, m_connection->port, m_connection->protocol};
}

bool SerialManager::connected() const
{
    std::lock_guard lock(m_connection_mutex);
    return m_connection.has_value();
}

template <class T>
Result<T> SerialManager::with_write_session(const std::function<Result<T>(S7Session &)> &operation)
{
    QV_TRY_ASSIGN(const auto target, get_conn_info());
    std::lock_guard lock(m_write_mutex);
    if (m_write_session) {
        auto cached = operation(*m_write_session);
        if (cached.ok())
            return cached;
        m_write_session.reset();  // stale: the controller restarted or the link dropped
    }
    QV_TRY_ASSIGN(auto session, open_s7_session(target.host, target.port));
    auto fresh = operation(session);
    if (fresh.ok())
        m_write_session = std::move(session);
    return fresh;
}

Result<std::int16_t> SerialManager::read_db_int(std::uint16_t db, std::uint16_t offset)
{
    return with_write_session<std::int16_t>([&](S7Session &session) { return session.read_db_int(db, offset); });
}

Result<void> SerialManager::write_db_int(std::uint16_t db, std::uint16_t offset, std::int16_t value)
{
    return with_write_session<void>([&](S7Session &session) { return session.write_db_int(db, offset, value); });
}

Result<void> SerialManager::write_db_bool(std::uint16_t db, std::uint16_t offset, std::uint8_t bit, bool value)
{
    return with_write_session<void>(
        [&](S7Session &session) { return session.write_db_bool(db, offset, bit, value); });
}

Result<void> SerialManager::write_db_real(std::uint16_t db, std::uint16_t offset, float value)
{
    return with_write_session<void>([&](S7Session &session) { return session.write_db_real(db, offset, value); });
}

Result<void> SerialManager::write_coil(std::uint16_t address, bool value, std::uint8_t unit_id)
{
    QV_TRY_ASSIGN(const auto target, get_conn_info());
    QV_TRY_ASSIGN(auto socket, open_modbus_stream(target.host, target.port));
    ModbusSession session(std::make_unique<TcpSocket>(std::move(socket)), unit_id);
    return session.write_single_coil(address, value);
}

Result<void> SerialManager::write_register(std::uint16_t address, std::uint16_t value, std::uint8_t unit_id)
{
    QV_TRY_ASSIGN(const auto target, get_conn_info());
    QV_TRY_ASSIGN(auto socket, open_modbus_stream(target.host, target.port));
    ModbusSession session(std::make_unique<TcpSocket>(std::move(socket)), unit_id);
    return session.write_single_register(address, value);
}

Result<void> SerialManager::start_scan(ScanRequest request)
{
    QV_TRY(stop_scan());
    ScanTarget target;
    {
        std::lock_guard lock(m_connection_mutex);
        if (!m_connection)
            return AppError::serial("Not connected to a roaster");
        target = ScanTarget{m_connection->host, m_connection->port, m_connection->protocol};
    }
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
        handle.swap(m_scanner);
    }
    if (handle)
        handle->stop_and_join();
    return {};
}

}  // namespace quelvane
