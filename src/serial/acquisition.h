#pragma once

#include "lib/event_bus.h"
#include "lib/result.h"
#include "serial/loop_clock.h"
#include "serial/register_map.h"
#include "serial/stoppable_thread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

class S7Session;
class ModbusSession;
class StreamInterrupt;
struct DbBlock;

/// One poll's read: the blocks read (absent for a Modbus loop without a map) or the failure.
using ReadStep = std::function<Result<std::optional<std::vector<DbBlock>>>()>;

/// Runs the acquisition loop on the calling thread until `stop` is set or the link or the data
/// stays bad: read, publish "roasting:data" / "roasting:status", then wait for the next poll.
/// Polls start `poll_interval_ms` apart on the monotonic clock (a poll that overran is followed at
/// once); the wait is cut into steps of at most 100 ms so that a stop is noticed promptly.
void run_reader_loop(EventPublisher &events, const std::atomic<bool> &stop, const std::string &label,
                     const ReadStep &read_step, std::uint64_t poll_interval_ms, LoopClock &clock);

/// Starts the S7 acquisition thread on the main connection's session. Only an S7 map is kept; the
/// session's read time-out is lowered to 0.5 s. `interrupt` (a second handle on the session's
/// connection) lets the handle cut a blocked read short when it stops the thread.
Result<ReaderHandle> start_s7_reader(EventPublisher &events, S7Session session, std::optional<RegisterMap> map,
                                     std::uint64_t poll_interval_ms,
                                     std::shared_ptr<LoopClock> clock = system_loop_clock(),
                                     std::shared_ptr<StreamInterrupt> interrupt = nullptr);

/// Starts the Modbus acquisition thread; only a Modbus map is kept.
Result<ReaderHandle> start_modbus_reader(EventPublisher &events, ModbusSession session,
                                         std::optional<RegisterMap> map, std::uint64_t poll_interval_ms,
                                         std::shared_ptr<LoopClock> clock = system_loop_clock(),
                                         std::shared_ptr<StreamInterrupt> interrupt = nullptr);

}  // namespace quelvane
