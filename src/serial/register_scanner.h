#pragma once

#include "lib/event_bus.h"
#include "lib/result.h"
#include "serial/loop_clock.h"
#include "serial/stoppable_thread.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quelvane {

class S7Session;
class ModbusSession;

/// What to scan; the protocol is always the current connection's, whatever "protocol" says.
struct ScanRequest
{
    std::string protocol = {};
    std::optional<std::uint8_t> unit_id = {};
    std::optional<std::uint8_t> function_code = {};
    std::optional<std::string> area = {};
    std::optional<std::uint16_t> db_number = {};
    std::optional<std::string> data_type = {};
    std::uint16_t start_address = 0;
    std::uint16_t end_address = 0;
    std::optional<std::uint64_t> scan_interval_ms = {};
};

/// The values of one pass, keyed by (area label, address).
using ScanSnapshot = std::map<std::pair<std::string, std::uint16_t>, double>;

struct ScanPass
{
    ScanSnapshot snapshot;
    std::uint32_t scanned = 0;
    std::uint32_t errors = 0;
};

/// "binary", "gradual" or "significant" for a value that changed; empty when it did not.
std::string classify_change(double old_value, double new_value);

/// Reads registers `start` … `end` in requests of at most 125 with `function_code`.
ScanPass scan_modbus(ModbusSession &session, std::uint8_t function_code, std::uint16_t start, std::uint16_t end);
/// Reads bytes `start` … `end` of an S7 area in chunks of PDU size − 18, decoding big-endian 16-bit
/// integers or 32-bit floats from each chunk's first byte.
ScanPass scan_s7(S7Session &session, std::uint8_t area, std::uint16_t db, bool floats, std::uint16_t start,
                 std::uint16_t end);
/// The readable length at `start` (at least 2), found by binary search up to `end` with 2-byte
/// reads at the end of each candidate length; an error when even 2 bytes cannot be read.
Result<std::uint32_t> probe_s7_length(S7Session &session, std::uint8_t area, std::uint16_t db, std::uint16_t start,
                                      std::uint16_t end);

/// Publishes "register-scan:change" for every value that differs between two passes.
void diff_and_emit(EventPublisher &events, const ScanSnapshot &previous, const ScanSnapshot &current,
                   std::optional<std::uint16_t> db_number);

/// Where the scanner connects: the current connection's host, port and protocol, copied at start.
struct ScanTarget
{
    std::string host;
    std::uint16_t port = 0;
    std::string protocol;
};

Result<void> run_modbus_scanner(EventPublisher &events, const ScanTarget &target, const ScanRequest &request,
                                const std::atomic<bool> &stop, LoopClock &clock);
Result<void> run_s7_scanner(EventPublisher &events, const ScanTarget &target, const ScanRequest &request,
                            const std::atomic<bool> &stop, LoopClock &clock);

/// Starts the scanner thread: "scanning", the protocol's scanner, then "stopped" or "error".
Result<ScannerHandle> start_scanner(EventPublisher &events, ScanTarget target, ScanRequest request,
                                    std::shared_ptr<LoopClock> clock = system_loop_clock());

}  // namespace quelvane
