/*
 * Registers the replay commands and defines the shapes of the start request and response.
 * replay_start stops any running replay, reads the Artisan log on the blocking pool and copies the
 * log's summary into the response. It then starts a replay thread and keeps its handle in the
 * shared ReplayState. Pause, seek and speed only set flags on the current handle under the state's
 * lock, and do nothing when there is no replay. replay_stop discards the handle and waits for its
 * thread.
 */
#include "replay/replay_commands.h"

#include "lib/command_registry.h"
#include "lib/thread_pool.h"
#include "logs/artisan_import.h"
#include "replay/replay_run.h"
#include "replay/replay_state.h"

namespace quelvane {

namespace {

struct ReplayStartRequest
{
    std::string path;
    double speed = 1;
};

struct ReplayStartResponse
{
    std::size_t point_count = 0;
    double total_time = 0;
    std::string name;
    std::vector<ArtisanControlEvent> control_events;
    std::optional<double> charge_bt, charge_et;
    std::optional<double> turning_point_time, tp_bt;
    std::optional<double> dry_end_time, dry_end_bt;
    std::optional<double> first_crack_time, fc_bt;
    std::optional<double> drop_time, drop_bt;
};


void to_json(Json &json, const ReplayStartResponse &response)
{
    // Each control event goes into the array through its own to_json.
    Json events = Json::array();
    for (const auto &event : response.control_events)
        events.push_back(event);
    json = Json::object();
    // This is always true, because a failure is returned as an AppError result instead of this
    // response.
    json["success"] = true;
    json["pointCount"] = response.point_count;
    json["totalTime"] = response.total_time;
    json["name"] = response.name;
    json["controlEvents"] = std::move(events);
    json["chargeBt"] = optional_json(response.charge_bt);
    json["chargeEt"] = optional_json(response.charge_et);
    json["turningPointTime"] = optional_json(response.turning_point_time);
    json["tpBt"] = optional_json(response.tp_bt);
    json["dryEndTime"] = optional_json(response.dry_end_time);
    json["dryEndBt"] = optional_json(response.dry_end_bt);
    json["firstCrackTime"] = optional_json(response.first_crack_time);
    json["fcBt"] = optional_json(response.fc_bt);
    json["dropTime"] = optional_json(response.drop_time);
    json["dropBt"] = optional_json(response.drop_bt);
}

// Blocks the calling command until the import finishes on the pool. future.get rethrows any
// exception the task threw, and the catch turns it into an import error so it does not escape the
// command handler.
Result<ImportArtisanResponse> read_log_blocking(ThreadPool &blocking, std::string path)
{
    // The task owns its own path string.
    auto future = blocking.submit([path = std::move(path)] { return import_artisan_file(path); });
    try {
        return future.get();
    } catch (const std::exception &error) {
        return AppError::import(std::string("Task join error: ") + error.what());
    }
}

}  // namespace

template <>
struct Decoder<ReplayStartRequest>
{
    static ReplayStartRequest decode(const Json &value)
    {
        expect_object(value, "struct ReplayStartRequest");
        return {field<std::string>(value, "path"), field<double>(value, "speed")};
    }
};

void register_replay_commands(CommandRegistry &registry, std::shared_ptr<ReplayState> state, EventPublisher &events,
                              ThreadPool &blocking)
{
    registry.add<ReplayStartRequest>(
        "replay_start", {"request"},
        [state, &events, &blocking](ReplayStartRequest request) -> Result<ReplayStartResponse> {
            // The old replay is stopped and its thread joined before the new log is read.
            QV_TRY(state->stop());
            QV_TRY_ASSIGN(auto log, read_log_blocking(blocking, request.path));
            // ReplayRun::start needs a non-empty point list, and the back() call below relies on
            // it too.
            if (log.curve_points.empty())
                return AppError::import("No data points in .alog file");

            ReplayStartResponse response;
            response.point_count = log.curve_points.size();
            // When the log records no total roast time, the last point's timestamp is used
            // instead.
            response.total_time = log.total_roast_time.value_or(log.curve_points.back().timestamp);
            response.name = log.name;
            response.charge_bt = log.charge_bt;
            response.charge_et = log.charge_et;
            response.turning_point_time = log.turning_point_time;
            response.tp_bt = log.tp_bt;
            response.dry_end_time = log.dry_end_time;
            response.dry_end_bt = log.dry_end_bt;
            response.first_crack_time = log.first_crack_time;
            response.fc_bt = log.fc_bt;
            response.drop_time = log.drop_time;
            response.drop_bt = log.drop_bt;
            // This is a copy, not a move, because ReplayRun::start still reads log.control_events
            // below.
            response.control_events = log.control_events;

            // The curve points move into the replay thread. The thread starts before the handle is
            // stored, so its first samples can go out before store returns.
            auto handle = ReplayRun::start(std::move(log.curve_points), log.control_events, request.speed, events,
                                           state->clock());
            // If another replay_start stored a handle in the meantime, store stops that one and
            // keeps this one.
            QV_TRY(state->store(std::move(handle)));
            return response;
        });

    registry.add<>("replay_stop", {}, [state]() -> Result<void> { return state->stop(); });

    registry.add<bool>("replay_pause", {"paused"}, [state](bool paused) -> Result<void> {
        // The action runs under the state's lock, so the handle cannot be replaced or destroyed
        // while its flag is set.
        return state->with_current([paused](ReplayHandle &handle) { handle.set_paused(paused); });
    });

    registry.add<double>("replay_seek", {"timestamp"}, [state](double timestamp) -> Result<void> {
        return state->with_current([timestamp](ReplayHandle &handle) { handle.seek(timestamp); });
    });

    registry.add<double>("replay_set_speed", {"speed"}, [state](double speed) -> Result<void> {
        return state->with_current([speed](ReplayHandle &handle) { handle.set_speed(speed); });
    });
}

}  // namespace quelvane
