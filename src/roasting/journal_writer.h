#pragma once

#include "lib/json.h"
#include "roasting/monotonic_clock.h"
#include "roasting/roast_state.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quelvane {

/// Keeps a recording's journal in the database close behind the live roast: hands out
/// `session_journal_append` requests with what was recorded since the last confirmed write, at most
/// one a second, so the journal is never more than about two seconds behind. Each request carries only
/// the new points and control changes (the cost does not grow with the roast), the event list only when
/// it changed, and asks for a fresh start when the timeline was cleared or restarted at charge.
///
/// Sans I/O: the owner sends the request and reports how it went with `written` or `failed`; one
/// request is out at a time, and after a failure the next one carries everything not yet confirmed.
class JournalWriter
{
public:
    static constexpr std::chrono::milliseconds interval{1000};

    struct Batch
    {
        Json request;  ///< the `request` argument of `session_journal_append`

    private:
        friend class JournalWriter;
        std::string session_id;
        std::uint64_t rewrites = 0;
        std::size_t points = 0;
        std::size_t control_events = 0;
        Json events;
    };

    /// The next write when one is due: something new, and `interval` since the last write (or
    /// `force`, at the end of a recording). Nothing for a replay session or before a session exists.
    std::optional<Batch> next(const RoastState &state, MonotonicClock::time_point now, bool force = false);
    /// The back end stored `batch`.
    void written(const Batch &batch, MonotonicClock::time_point now);
    /// The write of the batch handed out last failed; its entries go out again with the next one.
    void failed() { m_in_flight = false; }

private:
    std::string m_session_id;
    std::uint64_t m_rewrites = 0;
    std::size_t m_points = 0;
    std::size_t m_control_events = 0;
    Json m_events;  // the list last written; null before the first write
    std::optional<MonotonicClock::time_point> m_last_write;
    bool m_in_flight = false;
};

}  // namespace quelvane
