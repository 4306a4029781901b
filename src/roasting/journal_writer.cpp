/*
 * Builds incremental journal-append requests from the roast state. next compares the state with
 * what the last confirmed write recorded: the session, rewrite count, point and control counts,
 * and event list. It sends only what is newer and marks the batch in flight. written adopts the
 * batch's counts as the new confirmed position, while failed only clears the in-flight flag, so
 * the unconfirmed entries go out again.
 */
#include "roasting/journal_writer.h"

#include "roasting/stored_curve.h"

#include <span>

namespace quelvane {

namespace {

bool is_replay(const std::string &session_id)
{
    return session_id.starts_with("replay");
}

}  // namespace

std::optional<JournalWriter::Batch> JournalWriter::next(const RoastState &state, MonotonicClock::time_point now,
                                                        bool force)
{
    // Only one request is out at a time, and replay sessions are never journaled.
    if (m_in_flight || !state.session_id() || is_replay(*state.session_id()))
        return std::nullopt;
    if (!force && m_last_write && now - *m_last_write < interval)
        return std::nullopt;

    const std::string &session_id = *state.session_id();
    const auto &points = state.points();
    const auto &controls = state.control_events();
    // A new recording, or a timeline that lost entries, starts the journal afresh.
    const bool restart = session_id != m_session_id || state.rewrites() != m_rewrites || points.size() < m_points ||
                         controls.size() < m_control_events;
    const std::size_t points_from = restart ? 0 : m_points;
    const std::size_t controls_from = restart ? 0 : m_control_events;

    // The whole event list is built and compared, since events can be edited or removed, not only
    // appended.
    Json events = Json::array();
    for (const auto &event : state.events().events())
        events.push_back(event_to_json(event));
    const bool events_changed = restart || events != m_events;
    // Nothing new: no request is made and nothing is marked in flight.
    if (!restart && !events_changed && points.size() == points_from && controls.size() == controls_from)
        return std::nullopt;

    Batch batch;
    batch.session_id = session_id;
    batch.rewrites = state.rewrites();
    batch.points = points.size();
    batch.control_events = controls.size();
    batch.events = events;
    batch.request = Json::object();
    batch.request["sessionId"] = session_id;
    if (restart)
        batch.request["reset"] = true;
    batch.request["points"] = stored_points(std::span(points).subspan(points_from));
    batch.request["controlEvents"] = stored_control_events(std::span(controls).subspan(controls_from));
    if (events_changed)
        batch.request["events"] = std::move(events);
    m_in_flight = true;
    return batch;
}

void JournalWriter::written(const Batch &batch, MonotonicClock::time_point now)
{
    // The counts come from the batch, not from the current state, so entries recorded while the
    // request was out go in the next batch.
    m_session_id = batch.session_id;
    m_rewrites = batch.rewrites;
    m_points = batch.points;
    m_control_events = batch.control_events;
    m_events = batch.events;
    m_last_write = now;
    m_in_flight = false;
}

}  // namespace quelvane
