#pragma once

#include "db/session_clock.h"
#include "lib/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quelvane {

class CommandRegistry;
class DbConnection;

/// `session_start`'s request. Names of the bean, profile and roaster are looked up, never taken
/// from the caller.
struct StartSessionRequest
{
    std::string bean_id;  // may be empty: no bean
    std::optional<std::string> profile_id;
    std::optional<std::string> product_id;
    std::string roaster_id;  // may be empty: no roaster
    double charge_temp = 0;
    double charge_weight = 0;
    std::optional<std::string> notes;
    std::optional<std::string> name;
    std::optional<std::string> operator_name;
    std::optional<std::string> product_name;
};

struct StartSessionResponse
{
    std::string session_id;
    std::string start_time;
};

void to_json(Json &out, const StartSessionResponse &response);

/// `session_stop`'s request: the summary of a finished roast. `name` and `charge_temp` keep the
/// stored value when absent; every other field is written as given, absent as NULL.
struct StopSessionRequest
{
    std::string session_id;
    std::optional<std::string> name;
    std::optional<double> drop_temp;
    std::optional<double> drop_weight;
    std::optional<std::string> roast_level;
    std::optional<std::string> notes;
    std::optional<std::uint8_t> rating;
    std::optional<double> roasting_time;
    std::optional<double> development_time;
    std::optional<double> development_ratio;
    std::optional<double> weight_loss;
    std::optional<double> weight_loss_amount;
    std::optional<double> dry_end_time;
    std::optional<double> dry_end_temp;
    std::optional<double> first_crack_time;
    std::optional<double> first_crack_temp;
    std::optional<double> second_crack_time;
    std::optional<double> ambient_temp;
    std::optional<double> ambient_humidity;
    std::optional<double> charge_temp;
};

/// `session_mark_event`'s request: one roast event at `timestamp` seconds into the recording.
struct MarkEventRequest
{
    std::string session_id;
    std::string event;
    double timestamp = 0;
    std::optional<double> temperature;  // used when `bt` is absent
    std::optional<double> bt;
    std::optional<double> et;
    bool automatic = false;
};

/// `session_start`, `session_stop`, `session_mark_event` and `session_delete`. `clock` gives the
/// time for new ids and time stamps.
void register_session_commands(CommandRegistry &registry, std::shared_ptr<DbConnection> db,
                               SessionClock clock = [] { return std::chrono::system_clock::now(); });

}  // namespace quelvane
