#include "serial/register_scanner.h"

#include "lib/log.h"
#include "lib/thread_name.h"

#include "serial/hex_text.h"
#include "serial/modbus_session.h"
#include "serial/s7_session.h"
#include "serial/tcp_socket.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace quelvane {

namespace {

constexpr std::uint32_t max_registers_per_request = 125;
constexpr std::uint32_t s7_reply_overhead = 18;
constexpr auto connect_timeout = std::chrono::seconds(3);
constexpr auto io_timeout = std::chrono::seconds(2);
constexpr auto stop_check_step = std::chrono::milliseconds(100);

Json scan_status(std::string_view status, std::optional<std::string> message)
{
    Json payload = Json::object();
    payload["status"] = status;
    payload["message"] = optional_json(message);
    return payload;
}

Json snapshot_status(std::uint32_t total, const ScanPass &pass)
{
    Json payload = Json::object();
    payload["total"] = total;
    payload["scanned"] = pass.scanned;
    payload["errors"] = pass.errors;
    return payload;
}

std::uint64_t wall_clock_ms()
{
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool is_on_value(double value)
{
    return value == 1.0 || value == 255.0 || value == 65535.0;
}

/// Waits `interval`, looking at the stop flag every 100 ms; true when the scanner should go on.
bool wait_interval(std::chrono::milliseconds interval, const std::atomic<bool> &stop, LoopClock &clock)
{
    const auto until = clock.now() + interval;
    while (!stop.load()) {
        const auto now = clock.now();
        if (now >= until)
            return true;
        clock.sleep_for(std::min(stop_check_step, std::chrono::duration_cast<std::chrono::milliseconds>(until - now)));
    }
    return false;
}

Result<std::unique_ptr<TcpSocket>> connect_scanner(const ScanTarget &target)
{
    auto endpoints = TcpSocket::resolve(target.host, target.port);
    if (!endpoints.ok())
        return AppError::serial("Scanner DNS resolve failed: " + endpoints.error().message());
    if (endpoints.value().empty())
        return AppError::serial("Scanner: no address found");
    auto socket = TcpSocket::connect(endpoints.value().front(), connect_timeout);
    if (!socket.ok())
        return AppError::serial("Scanner TCP connect failed: " + socket.error().message());
    auto stream = std::make_unique<TcpSocket>(std::move(socket).value());
    (void)stream->set_read_timeout(io_timeout);
    (void)stream->set_write_timeout(io_timeout);
    return stream;
}

std::uint8_t area_code(const std::optional<std::string> &area)
{
    if (area == "i")
        return s7_area::inputs;
    if (area == "q")
        return s7_area::outputs;
    if (area == "m")
        return s7_area::flags;
    return s7_area::data_block;
}

std::string s7_label(std::uint8_t area, std::uint16_t db)
{
    switch (area) {
    case s7_area::inputs: return "i";
    case s7_area::outputs: return "q";
    case s7_area::flags: return "m";
    default: return "db" + std::to_string(db);
    }
}

}  // namespace

std::string classify_change(double old_value, double new_value)
{
    const double d = std::abs(new_value - old_value);
    if (!(d > std::numeric_limits<double>::epsilon()))
        return {};
    if ((old_value == 0.0 && is_on_value(new_value)) || (is_on_value(old_value) && new_value == 0.0) || d == 1.0)
        return "binary";
    return d >= 2.0 ? "significant" : "gradual";
}

ScanPass scan_modbus(ModbusSession &session, std::uint8_t function_code, std::uint16_t start, std::uint16_t end)
{
    ScanPass pass;
    const std::string label = function_code == 3 ? "holding" : "input";
    for (std::uint32_t at = start; at <= end;) {
        const std::uint32_t count = std::min(max_registers_per_request, std::uint32_t(end) - at + 1);
        auto values = session.read_registers(function_code, static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(count));
        if (values.ok()) {
            const std::size_t n = std::min<std::size_t>(values.value().size(), count);
            for (std::size_t i = 0; i < n; ++i)
                pass.snapshot[{label, static_cast<std::uint16_t>(at + i)}] = values.value()[i];
            pass.scanned += count;
        } else {
            ++pass.errors;
        }
        at += count;
    }
    return pass;
}

ScanPass scan_s7(S7Session &session, std::uint8_t area, std::uint16_t db, bool floats, std::uint16_t start,
                 std::uint16_t end)
{
    ScanPass pass;
    const std::string label = s7_label(area, db);
    const std::uint32_t chunk = std::max<std::uint32_t>(1, session.pdu_size() > s7_reply_overhead
                                                               ? session.pdu_size() - s7_reply_overhead : 1);
    const std::size_t width = floats ? 4 : 2;
    for (std::uint32_t offset = start; offset <= end;) {
        const std::uint32_t n = std::min(chunk, std::uint32_t(end) - offset + 1);
        auto data = session.read_area(area, db, static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(n));
        if (data.ok()) {
            const auto &bytes = data.value();
            for (std::size_t i = 0; i + width <= bytes.size(); i += width) {
                double value;
                if (floats) {
                    const std::uint32_t bits = std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16
                                               | std::uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
                    value = std::bit_cast<float>(bits);
                } else {
                    value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] << 8 | bytes[i + 1]));
                }
                pass.snapshot[{label, static_cast<std::uint16_t>(offset + i)}] = value;
                ++pass.scanned;
            }
        } else {
            Log::warn("[scanner] S7 read_area error at offset " + std::to_string(offset) + ": " + data.error().display());
            ++pass.errors;
        }
        offset += n;
    }
    return pass;
}

Result<std::uint32_t> probe_s7_length(S7Session &session, std::uint8_t area, std::uint16_t db, std::uint16_t start,
                                      std::uint16_t end)
{
    if (!session.read_area(area, db, start, 2).ok())
        return AppError::serial("S7 area 0x" + hex_byte(area) + " db=" + std::to_string(db)
                                + " has no readable data at offset " + std::to_string(start));
    // Each candidate length is tried by reading its last two bytes, not the whole run: a read
    // longer than the PDU allows fails even where the data exists, and would cap every scan at
    // one PDU's worth of bytes.
    std::int64_t known = 2;
    std::int64_t possible = std::int64_t(end) - std::int64_t(start) + 1;
    while (known < possible) {
        const std::int64_t candidate = known + (possible - known + 1) / 2;
        const auto last_pair = static_cast<std::uint16_t>(start + candidate - 2);
        if (session.read_area(area, db, last_pair, 2).ok())
            known = candidate;
        else
            possible = candidate - 1;
    }
    return static_cast<std::uint32_t>(known);
}

void diff_and_emit(EventPublisher &events, const ScanSnapshot &previous, const ScanSnapshot &current,
                   std::optional<std::uint16_t> db_number)
{
    if (previous.empty())
        return;
    std::size_t changes = 0;
    for (const auto &[key, value] : current) {
        const auto old = previous.find(key);
        if (old == previous.end())
            continue;
        const std::string change = classify_change(old->second, value);
        if (change.empty())
            continue;
        Json payload = Json::object();
        payload["address"] = key.second;
        payload["area"] = key.first;
        payload["dbNumber"] = optional_json(db_number);
        payload["oldValue"] = old->second;
        payload["newValue"] = value;
        payload["changeType"] = change;
        payload["timestamp"] = wall_clock_ms();
        events.publish("register-scan:change", std::move(payload));
        ++changes;
    }
    if (changes > 0)
        Log::debug("[scanner] diff: " + std::to_string(changes) + " changes detected");
}

Result<void> run_modbus_scanner(EventPublisher &events, const ScanTarget &target, const ScanRequest &request,
                                const std::atomic<bool> &stop, LoopClock &clock)
{
    QV_TRY_ASSIGN(auto stream, connect_scanner(target));
    ModbusSession session(std::move(stream), request.unit_id.value_or(1));
    const std::uint8_t function_code = request.function_code.value_or(3);
    const auto total = static_cast<std::uint16_t>(request.end_address - request.start_address + 1);
    const auto interval = std::chrono::milliseconds(request.scan_interval_ms.value_or(200));

    ScanPass previous = scan_modbus(session, function_code, request.start_address, request.end_address);
    events.publish("register-scan:snapshot", snapshot_status(total, previous));
    while (!stop.load()) {
        if (!wait_interval(interval, stop, clock))
            break;
        ScanPass current = scan_modbus(session, function_code, request.start_address, request.end_address);
        diff_and_emit(events, previous.snapshot, current.snapshot, std::nullopt);
        events.publish("register-scan:snapshot", snapshot_status(total, current));
        previous = std::move(current);
    }
    return {};
}

Result<void> run_s7_scanner(EventPublisher &events, const ScanTarget &target, const ScanRequest &request,
                            const std::atomic<bool> &stop, LoopClock &clock)
{
    QV_TRY_ASSIGN(auto stream, connect_scanner(target));
    auto connected = S7Session::connect(std::move(stream));
    if (!connected.ok()) {
        Log::warn("[scanner] S7 handshake failed: " + connected.error().display());
        return std::move(connected).error();
    }
    S7Session session = std::move(connected).value();
    const std::uint8_t area = area_code(request.area);
    const std::uint16_t db = request.db_number.value_or(1);
    const std::string data_type = request.data_type.value_or("int");
    const bool floats = data_type == "float";
    const std::uint16_t start = request.start_address;
    Log::info("[scanner] S7 scan starting: area=0x" + hex_byte(area) + " db=" + std::to_string(db) + " range="
              + std::to_string(start) + ".." + std::to_string(request.end_address) + " type=" + data_type);

    QV_TRY_ASSIGN(const std::uint32_t length, probe_s7_length(session, area, db, start, request.end_address));
    Log::info("[scanner] S7 area probe: area=0x" + hex_byte(area) + " db=" + std::to_string(db)
              + " readable bytes from offset " + std::to_string(start) + ": " + std::to_string(length));
    const auto end = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(request.end_address, std::uint32_t(start) + length - 1));
    const auto interval = std::chrono::milliseconds(request.scan_interval_ms.value_or(200));

    ScanPass previous = scan_s7(session, area, db, floats, start, end);
    Log::info("[scanner] S7 baseline: " + std::to_string(previous.scanned) + " values scanned, "
              + std::to_string(previous.errors) + " errors, " + std::to_string(previous.snapshot.size())
              + " entries in snapshot");
    events.publish("register-scan:snapshot", snapshot_status(length, previous));
    while (!stop.load()) {
        if (!wait_interval(interval, stop, clock))
            break;
        ScanPass current = scan_s7(session, area, db, floats, start, end);
        diff_and_emit(events, previous.snapshot, current.snapshot, db);
        events.publish("register-scan:snapshot", snapshot_status(length, current));
        previous = std::move(current);
    }
    return {};
}

Result<ScannerHandle> start_scanner(EventPublisher &events, ScanTarget target, ScanRequest request,
                                    std::shared_ptr<LoopClock> clock)
{
    auto stop = StoppableThread::make_flag();
    try {
        std::thread thread([&events, stop, target = std::move(target), request = std::move(request), clock] {
            set_current_thread_name("qv-scanner");
            events.publish("register-scan:status", scan_status("scanning", std::nullopt));
            Result<void> outcome = AppError::serial("scanner stopped by an unexpected failure");
            try {
                outcome = target.protocol == "s7" ? run_s7_scanner(events, target, request, *stop, *clock)
                                                  : run_modbus_scanner(events, target, request, *stop, *clock);
            } catch (const std::exception &e) {
                outcome = AppError::serial(std::string("scanner stopped by an unexpected failure: ") + e.what());
            } catch (...) {
            }
            if (outcome.ok())
                events.publish("register-scan:status", scan_status("stopped", std::nullopt));
            else
                events.publish("register-scan:status", scan_status("error", outcome.error().display()));
        });
        return ScannerHandle(stop, std::move(thread));
    } catch (const std::system_error &) {
        return AppError::serial("failed to spawn thread");
    }
}

}  // namespace quelvane
