#pragma once

#include "db/sqlite_connection.h"
#include "lib/json.h"
#include "lib/result.h"
#include "roasting/roast_event.h"
#include "roasting/roast_figures.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quelvane {

/// What was recorded: the curve and control changes in their stored array forms, and the events.
struct Recording
{
    Json points = Json::array();
    Json control_events = Json::array();
    RoastEventList events;
};

/// The start columns of a session whose row does not exist yet: a replayed log saved as a batch
/// never went through `session_start`.
struct NewSessionRow
{
    std::string bean_id;
    std::optional<std::string> profile_id;
    std::optional<std::string> product_id;
    std::string roaster_id;
    std::string start_time;
    double charge_temp = 0;
    double charge_weight = 0;
    std::string notes;
    std::optional<std::string> name;
    std::optional<std::string> operator_name;
    std::optional<std::string> bean_name;
    std::optional<std::string> profile_name;
    std::optional<std::string> product_name;
    std::optional<std::string> roaster_name;
};

/// Creates the row of a session from its start columns, unless the database has one under `id`
/// already (which keeps what it has).
Result<void, SqliteFailure> insert_session_row(SqliteConnection &connection, const std::string &id,
                                               const NewSessionRow &row, const std::string &now);

/// One finished roast to store. Names, notes, the charge weight and the profile keep their stored
/// values when absent; the drop weight, roast level and rating are written as given.
struct SaveBatchRequest
{
    std::string session_id;
    std::optional<NewSessionRow> new_row;
    Recording recording;
    std::optional<std::string> name;
    std::optional<double> charge_weight;  ///< grams
    std::optional<double> drop_weight;    ///< grams
    std::optional<double> drop_temp;      ///< °C; the drop event's BT when absent
    std::optional<std::string> roast_level;
    std::optional<std::string> notes;
    std::optional<std::uint8_t> rating;
    /// The profile (and its product) that was loaded during the recording.
    std::optional<std::string> profile_id;
    std::optional<std::string> profile_name;
    std::optional<std::string> product_id;
    std::optional<std::string> product_name;
    /// The bean roasted ("" for none); the stored bean stays when absent. Its name is looked up.
    std::optional<std::string> bean_id;
    bool recovered = false;
};

/// What was stored.
struct SavedBatch
{
    std::string session_id;
    std::string end_time;
    std::size_t points = 0;
    std::size_t control_events = 0;
    RoastEventList events;  ///< as stored, with the drop added at the last point when none was marked
    RoastFigures figures;
    std::optional<double> drop_temp;
    WeightLoss weight_loss;
};

void to_json(Json &out, const SavedBatch &batch);

/// Stores a finished roast in one transaction: the session row (created when missing), its curve
/// and control changes, its events and phases (replacing any stored before, so saving twice leaves
/// the same rows), its figures and end time, and it retires the session's recording journal. A row
/// that was soft-deleted is visible again and marked for a push. On failure nothing is changed.
Result<SavedBatch> save_batch(SqliteConnection &connection, SaveBatchRequest request, const std::string &now);

}  // namespace quelvane
