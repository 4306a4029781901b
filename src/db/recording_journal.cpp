/*
 * Keeps an in-progress roast in the database as a journal. Each session has one
 * `recording_journals` row with running counts, the latest values and the latest events, plus
 * numbered `recording_journal_chunks` rows that hold each appended batch of points and control
 * events. `start_journal` creates the row and `append_to_journal` adds to it in a transaction of
 * its own. `unfinished_recordings` and `journal_holds_unsaved_roast` read journals of sessions
 * that have no end time. `recovery_request` turns a journal back into a save request by joining
 * its chunks in order, and `retire_journal` deletes both kinds of row without opening a
 * transaction of its own.
 */
#include "db/recording_journal.h"

#include "db/sql_execute.h"
#include "db/sqlite_transaction.h"
#include "roasting/batch_name.h"
#include "roasting/stored_curve.h"

#include <sqlite3.h>

namespace quelvane {

// `lastTime` comes out as JSON null while no point has been written.
void to_json(Json &out, const UnfinishedRecording &recording)
{
    out = Json::object();
    out["sessionId"] = recording.session_id;
    out["startTime"] = recording.start_time;
    out["points"] = recording.points;
    out["lastTime"] = optional_json(recording.last_time);
}

namespace {

AppError journal_error(std::string_view step, const SqliteFailure &failure)
{
    return AppError::database(std::string(step) + " failed: " + failure.message);
}

// A NULL column gives nullopt instead of the 0.0 a plain double read would give.
std::optional<double> optional_double(const SqliteStatement &statement, int column)
{
    if (statement.column_type(column) == SQLITE_NULL)
        return std::nullopt;
    return statement.column_double(column);
}

// A NULL column reads as an empty string, for text columns that may be unset.
std::string text_or_empty(const SqliteStatement &statement, int column)
{
    return statement.column_type(column) == SQLITE_NULL ? std::string() : std::string(statement.column_text(column));
}

// Converts each event with `event_to_json`, in list order, into a JSON array.
Json events_json(const RoastEventList &events)
{
    Json list = Json::array();
    for (const auto &event : events.events())
        list.push_back(event_to_json(event));
    return list;
}

}  // namespace

Result<void> append_to_journal(SqliteConnection &connection, const JournalAppend &append, const std::string &now)
{
    // Points and control events are cleaned first, so the counters, the last values and the stored
    // chunk all describe the same rows.
    const Json points = clean_stored_points(append.points);
    const Json control_events = clean_stored_control_events(append.control_events);
    const bool has_rows = !points.empty() || !control_events.empty();
    std::optional<double> last_time, last_bt, last_et;
    // The last cleaned point supplies the latest time, BT and ET from its first three entries; for
    // example, a last point of [120.5, 201.3, 245.0] gives time 120.5, BT 201.3 and ET 245.0.
    if (!points.empty()) {
        last_time = points.back()[0].get<double>();
        last_bt = points.back()[1].get<double>();
        last_et = points.back()[2].get<double>();
    }
    std::optional<std::string> events;
    // Events are serialized only when the append carries them; otherwise nullopt binds as NULL,
    // and COALESCE keeps the stored events.
    if (append.events)
        events = events_json(*append.events).dump();

    auto transaction = SqliteTransaction::begin(connection);
    if (!transaction.ok())
        return journal_error("BEGIN", transaction.error());
    // The journal exists from `session_start` until the batch is saved or discarded. A write that
    // arrives later must not start another one: it would outlive the batch it belongs to.
    if (append.reset) {
        // A reset removes all chunks and zeroes the counters but leaves `events_json`, which this
        // same append may replace. With no journal row both statements match nothing, and the
        // RETURNING check below reports the missing journal.
        auto cleared = execute(connection, "DELETE FROM recording_journal_chunks WHERE session_id = ?1",
                               append.session_id);
        if (cleared.ok())
            cleared = execute(connection,
                              "UPDATE recording_journals SET chunks = 0, points = 0, last_time = NULL, "
                              "last_bt = NULL, last_et = NULL WHERE session_id = ?1",
                              append.session_id);
        if (!cleared.ok())
            return journal_error("Restarting the journal", cleared.error());
    }

    // An append that has nothing left after cleaning still updates the events and `updated_at`,
    // but it adds no chunk and no points.
    const std::int64_t added_chunks = has_rows ? 1 : 0;
    const auto added_points = static_cast<std::int64_t>(points.size());
    // RETURNING gives the new chunk count, which becomes the new chunk's number. With 3 chunks
    // stored, a non-empty append sets `chunks` to 4 and numbers its chunk 4; after a reset, the
    // first chunk is numbered 1.
    auto updated = prepare_bound(connection,
                                 "UPDATE recording_journals SET chunks = chunks + ?1, points = points + ?2, "
                                 "last_time = COALESCE(?3, last_time), last_bt = COALESCE(?4, last_bt), "
                                 "last_et = COALESCE(?5, last_et), events_json = COALESCE(?6, events_json), "
                                 "updated_at = ?7 WHERE session_id = ?8 RETURNING chunks",
                                 added_chunks, added_points, last_time, last_bt, last_et, events, now,
                                 append.session_id);
    if (!updated.ok())
        return journal_error("Writing the journal", updated.error());
    auto row = updated->step();
    if (!row.ok())
        return journal_error("Writing the journal", row.error());
    // No row means no journal exists for the session. Returning here before the commit leaves
    // nothing of this append committed.
    if (!row.value())
        return AppError::database("Writing the journal failed: no journal for " + append.session_id);
    const std::int64_t chunk = updated->column_int64(0);
    // Drives the UPDATE … RETURNING statement to its end before the chunk insert runs on the same
    // connection.
    if (auto finished = updated->run(); !finished.ok())
        return journal_error("Writing the journal", finished.error());

    // The chunk row is written only when there are cleaned rows, which matches the +1 added to
    // `chunks` above.
    if (has_rows) {
        auto inserted = execute(connection,
                                "INSERT INTO recording_journal_chunks (session_id, chunk, points_json, "
                                "control_events_json) VALUES (?1, ?2, ?3, ?4)",
                                append.session_id, chunk, points.dump(), control_events.dump());
        if (!inserted.ok())
            return journal_error("Writing the journal", inserted.error());
    }
    if (auto committed = transaction->commit(); !committed.ok())
        return journal_error("COMMIT", committed.error());
    return {};
}

// A plain INSERT, unlike the OR IGNORE in `continue_recording`: an existing journal row that
// conflicts is not skipped here, and the call fails.
Result<void, SqliteFailure> start_journal(SqliteConnection &connection, const std::string &session_id,
                                          const std::string &now)
{
    return execute(connection, "INSERT INTO recording_journals (session_id, updated_at) VALUES (?1, ?2)", session_id,
                   now);
}

// True only when the session has no end time and no saved `data_points_json`, and its journal
// holds at least one chunk or events other than '[]'. A NULL `events_json` makes the `<>` test
// NULL, so then only the chunk count decides.
Result<bool> journal_holds_unsaved_roast(SqliteConnection &connection, const std::string &session_id)
{
    auto statement = prepare_bound(connection,
                                   "SELECT 1 FROM recording_journals j JOIN roast_sessions s ON s.id = j.session_id "
                                   "WHERE j.session_id = ?1 AND s.end_time IS NULL AND s.data_points_json IS NULL "
                                   "AND (j.chunks > 0 OR j.events_json <> '[]')",
                                   session_id);
    if (!statement.ok())
        return journal_error("Reading the journal", statement.error());
    auto row = statement->step();
    if (!row.ok())
        return journal_error("Reading the journal", row.error());
    return row.value();
}

// Deletes chunks before the journal row and stops at the first failing statement; atomicity
// depends on a transaction opened by the caller.
Result<void, SqliteFailure> retire_journal(SqliteConnection &connection, const std::string &session_id)
{
    for (const char *sql : {"DELETE FROM recording_journal_chunks WHERE session_id = ?1",
                            "DELETE FROM recording_journals WHERE session_id = ?1"})
        QV_TRY(execute(connection, sql, session_id));
    return {};
}

// Unlike `journal_holds_unsaved_roast`, this also lists journals that hold no chunks. Sorting by
// start time and then by id gives sessions with equal start times a fixed order.
Result<std::vector<UnfinishedRecording>> unfinished_recordings(SqliteConnection &connection)
{
    auto statement = connection.prepare(
        "SELECT s.id, s.start_time, j.points, j.last_time FROM recording_journals j "
        "JOIN roast_sessions s ON s.id = j.session_id WHERE s.end_time IS NULL ORDER BY s.start_time, s.id");
    if (!statement.ok())
        return journal_error("Listing unfinished recordings", statement.error());
    std::vector<UnfinishedRecording> recordings;
    for (;;) {
        auto row = statement->step();
        if (!row.ok())
            return journal_error("Listing unfinished recordings", row.error());
        if (!row.value())
            break;
        // The id column is read directly, while a NULL start time becomes an empty string and a
        // NULL `last_time` becomes nullopt.
        recordings.push_back({std::string(statement->column_text(0)), text_or_empty(*statement, 1),
                              statement->column_int64(2), optional_double(*statement, 3)});
    }
    return recordings;
}

// Looks up only journals whose session has no end time, so a saved batch cannot be recovered
// twice.
Result<SaveBatchRequest> recovery_request(SqliteConnection &connection, const std::string &session_id)
{
    auto journal = prepare_bound(connection,
                                 "SELECT j.events_json, j.updated_at, r.model, s.name FROM recording_journals j "
                                 "JOIN roast_sessions s ON s.id = j.session_id "
                                 "LEFT JOIN roasters r ON r.id = s.roaster_id "
                                 "WHERE j.session_id = ?1 AND s.end_time IS NULL",
                                 session_id);
    if (!journal.ok())
        return journal_error("Reading the journal", journal.error());
    auto found = journal->step();
    if (!found.ok())
        return journal_error("Reading the journal", found.error());
    if (!found.value())
        return AppError::database("No unfinished recording: " + session_id);

    SaveBatchRequest request;
    request.session_id = session_id;
    // Marks the request as recovered for `save_batch`; all other edited fields stay unset except
    // the name below.
    request.recovered = true;
    // A NULL `events_json` is passed on as an empty string instead of being read as text.
    request.recording.events = events_from_json(read_stored_array(Json(text_or_empty(*journal, 0))));
    // A name given when the recording started is kept; otherwise the batch is named as the save
    // dialog would have named it when the roast was last written.
    if (journal->column_type(3) == SQLITE_NULL)
        request.name = default_batch_name(text_or_empty(*journal, 2), text_or_empty(*journal, 1));

    // Chunks are read in chunk-number order, so points and control events come back in the order
    // they were appended; chunks removed by a reset are gone.
    auto chunks = prepare_bound(connection,
                                "SELECT points_json, control_events_json FROM recording_journal_chunks "
                                "WHERE session_id = ?1 ORDER BY chunk",
                                session_id);
    if (!chunks.ok())
        return journal_error("Reading the journal", chunks.error());
    for (;;) {
        auto row = chunks->step();
        if (!row.ok())
            return journal_error("Reading the journal", row.error());
        if (!row.value())
            break;
        // The points of all chunks are joined into one list, and so are the control events, each
        // keeping its order within its chunk.
        for (auto &point : read_stored_array(Json(text_or_empty(*chunks, 0))))
            request.recording.points.push_back(std::move(point));
        for (auto &event : read_stored_array(Json(text_or_empty(*chunks, 1))))
            request.recording.control_events.push_back(std::move(event));
    }
    return request;
}

}  // namespace quelvane
