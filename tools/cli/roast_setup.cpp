/*
 * Loads the roaster, profile and general-settings records a roast needs by running SQL through the
 * registry's "db_query" command. Every loader goes through query, which turns a failed call or a
 * non-array answer into a database SetupFailure. Callers can therefore tell a database failure
 * from a missing id, which is reported as not_found. text and number read optional columns and
 * treat a missing key or a value of the wrong JSON type as absent.
 */
#include "roast_setup.h"

namespace quelvane::cli {

namespace {

// Parameters bind by position to ?1, ?2 and so on from the params array.
Result<Json, SetupFailure> query(const CommandRegistry &commands, const std::string &sql, Json params)
{
    auto rows = commands.call_here("db_query", Json{{"request", {{"sql", sql}, {"params", std::move(params)}}}});
    if (!rows.ok())
        return SetupFailure{SetupFailure::Kind::database, rows.error().text};
    if (!rows.value().is_array())
        return SetupFailure{SetupFailure::Kind::database, "db_query answered no rows"};
    return rows.value();
}

std::optional<std::string> text(const Json &row, const char *column)
{
    const auto it = row.find(column);
    if (it == row.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Integer JSON values also count as numbers and are converted to double.
std::optional<double> number(const Json &row, const char *column)
{
    const auto it = row.find(column);
    if (it == row.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

}  // namespace

Result<RoasterConnection, SetupFailure> load_roaster(const CommandRegistry &commands, const std::string &id)
{
    QV_TRY_ASSIGN(auto rows, query(commands, "SELECT * FROM roasters WHERE id = ?1", Json::array({id})));
    // Only rows[0] is read; any further rows with the same id are ignored.
    if (rows.empty())
        return SetupFailure{SetupFailure::Kind::not_found, "no roaster with id \"" + id + "\""};
    return RoasterConnection::from_row(rows[0]);
}

Result<PlayedProfile, SetupFailure> load_profile(const CommandRegistry &commands, const std::string &id)
{
    QV_TRY_ASSIGN(auto rows, query(commands, "SELECT * FROM roast_profiles WHERE id = ?1", Json::array({id})));
    if (rows.empty())
        return SetupFailure{SetupFailure::Kind::not_found, "no profile with id \"" + id + "\""};
    const Json &row = rows[0];
    PlayedProfile played;
    // name falls back to an empty string when missing or not text; the other optional fields stay
    // nullopt.
    played.profile = LoadedProfile{.id = id,
                                   .name = text(row, "name").value_or(""),
                                   .product_id = text(row, "product_id"),
                                   .product_name = text(row, "product_name"),
                                   .charge_temp = number(row, "charge_temp"),
                                   .start_weight = number(row, "start_weight"),
                                   .expected_weight_loss = number(row, "expected_weight_loss"),
                                   .bean_id = text(row, "bean_id")};
    const auto setpoints = row.find("setpoints_json");
    // A missing setpoints_json column is passed on as a null Json, and SetpointSchedule::parse
    // decides what that means.
    played.schedule = SetpointSchedule::parse(setpoints == row.end() ? Json() : *setpoints);

    // A failure here discards the profile already read and returns the database failure, so a
    // caller never gets a profile without its triggers.
    QV_TRY_ASSIGN(auto triggers, query(commands,
                                       "SELECT * FROM profile_triggers WHERE profile_id = ?1 ORDER BY display_order ASC",
                                       Json::array({id})));
    for (const auto &trigger : triggers)
        played.triggers.push_back(ProfileTrigger::from_row(trigger));
    return played;
}

Result<StoredGeneralSettings, SetupFailure> load_general_settings(const CommandRegistry &commands)
{
    QV_TRY_ASSIGN(auto rows, query(commands, "SELECT * FROM general_settings WHERE id = 'local' LIMIT 1", Json::array()));
    // A missing 'local' row is not an error; a null Json is handed to general_settings_from_row
    // instead.
    return general_settings_from_row(rows.empty() ? Json() : rows[0]);
}

}  // namespace quelvane::cli
