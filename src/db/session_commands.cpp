/*
 * Registers the four session commands and runs each one against the SQLite connection that
 * DbConnection hands out under its lock. Starting and stopping work together with the recording
 * locks and the journal. session_start takes the lock on the new id before it inserts the row and
 * its empty journal. session_stop claims the recording, saves any curve that was journaled but
 * never saved, writes the summary, retires the journal, and only then gives up the lock. Ids and
 * time stamps come from the injected clock, read before the database lock is taken.
 */
#include "db/session_commands.h"

#include "db/batch_save.h"
#include "db/db_connection.h"
#include "db/recording_journal.h"
#include "db/sql_execute.h"
#include "db/sqlite_transaction.h"
#include "lib/command_registry.h"

#include <sqlite3.h>

#include <array>
#include <algorithm>
#include <string_view>

namespace quelvane {

// beanId and roasterId must be present but may be empty strings. In that case start_session skips
// the name lookup for them.
template <>
struct Decoder<StartSessionRequest>
{
    static StartSessionRequest decode(const Json &value)
    {
        expect_object(value, "struct StartSessionRequest");
        return StartSessionRequest{
            .bean_id = field<std::string>(value, "beanId"),
            .profile_id = optional_field<std::string>(value, "profileId"),
            .product_id = optional_field<std::string>(value, "productId"),
            .roaster_id = field<std::string>(value, "roasterId"),
            .charge_temp = field<double>(value, "chargeTemp"),
            .charge_weight = field<double>(value, "chargeWeight"),
            .notes = optional_field<std::string>(value, "notes"),
            .name = optional_field<std::string>(value, "name"),
            .operator_name = optional_field<std::string>(value, "operator"),
            .product_name = optional_field<std::string>(value, "productName"),
        };
    }
};

template <>
struct Decoder<StopSessionRequest>
{
    static StopSessionRequest decode(const Json &value)
    {
        expect_object(value, "struct StopSessionRequest");
        return StopSessionRequest{
            .session_id = field<std::string>(value, "sessionId"),
            .name = optional_field<std::string>(value, "name"),
            .drop_temp = optional_field<double>(value, "dropTemp"),
            .drop_weight = optional_field<double>(value, "dropWeight"),
            .roast_level = optional_field<std::string>(value, "roastLevel"),
            .notes = optional_field<std::string>(value, "notes"),
            .rating = optional_field<std::uint8_t>(value, "rating"),
            .roasting_time = optional_field<double>(value, "roastingTime"),
            .development_time = optional_field<double>(value, "developmentTime"),
            .development_ratio = optional_field<double>(value, "developmentRatio"),
            .weight_loss = optional_field<double>(value, "weightLoss"),
            .weight_loss_amount = optional_field<double>(value, "weightLossAmount"),
            .dry_end_time = optional_field<double>(value, "dryEndTime"),
            .dry_end_temp = optional_field<double>(value, "dryEndTemp"),
            .first_crack_time = optional_field<double>(value, "firstCrackTime"),
            .first_crack_temp = optional_field<double>(value, "firstCrackTemp"),
            .second_crack_time = optional_field<double>(value, "secondCrackTime"),
            .ambient_temp = optional_field<double>(value, "ambientTemp"),
            .ambient_humidity = optional_field<double>(value, "ambientHumidity"),
            .charge_temp = optional_field<double>(value, "chargeTemp"),
        };
    }
};

// The JSON key for `automatic` is "auto", and a request without it counts as a manual mark.
template <>
struct Decoder<MarkEventRequest>
{
    static MarkEventRequest decode(const Json &value)
    {
        expect_object(value, "struct MarkEventRequest");
        return MarkEventRequest{
            .session_id = field<std::string>(value, "sessionId"),
            .event = field<std::string>(value, "event"),
            .timestamp = field<double>(value, "timestamp"),
            .temperature = optional_field<double>(value, "temperature"),
            .bt = optional_field<double>(value, "bt"),
            .et = optional_field<double>(value, "et"),
            .automatic = field_or<bool>(value, "auto", false),
        };
    }
};

void to_json(Json &out, const StartSessionResponse &response)
{
    out = Json::object();
    out["sessionId"] = response.session_id;
    out["startTime"] = response.start_time;
}

namespace {

// session_mark_event checks against this list before it takes the database lock, so an unknown
// event type never reaches roast_events.
constexpr std::array<std::string_view, 11> accepted_events = {
    "charge", "tp", "dry_end", "fc_start", "fc_end", "sc_start", "sc_end", "drop", "cooling_end",
    "first_crack", "second_crack"};

/// The name column of the row with `id`; no row, a NULL name or any failure give no name.
std::optional<std::string> look_up_name(SqliteConnection &connection, std::string_view sql, std::string_view id)
{
    auto statement = connection.prepare(sql);
    if (!statement.ok() || !statement->bind_text(1, id).ok())
        return std::nullopt;
    auto row = statement->step();
    // A step with no row gives false. The type check makes a NULL name give no name, instead of
    // whatever column_text would return for it.
    if (!row.ok() || !row.value() || statement->column_type(0) == SQLITE_NULL)
        return std::nullopt;
    return std::string(statement->column_text(0));
}

AppError database_error(const SqliteFailure &failure)
{
    return AppError::database(failure.message);
}

// The display names are read before the transaction starts. A bean, profile or roaster id with no
// matching row only leaves that name NULL and does not fail the start.
Result<StartSessionResponse> start_session(SqliteConnection &connection, RecordingLocks &locks,
                                           const StartSessionRequest &request, const std::string &id,
                                           const std::string &now)
{
    std::optional<std::string> bean_name;
    std::optional<std::string> profile_name;
    std::optional<std::string> roaster_name;
    if (!request.bean_id.empty())
        bean_name = look_up_name(connection, "SELECT name FROM beans WHERE id = ?1", request.bean_id);
    if (request.profile_id)
        profile_name = look_up_name(connection, "SELECT name FROM roast_profiles WHERE id = ?1", *request.profile_id);
    if (!request.roaster_id.empty())
        roaster_name = look_up_name(connection, "SELECT name FROM roasters WHERE id = ?1", request.roaster_id);

    // Locked before the row exists, so that no other process ever sees this recording without a writer.
    QV_TRY_ASSIGN(const bool locked_now, locks.hold(id));
    // On a later failure the lock is released only if this call took it. When hold returned false,
    // the lock already belonged to this connection and is kept.
    const auto abandon = [&](const SqliteFailure &failure) {
        if (locked_now)
            locks.drop(id);
        return database_error(failure);
    };
    auto transaction = SqliteTransaction::begin(connection);
    if (!transaction.ok())
        return abandon(transaction.error());
    // Only notes gets a default here: an absent note is stored as an empty string.
    auto inserted = execute(
        connection,
        "INSERT INTO roast_sessions (id, bean_id, profile_id, product_id, roaster_id, start_time, charge_temp, "
        "charge_weight, notes, name, operator, bean_name, profile_name, product_name, roaster_name, created_at, "
        "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
        id, request.bean_id, request.profile_id, request.product_id, request.roaster_id, now, request.charge_temp,
        request.charge_weight, request.notes.value_or(std::string()), request.name, request.operator_name, bean_name,
        profile_name, request.product_name, roaster_name, now, now);
    if (!inserted.ok())
        return abandon(inserted.error());
    // With its journal, a recording cut short before the first write is offered for recovery
    // instead of lingering as an empty batch.
    if (auto journal = start_journal(connection, id, now); !journal.ok())
        return abandon(journal.error());
    if (auto committed = transaction->commit(); !committed.ok())
        return abandon(committed.error());
    // The start time returned is the same string that was written to start_time, created_at and
    // updated_at.
    return StartSessionResponse{id, now};
}

// The claim lives for the whole call. Any early return destroys it without ended(), so the
// recording stays unfinished and can be claimed again.
Result<void> stop_session(SqliteConnection &connection, RecordingLocks &locks, const StopSessionRequest &r,
                          const std::string &now)
{
    QV_TRY_ASSIGN(auto claim, locks.claim(r.session_id));
    // A roast recorded into the journal whose curve the caller did not store is stored from the
    // journal first, as a recovery would; ending it bare would leave its points in no batch at all.
    QV_TRY_ASSIGN(const bool unsaved, journal_holds_unsaved_roast(connection, r.session_id));
    if (unsaved) {
        QV_TRY_ASSIGN(auto request, recovery_request(connection, r.session_id));
        // The batch is saved as an ordinary one, not a recovery, and without the journaled name.
        // The name from this request is applied by the UPDATE below.
        request.recovered = false;
        request.name.reset();
        // If this save fails, the stop returns that error before the summary is written, and the
        // journal and the lock stay in place.
        QV_TRY(save_batch(connection, std::move(request), now));
    }

    // The summary UPDATE and the journal's removal are committed together. Example: a row with
    // end_time NULL and deleted_at set gets deleted_at cleared and pending_sync set to 1. A
    // session that has already ended keeps both values as they were. An unknown id matches no row.
    auto transaction = SqliteTransaction::begin(connection);
    if (!transaction.ok())
        return database_error(transaction.error());
    // Ending a recording whose row was deleted from the list brings it back, as a save does.
    auto updated = execute(
        connection,
        "UPDATE roast_sessions SET end_time = ?1, name = COALESCE(?2, name), drop_temp = ?3, drop_weight = ?4, "
        "roast_level = ?5, notes = ?6, rating = ?7, roasting_time = ?8, development_time = ?9, "
        "development_ratio = ?10, weight_loss = ?11, weight_loss_amount = ?12, dry_end_time = ?13, "
        "dry_end_temp = ?14, first_crack_time = ?15, first_crack_temp = ?16, second_crack_time = ?17, "
        "ambient_temp = ?18, ambient_humidity = ?19, charge_temp = COALESCE(?20, charge_temp), updated_at = ?21, "
        "pending_sync = CASE WHEN end_time IS NULL AND deleted_at IS NOT NULL THEN 1 ELSE pending_sync END, "
        "deleted_at = CASE WHEN end_time IS NULL THEN NULL ELSE deleted_at END "
        "WHERE id = ?22",
        now, r.name, r.drop_temp, r.drop_weight, r.roast_level, r.notes, r.rating, r.roasting_time,
        r.development_time, r.development_ratio, r.weight_loss, r.weight_loss_amount, r.dry_end_time, r.dry_end_temp,
        r.first_crack_time, r.first_crack_temp, r.second_crack_time, r.ambient_temp, r.ambient_humidity,
        r.charge_temp, now, r.session_id);
    if (!updated.ok())
        return database_error(updated.error());
    // The caller stored the curve itself: the journal has nothing left to keep.
    if (auto retired = retire_journal(connection, r.session_id); !retired.ok())
        return database_error(retired.error());
    if (auto committed = transaction->commit(); !committed.ok())
        return database_error(committed.error());
    // The lock and its file are removed only after the commit. So no other process can recover or
    // end the session before its end_time is stored.
    claim.ended();
    return {};
}

// The event goes straight into roast_events, with no transaction and no recording claim. The
// command has already checked the event type.
Result<void> mark_event(SqliteConnection &connection, const MarkEventRequest &request)
{
    // temperature is used only when bt is absent, and et has no such fallback. For example, bt
    // absent with temperature 200 stores bt 200.
    const std::optional<double> bt = request.bt ? request.bt : request.temperature;
    // The auto column holds 0 or 1.
    const std::int64_t automatic = request.automatic ? 1 : 0;
    auto inserted = execute(connection,
                            "INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                            request.session_id, request.event, request.timestamp, bt, request.et, automatic);
    if (!inserted.ok())
        return database_error(inserted.error());
    return {};
}

Result<void> delete_session(SqliteConnection &connection, RecordingLocks &locks, const std::string &session_id)
{
    // The dependent rows go first, each on its own: a failure there must not keep the session.
    for (const std::string_view table : {"roast_events", "roast_phases", "roast_setpoints"})
        (void)execute(connection, "DELETE FROM " + std::string(table) + " WHERE session_id = ?1", session_id);
    // Only a failure of this delete is reported. An id with no row deletes nothing and still
    // succeeds.
    auto deleted = execute(connection, "DELETE FROM roast_sessions WHERE id = ?1", session_id);
    if (!deleted.ok())
        return database_error(deleted.error());
    // Its journal went with the row (foreign key cascade); a recording of ours ends here.
    locks.drop(session_id);
    return {};
}

}  // namespace

void register_session_commands(CommandRegistry &registry, std::shared_ptr<DbConnection> db, SessionClock clock)
{
    registry.add<StartSessionRequest>(
        "session_start", {"request"}, [db, clock](StartSessionRequest request) -> Result<StartSessionResponse> {
            // The clock is read once, so the id's seconds group and the start time describe the
            // same second.
            const auto when = clock();
            const auto id = session_id(when);
            const auto now = utc_timestamp(when);
            return db->with_lock([&](SqliteConnection &connection) {
                return start_session(connection, db->recording_locks(), request, id, now);
            });
        });

    registry.add<StopSessionRequest>("session_stop", {"request"},
                                     [db, clock](StopSessionRequest request) -> Result<void> {
                                         const auto now = utc_timestamp(clock());
                                         return db->with_lock([&](SqliteConnection &connection) {
                                             return stop_session(connection, db->recording_locks(), request, now);
                                         });
                                     });

    registry.add<MarkEventRequest>("session_mark_event", {"request"}, [db](MarkEventRequest request) -> Result<void> {
        // The event type is checked before the database lock is taken, and a rejected type comes
        // back as a database error.
        if (std::find(accepted_events.begin(), accepted_events.end(), request.event) == accepted_events.end())
            return AppError::database("Unknown event type: " + request.event);
        return db->with_lock([&](SqliteConnection &connection) { return mark_event(connection, request); });
    });

    // Unlike the other commands, this one takes a bare sessionId string rather than a request
    // object.
    registry.add<std::string>("session_delete", {"sessionId"}, [db](std::string id) -> Result<void> {
        return db->with_lock(
            [&](SqliteConnection &connection) { return delete_session(connection, db->recording_locks(), id); });
    });
}

}  // namespace quelvane
