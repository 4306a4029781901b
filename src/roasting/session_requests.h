#pragma once

#include "lib/json.h"
#include "roasting/roast_state.h"

#include <optional>
#include <string>

namespace quelvane {

/// The profile loaded for a roast, as far as the stored batch needs it.
struct LoadedProfile
{
    std::string id;
    std::string name;
    std::optional<std::string> product_id;
    std::optional<std::string> product_name;
    std::optional<double> charge_temp;   ///< °C
    std::optional<double> start_weight;  ///< kilograms, as profiles hold weights
    std::optional<double> expected_weight_loss;  ///< percent of the start weight
    std::optional<std::string> bean_id;          ///< the bean the profile is for
};

/// The roaster a roast runs on.
struct ActiveRoaster
{
    std::string id;
    std::string name;
};

/// The `request` of `session_start` when recording begins: the loaded profile and its product, its
/// charge temperature and start weight (in grams), the roaster and the operator.
Json session_start_request(const std::optional<LoadedProfile> &profile, const std::optional<ActiveRoaster> &roaster,
                           const std::optional<std::string> &operator_name);

/// What the operator says about a finished roast (the save dialog, or the defaults of an automatic save).
struct SaveDetails
{
    std::optional<std::string> name;
    std::optional<double> charge_weight;  ///< grams
    std::optional<double> drop_weight;    ///< grams
    std::optional<double> drop_temp;      ///< °C
    std::optional<std::string> roast_level;
    std::optional<std::string> notes;
    std::optional<int> rating;
    /// The bean roasted ("" for none); absent keeps the batch's stored bean.
    std::optional<std::string> bean_id;
    /// The profile loaded when the roast ended, stored with the batch even when it was loaded mid-roast.
    std::optional<LoadedProfile> profile;
    /// For a replayed log, whose session has no row yet: when the replay started (ISO-8601 UTC).
    std::optional<std::string> replay_start_time;
    /// For a roast handed over from another device: the row the save creates when it has none yet
    /// (the keys of `newSession`: startTime, beanId, roasterId, operator…).
    std::optional<Json> new_session;
};

/// The `request` of `session_save` for the roast recorded in `state`: its points, control changes
/// and events in their stored forms with `details`. The back end adds the drop at the last point when
/// none was marked and computes the figures.
Json session_save_request(const RoastState &state, const SaveDetails &details);

}  // namespace quelvane
