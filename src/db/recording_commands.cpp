/*
 * Decodes the JSON requests of the recording and recovery commands and registers their handlers on
 * the shared connection. Each handler reads the clock once, then runs all of its statements
 * through `with_lock`, so one command's statements never mix with another's. Handlers that end a
 * recording take a claim from `RecordingLocks` before any write and call `ended()` on it only
 * after their work has succeeded. `session_continue` takes this process's hold on a recording
 * through `continue_recording`, while `session_journal_append` and `recovery_list` write or read
 * without taking a claim.
 */
#include "db/recording_commands.h"

#include "db/batch_save.h"
#include "db/db_connection.h"
#include "db/recording_journal.h"
#include "db/sql_execute.h"
#include "db/sqlite_transaction.h"
#include "lib/command_registry.h"
#include "roasting/stored_curve.h"

namespace quelvane {

// Only `startTime` is required. Missing ids, notes and the required names fall back to empty
// strings, charge temperature and weight fall back to 0, and the optional names and ids stay
// empty.
template <>
struct Decoder<NewSessionRow>
{
    static NewSessionRow decode(const Json &value)
    {
        expect_object(value, "struct NewSessionRow");
        return NewSessionRow{
            .bean_id = field_or<std::string>(value, "beanId", ""),
            .profile_id = optional_field<std::string>(value, "profileId"),
            .product_id = optional_field<std::string>(value, "productId"),
            .roaster_id = field_or<std::string>(value, "roasterId", ""),
            .start_time = field<std::string>(value, "startTime"),
            .charge_temp = field_or<double>(value, "chargeTemp", 0),
            .charge_weight = field_or<double>(value, "chargeWeight", 0),
            .notes = field_or<std::string>(value, "notes", ""),
            .name = optional_field<std::string>(value, "name"),
            .operator_name = optional_field<std::string>(value, "operator"),
            .bean_name = optional_field<std::string>(value, "beanName"),
            .profile_name = optional_field<std::string>(value, "profileName"),
            .product_name = optional_field<std::string>(value, "productName"),
            .roaster_name = optional_field<std::string>(value, "roasterName"),
        };
    }
};

namespace {

// A missing or null key gives an empty array, so callers never see null; any other non-array value
// throws DecodeError naming the key. For example, {"points": null} yields [].
Json array_field(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw DecodeError("invalid type for `" + std::string(key) + "`: expected a sequence");
    return *it;
}

// Unlike `array_field`, this keeps "no events given" apart from an empty list. Absent or null
// gives nullopt, which lets an append leave the stored events untouched through the COALESCE in
// `append_to_journal`.
std::optional<RoastEventList> optional_events(const Json &object)
{
    const auto it = object.find("events");
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_array())
        throw DecodeError("invalid type for `events`: expected a sequence");
    return events_from_json(*it);
}

}  // namespace

template <>
struct Decoder<SaveBatchRequest>
{
    static SaveBatchRequest decode(const Json &value)
    {
        expect_object(value, "struct SaveBatchRequest");
        // Only `sessionId` is required. Absent `events` become an empty list for the save, and
        // every edited detail stays an empty optional when it is not sent.
        SaveBatchRequest request{
            .session_id = field<std::string>(value, "sessionId"),
            .new_row = optional_field<NewSessionRow>(value, "newSession"),
            .recording = {array_field(value, "points"), array_field(value, "controlEvents"),
                          optional_events(value).value_or(RoastEventList())},
            .name = optional_field<std::string>(value, "name"),
            .charge_weight = optional_field<double>(value, "chargeWeight"),
            .drop_weight = optional_field<double>(value, "dropWeight"),
            .drop_temp = optional_field<double>(value, "dropTemp"),
            .roast_level = optional_field<std::string>(value, "roastLevel"),
            .notes = optional_field<std::string>(value, "notes"),
            .rating = optional_field<std::uint8_t>(value, "rating"),
            .profile_id = optional_field<std::string>(value, "profileId"),
            .profile_name = optional_field<std::string>(value, "profileName"),
            .product_id = optional_field<std::string>(value, "productId"),
            .product_name = optional_field<std::string>(value, "productName"),
            .bean_id = optional_field<std::string>(value, "beanId"),
        };
        return request;
    }
};

template <>
struct Decoder<JournalAppend>
{
    // `reset` defaults to false, and `events` stays nullopt when absent so that the journal keeps
    // the events it already holds.
    static JournalAppend decode(const Json &value)
    {
        expect_object(value, "struct JournalAppend");
        return JournalAppend{
            .session_id = field<std::string>(value, "sessionId"),
            .reset = field_or<bool>(value, "reset", false),
            .points = array_field(value, "points"),
            .control_events = array_field(value, "controlEvents"),
            .events = optional_events(value),
        };
    }
};

/// A roast taken over from another device, which this installation records from now on.
struct ContinuedRecording
{
    // The id under which the lock, the session row and the journal are created.
    std::string session_id;
    // Passed to `insert_session_row` with the id and the current timestamp.
    NewSessionRow row;
};

template <>
struct Decoder<ContinuedRecording>
{
    static ContinuedRecording decode(const Json &value)
    {
        expect_object(value, "struct ContinuedRecording");
        // Both fields are read with `field`, unlike the optional `newSession` of a save request.
        return ContinuedRecording{.session_id = field<std::string>(value, "sessionId"),
                                  .row = field<NewSessionRow>(value, "newSession")};
    }
};

namespace {

/// Starts the stored life of a recording begun elsewhere: its row (unless this database has one) and
/// an empty journal, under this process's lock, as `session_start` does for a roast begun here.
Result<void> continue_recording(SqliteConnection &connection, RecordingLocks &locks, const ContinuedRecording &request,
                                const std::string &now)
{
    // `locked_now` is what `hold` reports. A failure drops the lock only when it was true, so a
    // lock this process already held before this call survives a failed attempt.
    QV_TRY_ASSIGN(const bool locked_now, locks.hold(request.session_id));
    // Every failure after `hold` goes through here, so each one releases a lock taken by this call
    // and carries the same message form.
    const auto abandon = [&](std::string_view step, const SqliteFailure &failure) -> Result<void> {
        if (locked_now)
            locks.drop(request.session_id);
        return AppError::database(std::string(step) + " failed: " + failure.message);
    };
    auto transaction = SqliteTransaction::begin(connection);
    if (!transaction.ok())
        return abandon("BEGIN", transaction.error());
    if (auto inserted = insert_session_row(connection, request.session_id, request.row, now); !inserted.ok())
        return abandon("Creating the session", inserted.error());
    // OR IGNORE lets a repeated continuation leave an existing journal row, with its chunks and
    // counters, as it is instead of failing on a conflict.
    if (auto journal = execute(connection,
                               "INSERT OR IGNORE INTO recording_journals (session_id, updated_at) VALUES (?1, ?2)",
                               request.session_id, now);
        !journal.ok())
        return abandon("Starting the journal", journal.error());
    // On success the lock stays held, so this process keeps recording the session until a save or
    // discard ends it.
    if (auto committed = transaction->commit(); !committed.ok())
        return abandon("COMMIT", committed.error());
    return {};
}

/// Removes an unfinished recording for good; a finished batch is never touched here.
Result<void> discard_recording(SqliteConnection &connection, const std::string &session_id)
{
    // The check and all the deletes share one transaction, so a failed delete leaves the recording
    // whole.
    auto transaction = SqliteTransaction::begin(connection);
    if (!transaction.ok())
        return AppError::database("BEGIN failed: " + transaction.error().message);
    // The join and the `end_time IS NULL` test refuse a saved batch even when a journal row for it
    // still exists.
    auto unfinished = prepare_bound(connection,
                                    "SELECT 1 FROM recording_journals j JOIN roast_sessions s ON s.id = j.session_id "
                                    "WHERE j.session_id = ?1 AND s.end_time IS NULL",
                                    session_id);
    if (!unfinished.ok())
        return AppError::database("Discarding the recording failed: " + unfinished.error().message);
    auto found = unfinished->step();
    if (!found.ok())
        return AppError::database("Discarding the recording failed: " + found.error().message);
    if (!found.value())
        return AppError::database("No unfinished recording: " + session_id);
    // Replacing the statement releases the finished SELECT before the deletes run on the same
    // connection.
    unfinished = SqliteStatement();
    // The journal goes with the session row.
    for (const char *sql : {"DELETE FROM roast_events WHERE session_id = ?1",
                            "DELETE FROM roast_phases WHERE session_id = ?1",
                            "DELETE FROM roast_setpoints WHERE session_id = ?1",
                            "DELETE FROM roast_sessions WHERE id = ?1"}) {
        // Child rows are deleted before the session row, so with foreign keys enforced no delete
        // is blocked by rows that still point at the session.
        if (auto deleted = execute(connection, sql, session_id); !deleted.ok())
            return AppError::database("Discarding the recording failed: " + deleted.error().message);
    }
    if (auto committed = transaction->commit(); !committed.ok())
        return AppError::database("COMMIT failed: " + committed.error().message);
    return {};
}

}  // namespace

// Each handler captures the shared connection and the clock by value, and reads the clock once per
// call.
void register_recording_commands(CommandRegistry &registry, std::shared_ptr<DbConnection> db, SessionClock clock)
{
    // Saving, recovering and discarding each end a recording: refused while another process still
    // records it, and its lock goes once the work is done.
    registry.add<SaveBatchRequest>("session_save", {"request"},
                                   [db, clock](SaveBatchRequest request) -> Result<SavedBatch> {
                                       // The timestamp is taken before waiting for the connection
                                       // lock, so it marks when the command arrived rather than
                                       // when it got the connection.
                                       const auto now = utc_timestamp(clock());
                                       return db->with_lock([&](SqliteConnection &connection) -> Result<SavedBatch> {
                                           // If the claim is refused, nothing is written.
                                           // `ended()` is reached only after `save_batch` has
                                           // succeeded, because any earlier error returns through
                                           // QV_TRY_ASSIGN first.
                                           QV_TRY_ASSIGN(auto claim, db->recording_locks().claim(request.session_id));
                                           // `request` is moved into the save and is not used
                                           // again in this handler.
                                           QV_TRY_ASSIGN(auto saved, save_batch(connection, std::move(request), now));
                                           claim.ended();
                                           return saved;
                                       });
                                   });

    // No claim here: `continue_recording` takes the lock through `hold` and keeps it once the work
    // commits.
    registry.add<ContinuedRecording>("session_continue", {"request"},
                                     [db, clock](ContinuedRecording request) -> Result<void> {
                                         const auto now = utc_timestamp(clock());
                                         return db->with_lock([&](SqliteConnection &connection) {
                                             return continue_recording(connection, db->recording_locks(), request, now);
                                         });
                                     });

    // No lock check: `append_to_journal` writes only to an existing journal row and fails when the
    // session has none.
    registry.add<JournalAppend>("session_journal_append", {"request"},
                                [db, clock](JournalAppend append) -> Result<void> {
                                    const auto now = utc_timestamp(clock());
                                    return db->with_lock([&](SqliteConnection &connection) {
                                        return append_to_journal(connection, append, now);
                                    });
                                });

    // A recording another process is still writing is not unfinished business: it is not offered.
    registry.add<>("recovery_list", {}, [db]() -> Result<std::vector<UnfinishedRecording>> {
        // Journals are listed first, then the list is filtered against the lock files, both while
        // the connection lock is held.
        return db->with_lock([&](SqliteConnection &connection) -> Result<std::vector<UnfinishedRecording>> {
            QV_TRY_ASSIGN(auto recordings, unfinished_recordings(connection));
            std::erase_if(recordings, [&](const UnfinishedRecording &recording) {
                return db->recording_locks().recorded_elsewhere(recording.session_id);
            });
            return recordings;
        });
    });

    // Rebuilds the save request from the journal and saves it through the same `save_batch` as
    // `session_save`, returning only the session id.
    registry.add<std::string>("recovery_save", {"sessionId"}, [db, clock](std::string id) -> Result<std::string> {
        const auto now = utc_timestamp(clock());
        return db->with_lock([&](SqliteConnection &connection) -> Result<std::string> {
            QV_TRY_ASSIGN(auto claim, db->recording_locks().claim(id));
            // `recovery_request` fails for an id that has no journal or that already has an end
            // time, so only unfinished recordings get saved.
            QV_TRY_ASSIGN(auto request, recovery_request(connection, id));
            QV_TRY_ASSIGN(auto saved, save_batch(connection, std::move(request), now));
            claim.ended();
            return saved.session_id;
        });
    });

    // Claims the recording like the other ending commands and calls `ended()` only after
    // `discard_recording` has committed.
    registry.add<std::string>("recovery_discard", {"sessionId"}, [db](std::string id) -> Result<void> {
        return db->with_lock([&](SqliteConnection &connection) -> Result<void> {
            QV_TRY_ASSIGN(auto claim, db->recording_locks().claim(id));
            QV_TRY(discard_recording(connection, id));
            claim.ended();
            return {};
        });
    });
}

}  // namespace quelvane
