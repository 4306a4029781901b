#pragma once

#include "db/batch_save.h"
#include "db/sqlite_connection.h"
#include "lib/json.h"
#include "lib/result.h"
#include "roasting/roast_event.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane {

/// What a recording adds to its journal since its last write.
struct JournalAppend
{
    std::string session_id;
    /// The recording's timeline was cleared or restarted: what was journaled before is dropped.
    bool reset = false;
    Json points = Json::array();          ///< new points, stored array form
    Json control_events = Json::array();  ///< new control changes, stored array form
    /// The whole event list as it stands now; absent when it has not changed.
    std::optional<RoastEventList> events;
};

/// Starts the empty journal of a new session, so that a recording cut short before its first write
/// is still found (with no points) and can be recovered or discarded. Part of the caller's transaction.
Result<void, SqliteFailure> start_journal(SqliteConnection &connection, const std::string &session_id,
                                          const std::string &now);

/// Appends to the session's journal in one transaction. The cost does not grow with the length of
/// the roast: one new row for the points and control changes, one row updated for the rest. A
/// session without a journal (never started, or already saved or discarded) takes none.
Result<void> append_to_journal(SqliteConnection &connection, const JournalAppend &append, const std::string &now);

/// True when the session is unfinished, has no stored curve, and its journal holds points, control
/// changes or events: ending it without them would lose the roast.
Result<bool> journal_holds_unsaved_roast(SqliteConnection &connection, const std::string &session_id);

/// Removes the session's journal (its batch is stored some other way).
Result<void, SqliteFailure> retire_journal(SqliteConnection &connection, const std::string &session_id);

/// A recording that was never saved or discarded.
struct UnfinishedRecording
{
    std::string session_id;
    std::string start_time;
    std::int64_t points = 0;
    std::optional<double> last_time;  ///< roast time of the last journaled point
};

void to_json(Json &out, const UnfinishedRecording &recording);

/// Every recording whose session has a journal and no end time, oldest first.
Result<std::vector<UnfinishedRecording>> unfinished_recordings(SqliteConnection &connection);

/// The journal of an unfinished recording as a batch save request: every journaled point, control
/// change and event, named as the roast would have been named when it was last written, marked
/// recovered.
Result<SaveBatchRequest> recovery_request(SqliteConnection &connection, const std::string &session_id);

}  // namespace quelvane
