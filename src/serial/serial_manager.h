#pragma once

#include "lib/event_bus.h"
#include "lib/result.h"
#include "serial/loop_clock.h"
#include "serial/register_map.h"
#include "serial/register_scanner.h"
#include "serial/s7_session.h"
#include "serial/stoppable_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

/// What `serial_connect` reports about the controller.
struct DeviceInfo
{
    std::string manufacturer;
    std::string model;
    std::string firmware;
};

/// The outcome of a reachability probe.
struct ProbeResult
{
    std::string status;  // "ready", "standby" or "unreachable"
    std::string detail;
    bool tcp_reachable = false;
    bool protocol_ok = false;
    std::uint64_t latency_ms = 0;
};

/// Where the current connection goes.
struct ConnectionInfo
{
    std::string host;
    std::uint16_t port = 0;
    std::string protocol;  // "s7" or "modbus"
};

/// Trims blanks, drops a leading "https://" and then "http://", and every trailing "/".
std::string sanitize_host(std::string_view host);

/// The link to the one roaster the application talks to: the main connection with its acquisition
/// thread, the cached S7 write session, the register scanner and the device operations. Its four
/// parts (scanner slot, connection state, write session, connect flag) are guarded independently.
class SerialManager
{
public:
    /// `events` receives what the acquisition and scanner threads publish; it must outlive the
    /// manager. `clock` paces the acquisition loops.
    explicit SerialManager(EventPublisher &events, std::shared_ptr<LoopClock> clock = system_loop_clock());
    ~SerialManager();

    SerialManager(const SerialManager &) = delete;
    SerialManager &operator=(const SerialManager &) = delete;

    /// Opens the main connection ("s7", anything else is Modbus TCP), checks the protocol and
    /// starts the acquisition thread. A second call while one runs fails at once.
    Result<DeviceInfo> connect_tcp(std::string_view host, std::string_view protocol, std::optional<RegisterMap> map,
                                   std::optional<std::uint16_t> port, std::uint64_t poll_interval_ms);
    /// Closes the write session and stops the acquisition thread; the scanner keeps running.
    Result<void> disconnect();
    /// Checks reachability and the protocol on a connection of its own.
    static ProbeResult probe_tcp(std::string_view host, std::string_view protocol, std::optional<std::uint16_t> port);

    Result<ConnectionInfo> get_conn_info() const;
    bool connected() const;

    Result<std::int16_t> read_db_int(std::uint16_t db, std::uint16_t offset);
    Result<void> write_db_int(std::uint16_t db, std::uint16_t offset, std::int16_t value);
    Result<void> write_db_bool(std::uint16_t db, std::uint16_t offset, std::uint8_t bit, bool value);
    Result<void> write_db_real(std::uint16_t db, std::uint16_t offset, float value);
    Result<void> write_coil(std::uint16_t address, bool value, std::uint8_t unit_id);
    Result<void> write_register(std::uint16_t address, std::uint16_t value, std::uint8_t unit_id);

    Result<void> start_scan(ScanRequest request);
    Result<void> stop_scan();

private:
    struct ConnectionState
    {
        std::string host;
        std::string protocol;
        ReaderHandle reader;
        std::uint16_t port = 0;
    };

    Result<DeviceInfo> open_connection(const std::string &host, bool s7, std::optional<RegisterMap> map,
                                       std::optional<std::uint16_t> port, std::uint64_t poll_interval_ms);
    /// Runs an S7 device operation on the cached write session, or on a fresh one if that fails.
    template <class T>
    Result<T> with_write_session(const std::function<Result<T>(S7Session &)> &operation);

    EventPublisher &m_events;
    std::shared_ptr<LoopClock> m_clock;

    std::mutex m_scanner_mutex;
    std::optional<ScannerHandle> m_scanner;

    mutable std::mutex m_connection_mutex;
    std::optional<ConnectionState> m_connection;

    std::mutex m_write_mutex;
    std::optional<S7Session> m_write_session;

    std::atomic<bool> m_connecting{false};
};

}  // namespace quelvane
