/*
 * Checks the recording session's state machine. It covers which moves between idle, countdown,
 * recording, stopping, saved and discarded each state and source allows, which refusal a forbidden
 * move returns, and which sample sources a session takes in each state. Sessions are prepared only
 * through legal moves. The last test shows RoastState applying the same rules by refusing a reset
 * while a roast is recording or being saved.
 */
#include "roasting/recording_session.h"
#include "roasting/roast_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {
namespace {

using Lifecycle = RoastLifecycle;
using Source = RoastSource;

/// Brings a session to `lifecycle` with `source` through legal moves.
RecordingSession session_in(Lifecycle lifecycle, Source source)
{
    // The source argument matters only for states reached through start; idle and countdown are
    // reached without naming one.
    RecordingSession session;
    // Every setup move must succeed, or the case would begin from the wrong state.
    const auto must = [](RecordingSession::Move move) { EXPECT_TRUE(move.ok()); };
    switch (lifecycle) {
    case Lifecycle::idle: break;
    case Lifecycle::countdown: must(session.start_countdown()); break;
    case Lifecycle::recording: must(session.start("s", source)); break;
    case Lifecycle::stopping:
        must(session.start("s", source));
        must(session.begin_stop());
        break;
    case Lifecycle::saved:
    case Lifecycle::discarded:
        must(session.start("s", source));
        must(session.begin_stop());
        // Saved and discarded differ only in the outcome passed to finish_stop.
        must(session.finish_stop(lifecycle == Lifecycle::saved ? StopOutcome::saved : StopOutcome::discarded));
        break;
    }
    return session;
}

// One move from a prepared state. refused holds the expected refusal, and the fields to and
// to_source are checked whether or not the move was allowed.
struct MoveCase
{
    const char *name;
    Lifecycle from;
    Source from_source;
    std::function<RecordingSession::Move(RecordingSession &)> move;
    std::optional<SessionRefusal> refused;  // empty: allowed
    Lifecycle to;
    Source to_source;
};

TEST(RecordingSession, EveryMoveIsAllowedOrRefusedAsTheTableSays)
{
    const auto start = [](Source source) {
        return [source](RecordingSession &s) { return s.start("next", source); };
    };
    const auto begin_stop = [](RecordingSession &s) { return s.begin_stop(); };
    const auto saved = [](RecordingSession &s) { return s.finish_stop(StopOutcome::saved); };
    const auto discarded = [](RecordingSession &s) { return s.finish_stop(StopOutcome::discarded); };
    const auto countdown = [](RecordingSession &s) { return s.start_countdown(); };
    const auto cancel = [](RecordingSession &s) { return s.cancel_countdown(); };
    const auto end_unsaved = [](RecordingSession &s) { return s.end_unsaved(); };
    using R = SessionRefusal;
    // A start is allowed from idle, saved and discarded, and from a countdown with the roaster. It
    // is refused while recording or stopping, for a replay during a countdown, and with no source.
    // A refused move leaves lifecycle and source unchanged. Cancelling a countdown returns to idle
    // with no source, while stopping, saving and discarding keep the roast's source.
    const MoveCase cases[] = {
        {"live from idle", Lifecycle::idle, Source::none, start(Source::roaster), {}, Lifecycle::recording, Source::roaster},
        {"replay from idle", Lifecycle::idle, Source::none, start(Source::replay), {}, Lifecycle::recording, Source::replay},
        {"handoff after a save", Lifecycle::saved, Source::roaster, start(Source::handoff), {}, Lifecycle::recording, Source::handoff},
        {"live after a discard", Lifecycle::discarded, Source::replay, start(Source::roaster), {}, Lifecycle::recording, Source::roaster},
        {"nothing to record from", Lifecycle::idle, Source::none, start(Source::none), R::no_source, Lifecycle::idle, Source::none},
        {"replay over a live roast", Lifecycle::recording, Source::roaster, start(Source::replay), R::roast_recording, Lifecycle::recording, Source::roaster},
        {"handoff over a live roast", Lifecycle::recording, Source::roaster, start(Source::handoff), R::roast_recording, Lifecycle::recording, Source::roaster},
        {"live over a replay", Lifecycle::recording, Source::replay, start(Source::roaster), R::roast_recording, Lifecycle::recording, Source::replay},
        {"second live recording", Lifecycle::recording, Source::roaster, start(Source::roaster), R::roast_recording, Lifecycle::recording, Source::roaster},
        {"replay while saving", Lifecycle::stopping, Source::roaster, start(Source::replay), R::roast_saving, Lifecycle::stopping, Source::roaster},
        {"handoff while saving", Lifecycle::stopping, Source::roaster, start(Source::handoff), R::roast_saving, Lifecycle::stopping, Source::roaster},
        {"live after its countdown", Lifecycle::countdown, Source::roaster, start(Source::roaster), {}, Lifecycle::recording, Source::roaster},
        {"replay during a countdown", Lifecycle::countdown, Source::roaster, start(Source::replay), R::countdown_running, Lifecycle::countdown, Source::roaster},
        {"countdown while recording", Lifecycle::recording, Source::replay, countdown, R::roast_recording, Lifecycle::recording, Source::replay},
        {"countdown while saving", Lifecycle::stopping, Source::roaster, countdown, R::roast_saving, Lifecycle::stopping, Source::roaster},
        {"cancel a countdown", Lifecycle::countdown, Source::roaster, cancel, {}, Lifecycle::idle, Source::none},
        {"cancel without one", Lifecycle::recording, Source::roaster, cancel, R::not_counting_down, Lifecycle::recording, Source::roaster},
        {"stop a recording", Lifecycle::recording, Source::replay, begin_stop, {}, Lifecycle::stopping, Source::replay},
        {"second stop", Lifecycle::stopping, Source::roaster, begin_stop, R::roast_saving, Lifecycle::stopping, Source::roaster},
        {"stop with nothing recording", Lifecycle::saved, Source::roaster, begin_stop, R::not_recording, Lifecycle::saved, Source::roaster},
        {"save a stopped roast", Lifecycle::stopping, Source::roaster, saved, {}, Lifecycle::saved, Source::roaster},
        {"discard a stopped roast", Lifecycle::stopping, Source::handoff, discarded, {}, Lifecycle::discarded, Source::handoff},
        {"save before the stop", Lifecycle::recording, Source::roaster, saved, R::not_stopping, Lifecycle::recording, Source::roaster},
        {"save twice", Lifecycle::saved, Source::roaster, saved, R::not_stopping, Lifecycle::saved, Source::roaster},
        {"end a replay unsaved", Lifecycle::recording, Source::replay, end_unsaved, {}, Lifecycle::discarded, Source::replay},
        {"end unsaved while saving", Lifecycle::stopping, Source::replay, end_unsaved, R::not_recording, Lifecycle::stopping, Source::replay},
    };
    for (const auto &c : cases) {
        RecordingSession session = session_in(c.from, c.from_source);
        // The recording number is read before the move, so the check can require exactly one
        // increment for a successful start and none otherwise.
        const auto recordings = session.recording_number();
        const auto answer = c.move(session);
        if (c.refused) {
            ASSERT_FALSE(answer.ok()) << c.name;
            EXPECT_EQ(answer.error(), *c.refused) << c.name;
            // Each refusal maps to a message key under roasting:session.
            EXPECT_TRUE(refusal_key(answer.error()).starts_with("roasting:session.")) << c.name;
        } else {
            EXPECT_TRUE(answer.ok()) << c.name;
        }
        EXPECT_EQ(session.lifecycle(), c.to) << c.name;
        EXPECT_EQ(session.source(), c.to_source) << c.name;
        const bool started = !c.refused && c.to == Lifecycle::recording;
        EXPECT_EQ(session.recording_number(), recordings + (started ? 1 : 0)) << c.name;
        if (started) {
            EXPECT_EQ(session.session_id(), "next") << c.name;
        }
    }
}

TEST(RecordingSession, TakesSamplesOnlyFromTheSourceOfTheRoast)
{
    struct Case
    {
        Lifecycle lifecycle;
        Source source;
        std::vector<Source> taken;
    };
    // Outside a recording the session takes only roaster samples, so the readouts keep following
    // the roaster; during a recording it takes only the roast's own source.
    const Case cases[] = {
        {Lifecycle::idle, Source::none, {Source::roaster}},
        {Lifecycle::countdown, Source::roaster, {Source::roaster}},
        {Lifecycle::recording, Source::roaster, {Source::roaster}},
        {Lifecycle::recording, Source::replay, {Source::replay}},
        {Lifecycle::recording, Source::handoff, {Source::handoff}},
        // After a replay, its late samples are dropped and the readouts follow the roaster again.
        {Lifecycle::stopping, Source::replay, {Source::roaster}},
        {Lifecycle::saved, Source::replay, {Source::roaster}},
        {Lifecycle::discarded, Source::handoff, {Source::roaster}},
    };
    for (const auto &c : cases) {
        const RecordingSession session = session_in(c.lifecycle, c.source);
        for (Source origin : {Source::roaster, Source::replay, Source::handoff}) {
            const bool expected = std::find(c.taken.begin(), c.taken.end(), origin) != c.taken.end();
            EXPECT_EQ(session.takes(origin), expected)
                << static_cast<int>(c.lifecycle) << '/' << static_cast<int>(c.source) << " origin "
                << static_cast<int>(origin);
        }
    }
}

TEST(RecordingSession, ARoastBeingRecordedOrSavedCannotBeWipedByAReset)
{
    RoastState state;
    ASSERT_TRUE(state.start_roasting("live").ok());
    DataPoint point;
    point.timestamp = 1;
    state.add_data_point(point);
    // Reset is refused while recording and again while stopping, and the point and the session id
    // survive both refusals.
    EXPECT_EQ(state.reset().error(), SessionRefusal::roast_recording);
    ASSERT_TRUE(state.begin_stop().ok());
    EXPECT_EQ(state.reset().error(), SessionRefusal::roast_saving);
    EXPECT_EQ(state.points().size(), 1U);
    EXPECT_EQ(state.session_id(), "live");
    ASSERT_TRUE(state.finish_stop(StopOutcome::saved).ok());
    // Once the roast is saved, reset succeeds and clears its points.
    EXPECT_TRUE(state.reset().ok());
    EXPECT_TRUE(state.points().empty());
    EXPECT_EQ(state.recording_number(), 1U) << "the count of recordings survives a reset";
}

}  // namespace
}  // namespace quelvane
