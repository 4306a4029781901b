#pragma once

#include "lib/command_registry.h"
#include "lib/result.h"
#include "roasting/profile_trigger.h"
#include "roasting/roaster_connection.h"
#include "roasting/session_requests.h"
#include "roasting/setpoint_schedule.h"
#include "roasting/stored_general_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace quelvane::cli {

/// A stored profile as a roast plays it.
struct PlayedProfile
{
    LoadedProfile profile;
    SetpointSchedule schedule;
    std::vector<ProfileTrigger> triggers;  ///< in their list order, disabled ones included
};

/// Why a roast could not be set up: nothing by that id, or the database failed.
struct SetupFailure
{
    enum class Kind { not_found, database };
    Kind kind = Kind::database;
    std::string message;
};

/// The roaster record `id` from the database.
Result<RoasterConnection, SetupFailure> load_roaster(const CommandRegistry &commands, const std::string &id);
/// The profile `id` with its setpoint schedule and triggers.
Result<PlayedProfile, SetupFailure> load_profile(const CommandRegistry &commands, const std::string &id);
/// The stored general settings (every default without a row).
Result<StoredGeneralSettings, SetupFailure> load_general_settings(const CommandRegistry &commands);

}  // namespace quelvane::cli
