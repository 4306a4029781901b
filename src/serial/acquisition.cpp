/*
 * Runs the background acquisition threads for S7 and Modbus controllers. Each start function keeps
 * only a register map of its own protocol, wraps the session in a read step, and hands a body to
 * spawn_reader. spawn_reader runs that body on a named thread and returns a ReaderHandle, which
 * can cut a blocked read short through the StreamInterrupt. The body runs run_reader_loop, which
 * calls the read step on a fixed grid from the LoopClock, passes each result to ReaderLoopState
 * and publishes the events it returns. Modbus reads also bump a process-wide counter that
 * throttles the debug dumps.
 */
#include "serial/acquisition.h"

#include "lib/log.h"
#include "lib/roast_data_event.h"
#include "lib/thread_name.h"
#include "serial/acquisition_reads.h"
#include "serial/modbus_session.h"
#include "serial/reader_loop_state.h"
#include "serial/s7_session.h"
#include "serial/stream_interrupt.h"

#include <atomic>
#include <charconv>
#include <sstream>
#include <system_error>
#include <thread>

namespace quelvane {

namespace {

// Each wait sleeps at most this long, so a stop flag set mid-wait is seen within about 100 ms.
constexpr auto pacing_step = std::chrono::milliseconds(100);
constexpr auto s7_loop_read_timeout = std::chrono::milliseconds(500);
// A debug dump is written for read number 0 and then every 100th read after it.
constexpr std::uint64_t modbus_report_every = 100;

// Successful Modbus reads of every loop of the process; drives the periodic diagnostic lines.
std::atomic<std::uint64_t> modbus_reads{0};

/// A number as a debug dump shows it: "12.5", "3.0".
std::string debug_number(double value)
{
    char buffer[64];
    // to_chars gives the shortest text that round-trips, so 3.0 comes out as "3" and gets ".0"
    // appended below. "1e+20", "inf" and "nan" are left as they are.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (std::isfinite(value) && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

template <class T>
std::string debug_option(const std::optional<T> &value)
{
    if (!value)
        return "None";
    // Optional strings are shown quoted; any other value goes through std::to_string.
    if constexpr (std::is_same_v<T, std::string>)
        return "Some(\"" + *value + "\")";
    else
        return "Some(" + std::to_string(*value) + ")";
}

std::string debug_parsed(const DbBlock &block)
{
    std::string text = "{";
    for (const auto &[key, value] : block.parsed) {
        // The text starts as "{" (size 1), so a separator is written only before the second and
        // later entries.
        if (text.size() > 1)
            text += ", ";
        text += "\"" + key + "\": " + debug_number(value);
    }
    return text + "}";
}

void report_modbus_read(const ModbusRegisterMap &map, const ModbusRange &range, const DbBlock &block)
{
    // fetch_add returns the count before this read, so the very first read of the process sees 0.
    // The counter is shared by every loop and advances even when debug logging is off.
    const std::uint64_t count = modbus_reads.fetch_add(1);
    // Per-poll dumps are for debugging a map; skip building them unless they will be written.
    if (!Log::enabled(LogLevel::Debug) || (count % modbus_report_every != 0 && count != 0))
        return;
    std::ostringstream out;
    if (count % modbus_report_every == 0)
        out << "[Modbus reader #" << count << "] parsed=" << debug_parsed(block);
    // The map layout is dumped only with the first read of the whole process.
    if (count == 0) {
        out << "\n[Modbus reader] regs.len=" << range.registers.size() << " global_start=" << range.start;
        for (const auto &[key, sensor] : map.sensors)
            out << "\n[Modbus reader] sensor: key=" << key << " addr=" << sensor.address
                << " fc=" << debug_option(sensor.function_code) << " bo=" << debug_option(sensor.byte_order)
                << " en=" << (sensor.enabled ? "true" : "false");
    }
    Log::debug(out.str());
}

/// Starts `body` on a new thread that owns what the lambda holds; a thread that cannot start is
/// reported instead of thrown. Stopping the handle shuts the connection down through `interrupt`,
/// so a read blocked on a silent controller ends at once.
template <class Body>
Result<ReaderHandle> spawn_reader(const char *label, std::shared_ptr<StreamInterrupt> interrupt, Body body)
{
    // The stop flag is shared between the thread lambda and the returned handle.
    auto stop = StoppableThread::make_flag();
    try {
        // The body is held in an optional so that the thread can destroy it, and the session it
        // owns, before releasing the interrupt. std::thread throws std::system_error when a thread
        // cannot start, which the catch below turns into an error result.
        std::thread thread([stop, label, interrupt, body = std::optional<Body>(std::move(body))]() mutable {
            set_current_thread_name(std::string("qv-") + label + "-reader");
            try {
                (*body)(*stop);
            } catch (const std::exception &e) {
                Log::warn(std::string("[") + label + " reader] stopped by an unexpected failure: " + e.what());
            } catch (...) {
                Log::warn(std::string("[") + label + " reader] stopped by an unexpected failure");
            }
            // The session is gone with the body; the second handle must not keep the link open.
            body.reset();
            if (interrupt)
                interrupt->release();
        });
        // Without an interrupt, cut stays empty, so stopping only sets the flag and a blocked read
        // runs until its own time-out.
        std::function<void()> cut;
        if (interrupt)
            cut = [interrupt] { interrupt->interrupt(); };
        return ReaderHandle(stop, std::move(thread), std::move(cut));
    } catch (const std::system_error &) {
        return AppError::serial("failed to spawn thread");
    }
}

}  // namespace

void run_reader_loop(EventPublisher &events, const std::atomic<bool> &stop, const std::string &label,
                     const ReadStep &read_step, std::uint64_t poll_interval_ms, LoopClock &clock)
{
    ReaderLoopState state(label);
    // Published timestamps are seconds since the loop started, taken at the start of each poll.
    const auto started = clock.now();
    const auto interval = std::chrono::milliseconds(poll_interval_ms);
    // The first deadline is therefore started + interval, and each later one is a further interval
    // on.
    auto deadline = started;
    while (!stop.load()) {
        const auto poll_start = clock.now();
        const double timestamp = std::chrono::duration<double>(poll_start - started).count();
        auto read = read_step();
        // A stop cuts the link short; the failed read that follows is not the controller's fault.
        if (!read.ok() && stop.load())
            return;
        // ReaderLoopState decides which events a result produces and whether the loop must end.
        PollOutcome outcome = read.ok() ? state.on_read(timestamp, std::move(read).value())
                                        : state.on_read_failed(read.error());
        for (auto &event : outcome.events)
            events.publish(std::move(event.name), std::move(event.payload));
        if (outcome.stop)
            return;
        // Polls start on a fixed grid, whatever a read took; a poll that overran starts the next
        // one at once rather than bunching several to catch up.
        deadline += interval;
        // For example, with a 1000 ms interval, a poll started at 0 that took 1300 ms finds its
        // deadline of 1000 already past. The deadline moves to 1300, so the next poll starts at
        // once and the grid continues from 2300.
        if (const auto now = clock.now(); deadline < now)
            deadline = now;
        for (auto now = clock.now(); now < deadline && !stop.load(); now = clock.now()) {
            // Rounding up keeps a sub-millisecond remainder from becoming a 0 ms sleep that would
            // spin; 0.4 ms left sleeps 1 ms.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            clock.sleep_for(std::min<std::chrono::milliseconds>(left, pacing_step));
        }
    }
}

Result<ReaderHandle> start_s7_reader(EventPublisher &events, S7Session session, std::optional<RegisterMap> map,
                                     std::uint64_t poll_interval_ms, std::shared_ptr<LoopClock> clock,
                                     std::shared_ptr<StreamInterrupt> interrupt)
{
    // The time-out is set while the session is still a local value, before it moves into the
    // shared pointer the thread owns.
    session.set_read_timeout(s7_loop_read_timeout);
    std::optional<S7RegisterMap> s7_map;
    // A Modbus map handed to the S7 reader is dropped, so that loop runs as if no map were
    // configured.
    if (map && std::holds_alternative<S7RegisterMap>(*map))
        s7_map = std::get<S7RegisterMap>(std::move(*map));
    // events is captured by reference, so the publisher must outlive the reader thread. The
    // clock's shared pointer keeps it alive for the same span.
    auto body = [&events, session = std::make_shared<S7Session>(std::move(session)), s7_map = std::move(s7_map),
                 poll_interval_ms, clock](const std::atomic<bool> &stop) mutable {
        // Created once per thread, so the missing-map warning is written once rather than on every
        // poll.
        LogOnce once;
        ReadStep read = [&]() -> Result<std::optional<std::vector<DbBlock>>> {
            if (!s7_map) {
                once.write(LogLevel::Warn, "[S7 reader] No register map — skipping DB reads. Configure a register map for this roaster.");
                // With no map, S7 returns a present but empty block list, whereas Modbus without a
                // map returns an absent list.
                return std::optional<std::vector<DbBlock>>(std::vector<DbBlock>{});
            }
            // When reading the blocks fails, the step returns that failure to the loop.
            QV_TRY_ASSIGN(auto blocks, read_db_blocks(*session, *s7_map));
            return std::optional<std::vector<DbBlock>>(std::move(blocks));
        };
        run_reader_loop(events, stop, "S7", read, poll_interval_ms, *clock);
    };
    return spawn_reader("S7", std::move(interrupt), std::move(body));
}

Result<ReaderHandle> start_modbus_reader(EventPublisher &events, ModbusSession session,
                                         std::optional<RegisterMap> map, std::uint64_t poll_interval_ms,
                                         std::shared_ptr<LoopClock> clock, std::shared_ptr<StreamInterrupt> interrupt)
{
    std::optional<ModbusRegisterMap> modbus_map;
    if (map && std::holds_alternative<ModbusRegisterMap>(*map))
        modbus_map = std::get<ModbusRegisterMap>(std::move(*map));
    auto body = [&events, session = std::make_shared<ModbusSession>(std::move(session)),
                 modbus_map = std::move(modbus_map), poll_interval_ms, clock](const std::atomic<bool> &stop) mutable {
        LogOnce once;
        ReadStep read = [&]() -> Result<std::optional<std::vector<DbBlock>>> {
            if (!modbus_map) {
                once.write(LogLevel::Warn, "[Modbus reader] No register map configured. Cannot parse sensor data.");
                // The list is absent here, not empty, which marks a Modbus loop that has no map.
                return std::optional<std::vector<DbBlock>>();
            }
            QV_TRY_ASSIGN(auto range, read_modbus_grouped(*session, *modbus_map));
            // The values are decoded and the debug counter advances only after the whole grouped
            // read has succeeded.
            DbBlock block = modbus_block(*modbus_map, range);
            report_modbus_read(*modbus_map, range, block);
            return std::optional<std::vector<DbBlock>>(std::vector<DbBlock>{std::move(block)});
        };
        run_reader_loop(events, stop, "Modbus", read, poll_interval_ms, *clock);
    };
    return spawn_reader("Modbus", std::move(interrupt), std::move(body));
}

}  // namespace quelvane
