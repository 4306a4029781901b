#pragma once

#include "lib/event_bus.h"
#include "lib/result.h"
#include "serial/loop_clock.h"
#include "serial/modbus_session.h"
#include "serial/register_map.h"
#include "serial/register_scanner.h"
#include "serial/s7_session.h"
#include "serial/stoppable_thread.h"
#include "serial/stream_interrupt.h"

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
/// thread, the cached write sessions, the register scanner and the device operations. Its four
/// parts (scanner slot, connection state, write sessions, connect flag) are guarded independently.
///
/// Of a connect and a disconnect, the one issued last wins: a disconnect during a connect cancels
/// it. No lock is held across network I/O except the write-session lock during a device operation;
/// stopping cuts a blocked read short by shutting its connection down, so it takes milliseconds.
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
    /// starts the acquisition thread. A second call while one runs fails at once; a disconnect
    /// (or `shutdown`) while it runs makes it fail and leaves the manager disconnected.
    Result<DeviceInfo> connect_tcp(std::string_view host, std::string_view protocol, std::optional<RegisterMap> map,
                                   std::optional<std::uint16_t> port, std::uint64_t poll_interval_ms);
    /// Closes the write sessions, cancels a connect in progress and stops the acquisition thread;
    /// the scanner keeps running.
    Result<void> disconnect();
    /// Disconnects, stops the scanner and refuses every later connect (the back end is closing).
    void shutdown();
    /// Checks reachability and the protocol on a connection of its own.
    static ProbeResult probe_tcp(std::string_view host, std::string_view protocol, std::optional<std::uint16_t> port);

    Result<ConnectionInfo> get_conn_info() const;
    bool connected() const;

    Result<std::int16_t> read_db_int(std::uint16_t db, std::uint16_t offset);
    Result<void> write_db_int(std::uint16_t db, std::uint16_t offset, std::int16_t value);
    Result<void> write_db_bool(std::uint16_t db, std::uint16_t offset, std::uint8_t bit, bool value);
    Result<void> write_db_real(std::uint16_t db, std::uint16_t offset, float value);
    /// Modbus writes go, one at a time, through one connection kept for the current link and
    /// replaced by a fresh one when it fails, so the controller sees them in the order made.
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

    /// A session kept for device operations, with the handle that cuts its I/O short.
    template <class Session>
    struct WriteLink
    {
        Session session;
        std::shared_ptr<StreamInterrupt> interrupt;
    };
    /// The current connection's address, and the link generation it belongs to.
    struct Target
    {
        ConnectionInfo info;
        std::uint64_t generation = 0;
    };

    Result<DeviceInfo> open_connection(const std::string &host, bool s7, std::optional<RegisterMap> map,
                                       std::optional<std::uint16_t> port, std::uint64_t poll_interval_ms,
                                       std::uint64_t generation);
    /// Ends the current link: a new generation (handed back in `generation`), the connection state
    /// taken out, a connect in progress and a device operation in flight cut short. The caller
    /// stops the returned reader without holding a lock.
    std::optional<ConnectionState> end_link(std::uint64_t &generation);
    bool is_current(std::uint64_t generation) const;
    Result<Target> current_target() const;
    /// Runs a device operation on the cached session of its kind, or on a fresh one if that fails.
    template <class T, class Session, class Open>
    Result<T> with_write_link(std::optional<WriteLink<Session>> &slot, const Open &open,
                              const std::function<Result<T>(Session &)> &operation);
    /// Drops the cached sessions when they belong to an earlier link. Needs `m_write_mutex`.
    void drop_stale_write_links(std::uint64_t generation);

    EventPublisher &m_events;
    std::shared_ptr<LoopClock> m_clock;

    std::mutex m_scanner_mutex;
    std::optional<ScannerHandle> m_scanner;

    // Guards the connection state, the link generation, the interrupt of a connect in progress
    // and the shut-down mark; never held across network I/O or a join.
    mutable std::mutex m_connection_mutex;
    std::optional<ConnectionState> m_connection;
    std::uint64_t m_generation = 0;  // bumped by every connect and disconnect
    std::shared_ptr<StreamInterrupt> m_connect_interrupt;
    bool m_shut_down = false;

    // Held for the whole of a device operation, so they run one at a time.
    std::mutex m_write_mutex;
    std::optional<WriteLink<S7Session>> m_s7_write;
    std::optional<WriteLink<ModbusSession>> m_modbus_write;
    std::uint64_t m_write_generation = 0;  // the link the cached sessions belong to

    // The operation in flight, so a disconnect can cut it short without waiting for its lock.
    std::mutex m_active_write_mutex;
    std::shared_ptr<StreamInterrupt> m_active_write;

    std::atomic<bool> m_connecting{false};
};

}  // namespace quelvane
