/*
 * Guards the single recording session. Each move checks the current lifecycle and then either
 * changes it, with the source and id where the move sets them, or returns a SessionRefusal.
 * refusal_key and refusal_text turn a refusal into a translation key or a log phrase. A roast goes
 * from idle, or from a countdown, to recording, then to stopping, then to saved or discarded.
 * refuse_busy is the shared check that blocks a new start while another roast holds the session.
 * takes uses the same state to decide which incoming samples are kept.
 */
#include "roasting/recording_session.h"

namespace quelvane {

std::string_view refusal_key(SessionRefusal refusal)
{
    switch (refusal) {
    case SessionRefusal::roast_recording: return "roasting:session.roastRecording";
    case SessionRefusal::roast_saving: return "roasting:session.roastSaving";
    case SessionRefusal::countdown_running: return "roasting:session.countdownRunning";
    case SessionRefusal::not_recording: return "roasting:session.notRecording";
    case SessionRefusal::not_stopping: return "roasting:session.notStopping";
    case SessionRefusal::not_counting_down: return "roasting:session.notCountingDown";
    case SessionRefusal::no_source: return "roasting:session.noSource";
    }
    // Reached only for a value outside the enumerators, since every case above returns.
    return "roasting:session.notRecording";
}

std::string_view refusal_text(SessionRefusal refusal)
{
    switch (refusal) {
    case SessionRefusal::roast_recording: return "a roast is recording";
    case SessionRefusal::roast_saving: return "the stopped roast is still being saved";
    case SessionRefusal::countdown_running: return "a start delay is counting down";
    case SessionRefusal::not_recording: return "no roast is recording";
    case SessionRefusal::not_stopping: return "no roast is being stopped";
    case SessionRefusal::not_counting_down: return "no start delay is counting down";
    case SessionRefusal::no_source: return "a recording needs a source";
    }
    return "refused";
}

RecordingSession::Move RecordingSession::refuse_busy() const
{
    switch (m_lifecycle) {
    case RoastLifecycle::recording: return SessionRefusal::roast_recording;
    case RoastLifecycle::stopping: return SessionRefusal::roast_saving;
    case RoastLifecycle::countdown: return SessionRefusal::countdown_running;
    // Idle, saved and discarded leave the session free, so a finished roast does not block the
    // next one.
    default: return {};
    }
}

RecordingSession::Move RecordingSession::can_start(RoastSource source) const
{
    if (source == RoastSource::none)
        return SessionRefusal::no_source;
    // The countdown is the live roast's own start delay: only the roaster's recording may follow it.
    if (m_lifecycle == RoastLifecycle::countdown && source == RoastSource::roaster)
        return {};
    return refuse_busy();
}

RecordingSession::Move RecordingSession::start_countdown()
{
    if (auto busy = refuse_busy(); !busy.ok())
        return busy;
    m_lifecycle = RoastLifecycle::countdown;
    // The source is set now, so takes accepts roaster samples throughout the countdown instead of
    // a leftover or empty source.
    m_source = RoastSource::roaster;
    return {};
}

RecordingSession::Move RecordingSession::cancel_countdown()
{
    if (m_lifecycle != RoastLifecycle::countdown)
        return SessionRefusal::not_counting_down;
    m_lifecycle = RoastLifecycle::idle;
    m_source = RoastSource::none;
    return {};
}

RecordingSession::Move RecordingSession::start(std::string session_id, RoastSource source)
{
    if (auto allowed = can_start(source); !allowed.ok())
        return allowed;
    m_lifecycle = RoastLifecycle::recording;
    m_source = source;
    m_session_id = std::move(session_id);
    // Each successful start raises the counter, including a start that follows a countdown, so
    // per-recording state sees a new recording.
    ++m_recording_number;
    return {};
}

RecordingSession::Move RecordingSession::begin_stop()
{
    // Checked before the recording test, so a repeated stop is reported as still saving rather
    // than as not recording.
    if (m_lifecycle == RoastLifecycle::stopping)
        return SessionRefusal::roast_saving;
    if (m_lifecycle != RoastLifecycle::recording)
        return SessionRefusal::not_recording;
    m_lifecycle = RoastLifecycle::stopping;
    return {};
}

RecordingSession::Move RecordingSession::finish_stop(StopOutcome outcome)
{
    if (m_lifecycle != RoastLifecycle::stopping)
        return SessionRefusal::not_stopping;
    // The source and id stay as they were. Once the roast is saved or discarded, takes accepts
    // only roaster samples.
    m_lifecycle = outcome == StopOutcome::saved ? RoastLifecycle::saved : RoastLifecycle::discarded;
    return {};
}

RecordingSession::Move RecordingSession::end_unsaved()
{
    if (m_lifecycle != RoastLifecycle::recording)
        return SessionRefusal::not_recording;
    // Skips stopping, so no save step follows and finish_stop would refuse.
    m_lifecycle = RoastLifecycle::discarded;
    return {};
}

bool RecordingSession::takes(RoastSource origin) const
{
    if (m_lifecycle == RoastLifecycle::recording || m_lifecycle == RoastLifecycle::countdown)
        return origin == m_source;
    // Idle, stopping, saved and discarded all keep roaster samples, which feed the readouts.
    return origin == RoastSource::roaster;
}

}  // namespace quelvane
