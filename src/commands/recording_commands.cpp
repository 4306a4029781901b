/*
 * Decodes the JSON arguments of the recording and recovery commands and registers five commands:
 * save a finished batch, append to a session's recording journal, and list, save or discard
 * unfinished recordings. Each command does its database work inside `DbConnection::with_lock`, so
 * calls on the shared connection never interleave. Commands that write a timestamp read the clock
 * before they ask for the lock. Saving a recovered recording rebuilds a save request from the
 * stored journal and then goes through the same `save_batch` as a live save.
 */
#include "commands/recording_commands.h"

#include "db/batch_save.h"
#include "db/db_connection.h"
#include "db/recording_journal.h"
#include "db/sql_execute.h"
#include "db/sqlite_transaction.h"
#include "lib/command_registry.h"
#include "roasting/stored_curve.h"

namespace quelvane {

template <>
struct Decoder<NewSessionRow>
{
    static NewSessionRow decode(const Json &value)
    {
        // A non-object argument fails here before any field is read. `startTime` is the only
        // member read with plain `field`, with neither a fallback nor an absent state. The bean,
        // roaster and notes fall back to "" and the charge figures to 0.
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

// Absent and null both give an empty array, so callers never see null. Any other non-array value
// is a decode error that names the key.
Json array_field(const Json &object, std::string_view key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw DecodeError("invalid type for `" + std::string(key) + "`: expected a sequence");
    return *it;
}

// Unlike `array_field`, this keeps an absent or null `events` apart from an empty list: it yields
// nothing rather than an empty list.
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
        // Absent events become an empty list here, so a save always carries a list. The
        // `newSession` key fills `new_row`, which `save_batch` uses only when the session has no
        // row yet.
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
        };
        return request;
    }
};

template <>
struct Decoder<JournalAppend>
{
    static JournalAppend decode(const Json &value)
    {
        expect_object(value, "struct JournalAppend");
        // The events keep their absent state here, unlike in a save request, so
        // `append_to_journal` receives the difference between a call that sent no events and one
        // that sent an empty list.
        return JournalAppend{
            .session_id = field<std::string>(value, "sessionId"),
            .reset = field_or<bool>(value, "reset", false),
            .points = array_field(value, "points"),
            .control_events = array_field(value, "controlEvents"),
            .events = optional_events(value),
        };
    }
};

namespace {

/// Removes an unfinished recording for good; a finished batch is never touched here.
Result<void> discard_recording(SqliteConnection &connection, const std::string &session_id)
{
    // The check and the deletes share one transaction. Any failed step returns before the commit
    // at the end.
    auto transaction = SqliteTransaction::begin(connection);
    if (!transaction.ok())
        return AppError::database("BEGIN failed: " + transaction.error().message);
    // The join and `end_time IS NULL` match only sessions that have a journal and were never
    // saved. A saved batch has its end time set, gives no row here, and the call fails with "No
    // unfinished recording".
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
    // Replacing the statement releases the SELECT before the deletes run on the same connection.
    unfinished = SqliteStatement();
    // The journal goes with the session row.
    for (const char *sql : {"DELETE FROM roast_events WHERE session_id = ?1",
                            "DELETE FROM roast_phases WHERE session_id = ?1",
                            "DELETE FROM roast_setpoints WHERE session_id = ?1",
                            "DELETE FROM roast_sessions WHERE id = ?1"}) {
        // The child tables are emptied before the session row itself.
        if (auto deleted = execute(connection, sql, session_id); !deleted.ok())
            return AppError::database("Discarding the recording failed: " + deleted.error().message);
    }
    if (auto committed = transaction->commit(); !committed.ok())
        return AppError::database("COMMIT failed: " + committed.error().message);
    return {};
}

}  // namespace

void register_recording_commands(CommandRegistry &registry, std::shared_ptr<DbConnection> db, SessionClock clock)
{
    registry.add<SaveBatchRequest>("session_save", {"request"},
                                   [db, clock](SaveBatchRequest request) -> Result<SavedBatch> {
                                       // The timestamp is taken before `with_lock`, so time spent
                                       // waiting for the connection does not move the stored time.
                                       const auto now = utc_timestamp(clock());
                                       return db->with_lock([&](SqliteConnection &connection) {
                                           return save_batch(connection, std::move(request), now);
                                       });
                                   });

    registry.add<JournalAppend>("session_journal_append", {"request"},
                                [db, clock](JournalAppend append) -> Result<void> {
                                    const auto now = utc_timestamp(clock());
                                    return db->with_lock([&](SqliteConnection &connection) {
                                        return append_to_journal(connection, append, now);
                                    });
                                });

    registry.add<>("recovery_list", {}, [db]() -> Result<std::vector<UnfinishedRecording>> {
        return db->with_lock([&](SqliteConnection &connection) { return unfinished_recordings(connection); });
    });

    registry.add<std::string>("recovery_save", {"sessionId"}, [db, clock](std::string id) -> Result<std::string> {
        const auto now = utc_timestamp(clock());
        return db->with_lock([&](SqliteConnection &connection) -> Result<std::string> {
            // The request is rebuilt from what the journal stored. If that step or the save fails,
            // the error is returned unchanged.
            QV_TRY_ASSIGN(auto request, recovery_request(connection, id));
            QV_TRY_ASSIGN(auto saved, save_batch(connection, std::move(request), now));
            // The caller gets only the session id, not the full `SavedBatch` that `session_save`
            // returns.
            return saved.session_id;
        });
    });

    registry.add<std::string>("recovery_discard", {"sessionId"}, [db](std::string id) -> Result<void> {
        return db->with_lock([&](SqliteConnection &connection) { return discard_recording(connection, id); });
    });
}

}  // namespace quelvane
