/*
 * Stores a finished roast and turns the result into the JSON that the save commands return.
 * `save_batch` first works in memory: it cleans the curve and control arrays, closes the roast
 * with a drop at the last point, and computes the figures and the drop temperature. Only then does
 * it open a transaction. Inside it, it makes sure the session row exists, computes the weight
 * loss, updates the row, rewrites the events and phases, retires the journal and commits last.
 */
#include "db/batch_save.h"

#include "db/recording_journal.h"
#include "db/sql_execute.h"
#include "db/sqlite_transaction.h"
#include "roasting/stored_curve.h"

#include <sqlite3.h>

namespace quelvane {

// `points` and `controlEvents` are written as counts, not as arrays. The drop temperature comes
// from the batch, and every other figure comes from `figures`.
void to_json(Json &out, const SavedBatch &batch)
{
    const RoastFigures &f = batch.figures;
    out = Json::object();
    out["sessionId"] = batch.session_id;
    out["endTime"] = batch.end_time;
    out["points"] = batch.points;
    out["controlEvents"] = batch.control_events;
    Json events = Json::array();
    for (const auto &event : batch.events.events())
        events.push_back(event_to_json(event));
    out["events"] = std::move(events);
    out["chargeTemp"] = optional_json(f.charge_temp);
    out["dropTemp"] = optional_json(batch.drop_temp);
    out["roastingTime"] = optional_json(f.roasting_time);
    out["developmentTime"] = optional_json(f.development_time);
    out["developmentRatio"] = optional_json(f.development_ratio);
    out["weightLoss"] = optional_json(batch.weight_loss.percent);
    out["weightLossAmount"] = optional_json(batch.weight_loss.amount);
    out["dryEndTime"] = optional_json(f.dry_end_time);
    out["dryEndTemp"] = optional_json(f.dry_end_temp);
    out["firstCrackTime"] = optional_json(f.first_crack_time);
    out["firstCrackTemp"] = optional_json(f.first_crack_temp);
    out["secondCrackTime"] = optional_json(f.second_crack_time);
    out["phases"] = f.phases;
}

namespace {

// For example, step "BEGIN" with SQLite's message "database is locked" gives "BEGIN failed:
// database is locked".
AppError save_error(std::string_view step, const SqliteFailure &failure)
{
    return AppError::database(std::string(step) + " failed: " + failure.message);
}

/// The stored charge weight of the session, or nothing when it has no row.
Result<std::optional<double>> stored_charge_weight(SqliteConnection &connection, const std::string &session_id)
{
    auto statement = prepare_bound(connection, "SELECT charge_weight FROM roast_sessions WHERE id = ?1", session_id);
    if (!statement.ok())
        return save_error("Reading the session", statement.error());
    auto row = statement->step();
    if (!row.ok())
        return save_error("Reading the session", row.error());
    // No row gives an empty optional, which `save_batch` reads as "create the session". A row with
    // a NULL charge weight gives 0.0, so the two cases stay distinct.
    if (!row.value())
        return std::optional<double>();
    return std::optional<double>(statement->column_type(0) == SQLITE_NULL ? 0.0 : statement->column_double(0));
}

}  // namespace

Result<void, SqliteFailure> insert_session_row(SqliteConnection &connection, const std::string &id,
                                               const NewSessionRow &row, const std::string &now)
{
    // `INSERT OR IGNORE` leaves an existing row under `id` untouched. In a new row, `created_at`
    // and `updated_at` both get `now`.
    return execute(connection,
                   "INSERT OR IGNORE INTO roast_sessions (id, bean_id, profile_id, product_id, roaster_id, start_time, "
                   "charge_temp, charge_weight, notes, name, operator, bean_name, profile_name, product_name, "
                   "roaster_name, created_at, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
                   id, row.bean_id, row.profile_id, row.product_id, row.roaster_id, row.start_time, row.charge_temp,
                   row.charge_weight, row.notes, row.name, row.operator_name, row.bean_name, row.profile_name,
                   row.product_name, row.roaster_name, now, now);
}

Result<SavedBatch> save_batch(SqliteConnection &connection, SaveBatchRequest request, const std::string &now)
{
    SavedBatch saved;
    saved.session_id = request.session_id;
    saved.end_time = now;
    // Cleaning runs first, so the counts and the closing drop come from the cleaned arrays, not
    // from what the caller sent.
    const Json points = clean_stored_points(request.recording.points);
    const Json control_events = clean_stored_control_events(request.recording.control_events);
    saved.points = points.size();
    saved.control_events = control_events.size();

    // A roast stopped without a drop ends at its last point.
    saved.events = std::move(request.recording.events);
    // With no points there is no last point, so no drop is added and the figures come only from
    // the marked events.
    if (!points.empty()) {
        const Json &last = points.back();
        // The first three entries of the last cleaned point go to `add_closing_drop`, which adds
        // the drop only when none was marked.
        add_closing_drop(saved.events, last[0].get<double>(), last[1].get<double>(), last[2].get<double>());
    }
    saved.figures = compute_roast_figures(saved.events);
    // A drop temperature given in the request wins. Otherwise the figures' value is used, which
    // may itself be absent.
    saved.drop_temp = request.drop_temp ? request.drop_temp : saved.figures.drop_temp;

    auto transaction = SqliteTransaction::begin(connection);
    if (!transaction.ok())
        return save_error("BEGIN", transaction.error());

    // This read happens inside the transaction, so the row checked here is the one the UPDATE
    // below changes.
    QV_TRY_ASSIGN(auto stored_weight, stored_charge_weight(connection, request.session_id));
    if (!stored_weight) {
        // An unknown session without start columns is refused before anything is written.
        if (!request.new_row)
            return AppError::database("Session not found: " + request.session_id);
        if (auto inserted = insert_session_row(connection, request.session_id, *request.new_row, now); !inserted.ok())
            return save_error("Creating the session", inserted.error());
        // The new row's weight takes the place of a stored one. For example, a replayed log with
        // chargeWeight 500 in `newSession` and none in the request computes its weight loss
        // against 500.
        stored_weight = request.new_row->charge_weight;
    }
    // The request's charge weight wins over the stored one. A stored NULL reaches
    // `compute_weight_loss` as 0.
    saved.weight_loss = compute_weight_loss(request.charge_weight ? request.charge_weight : stored_weight,
                                            request.drop_weight);

    const RoastFigures &f = saved.figures;
    const std::int64_t recovered = request.recovered ? 1 : 0;
    // When a parameter is bound NULL, COALESCE keeps the stored value. So name, charge weight,
    // notes, profile, product and bean survive an absent field, while the drop values, roast
    // level, rating and figures are overwritten. In the CASE, `bean_id` reads the row's old value.
    // Saving "b2" over a stored "b1" when "b2" is not in `beans` leaves `bean_name` NULL. Saving
    // "b1" again after "b1" was deleted keeps the old name.
    auto updated = execute(
        connection,
        "UPDATE roast_sessions SET data_points_json = ?1, control_events_json = ?2, end_time = ?3, "
        "name = COALESCE(?4, name), charge_weight = COALESCE(?5, charge_weight), "
        "charge_temp = COALESCE(?6, charge_temp), drop_temp = ?7, drop_weight = ?8, roast_level = ?9, "
        "notes = COALESCE(?10, notes), rating = ?11, roasting_time = ?12, development_time = ?13, "
        "development_ratio = ?14, weight_loss = ?15, weight_loss_amount = ?16, dry_end_time = ?17, "
        "dry_end_temp = ?18, first_crack_time = ?19, first_crack_temp = ?20, second_crack_time = ?21, "
        "profile_id = COALESCE(?22, profile_id), profile_name = COALESCE(?23, profile_name), "
        "product_id = COALESCE(?24, product_id), product_name = COALESCE(?25, product_name), "
        "recovered = ?26, updated_at = ?27, "
        // The bean's name is copied as it reads now, so the history stays readable when the bean
        // changes or goes; a bean no longer in the table keeps the copy the row already had.
        "bean_id = COALESCE(?29, bean_id), bean_name = CASE WHEN ?29 IS NULL THEN bean_name ELSE "
        "COALESCE((SELECT name FROM beans WHERE id = ?29), CASE WHEN bean_id = ?29 THEN bean_name END) END, "
        // A row deleted from the list while its roast was recorded (it showed there as an empty batch)
        // comes back: the roast is a new local change, and a push must carry it.
        "pending_sync = CASE WHEN deleted_at IS NULL THEN pending_sync ELSE 1 END, deleted_at = NULL "
        "WHERE id = ?28",
        points.dump(), control_events.dump(), now, request.name, request.charge_weight, f.charge_temp,
        saved.drop_temp, request.drop_weight, request.roast_level, request.notes, request.rating, f.roasting_time,
        f.development_time, f.development_ratio, saved.weight_loss.percent, saved.weight_loss.amount,
        f.dry_end_time, f.dry_end_temp, f.first_crack_time, f.first_crack_temp, f.second_crack_time,
        request.profile_id, request.profile_name, request.product_id, request.product_name, recovered, now,
        request.session_id, request.bean_id);
    if (!updated.ok())
        return save_error("Saving the batch", updated.error());

    // Events and phases replace whatever an earlier save of the same roast stored.
    for (const char *sql : {"DELETE FROM roast_events WHERE session_id = ?1",
                            "DELETE FROM roast_phases WHERE session_id = ?1"}) {
        // Both tables are emptied even when the new lists are empty. So a roast saved again with
        // fewer events keeps none of the old ones.
        if (auto deleted = execute(connection, sql, request.session_id); !deleted.ok())
            return save_error("Replacing the events", deleted.error());
    }
    // These are the events including the closing drop, so the stored rows match the `events`
    // returned in `SavedBatch`.
    for (const auto &event : saved.events.events()) {
        const std::int64_t automatic = event.automatic ? 1 : 0;
        auto inserted = execute(connection,
                                "INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                request.session_id, to_string(event.type), event.time, event.bt, event.et, automatic);
        if (!inserted.ok())
            return save_error("Saving the events", inserted.error());
    }
    // The phases come from the figures computed before the transaction, not from anything stored.
    for (const auto &phase : f.phases) {
        auto inserted = execute(connection,
                                "INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, "
                                "percentage) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                request.session_id, phase.phase, phase.start_time, phase.end_time, phase.duration,
                                phase.percentage);
        if (!inserted.ok())
            return save_error("Saving the phases", inserted.error());
    }

    // The batch is whole now: its journal has done its job.
    if (auto retired = retire_journal(connection, request.session_id); !retired.ok())
        return save_error("Retiring the journal", retired.error());

    // Only this commit makes the save visible. Every earlier error return leaves before it.
    if (auto committed = transaction->commit(); !committed.ok())
        return save_error("COMMIT", committed.error());
    return saved;
}

}  // namespace quelvane
