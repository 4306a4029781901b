#pragma once

#include "lib/json.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane {

struct TriggerCondition
{
    std::string id;
    std::string condition;  ///< "time", "bt_ror", "profile_event" or a sensor key
    std::string operation;  ///< "gte", "lte", "eq", "gt", "lt"
    std::string value;
};

struct TriggerAction
{
    std::string id;
    std::string action;  ///< a command id, or "notification"
    double value = 0;
    bool timer_enabled = false;
    double timer_duration = 0;  ///< seconds
};

/// A rule of a profile: when all conditions hold, run the actions, once per roast.
struct ProfileTrigger
{
    std::string id;
    std::string profile_id;
    std::string name;
    bool enabled = true;
    bool before_tp = false;
    bool persist_after_stop = false;
    std::vector<TriggerCondition> conditions;
    std::vector<TriggerAction> actions;
    int order = 0;

    /// Reads one `profile_triggers` row as the database commands return it (column names as keys;
    /// flags true only when 1; `conditions` and `actions` as JSON text).
    static ProfileTrigger from_row(const Json &row);
};

/// A condition's "time" value in seconds: minutes ":" seconds when it has exactly two parts, else a
/// plain number; empty when it is neither.
std::optional<double> trigger_time_seconds(const std::string &value);
/// A condition's value read as a number; empty when it is not one.
std::optional<double> trigger_number(const std::string &value);

}  // namespace quelvane
