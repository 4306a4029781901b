#pragma once

#include "lib/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

/// Where the samples of a roast come from; also the origin of one sample.
enum class RoastSource { none, roaster, replay, handoff };

/// Where a roast stands, from the idle workspace to the stored (or thrown away) batch.
enum class RoastLifecycle { idle, countdown, recording, stopping, saved, discarded };

/// How a stop ended.
enum class StopOutcome { saved, discarded };

/// Why the session refused a move; `refusal_key` names the text the screen shows.
enum class SessionRefusal {
    roast_recording,    ///< another roast records
    roast_saving,       ///< the stopped roast is still being saved
    countdown_running,  ///< a start delay counts down for a live roast
    not_recording,
    not_stopping,
    not_counting_down,
    no_source,
};

/// The translation key ("roasting:session.…") of a refusal.
std::string_view refusal_key(SessionRefusal refusal);
/// The refusal in plain English, for logs.
std::string_view refusal_text(SessionRefusal refusal);

/// The one answer to "which roast is being recorded, and where do its samples come from": a source
/// and a lifecycle, moved only by the functions below, each of which refuses a move that would mix
/// two roasts or drop one. A sample is recorded only when its origin is the session's source.
class RecordingSession
{
public:
    using Move = Result<void, SessionRefusal>;

    RoastSource source() const { return m_source; }
    RoastLifecycle lifecycle() const { return m_lifecycle; }
    const std::optional<std::string> &session_id() const { return m_session_id; }
    /// Counts the recordings started, so per-recording state elsewhere can tell a new one.
    std::uint64_t recording_number() const { return m_recording_number; }

    bool is_recording() const { return m_lifecycle == RoastLifecycle::recording; }
    bool is_stopping() const { return m_lifecycle == RoastLifecycle::stopping; }
    bool is_counting_down() const { return m_lifecycle == RoastLifecycle::countdown; }
    /// Recording, or stopped and not stored or discarded yet: a roast that may still be lost.
    bool holds_unsaved_roast() const { return is_recording() || is_stopping(); }
    /// Recording a roast fed by `source`.
    bool is_recording_from(RoastSource source) const { return is_recording() && m_source == source; }

    /// Whether a recording from `source` may start now (what `start` would answer).
    Move can_start(RoastSource source) const;
    /// A start delay for a live roast.
    Move start_countdown();
    Move cancel_countdown();
    /// Starts recording `session_id` from `source` (after a countdown only from the roaster).
    Move start(std::string session_id, RoastSource source);
    /// Recording ends; the roast waits to be saved or discarded.
    Move begin_stop();
    Move finish_stop(StopOutcome outcome);
    /// Recording ends and nothing will be stored (a replay stopped from its own bar).
    Move end_unsaved();

    /// Whether a sample from `origin` belongs to the workspace now: while a roast records or counts
    /// down, only its source's; otherwise only the roaster's, which the readouts show.
    bool takes(RoastSource origin) const;

private:
    Move refuse_busy() const;

    RoastSource m_source = RoastSource::none;
    RoastLifecycle m_lifecycle = RoastLifecycle::idle;
    std::optional<std::string> m_session_id;
    std::uint64_t m_recording_number = 0;
};

}  // namespace quelvane
