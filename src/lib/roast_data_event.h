#pragma once

#include "lib/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelvane {

/// Event names of the live-sample channel.
inline constexpr std::string_view roasting_data_event = "roasting:data";
inline constexpr std::string_view roasting_status_event = "roasting:status";

/// The readings of one controller data block (S7) or of the whole register range (Modbus; number 0).
struct DbBlock
{
    std::uint16_t db_number = 0;
    std::string raw_hex;         // bytes read as upper-case hex pairs separated by blanks; empty when unread
    std::uint64_t byte_count = 0;
    /// Decoded values by sensor key, in insertion order; a key appears at most once.
    std::vector<std::pair<std::string, double>> parsed;

    /// Sets `key` to `value`, replacing an earlier value of the same key in its place.
    void set(std::string_view key, double value);
    /// The value of `key`, if present.
    std::optional<double> get(std::string_view key) const;
};

/// One live sample as published on "roasting:data" (from a roaster or from a log replay).
struct RoastDataEvent
{
    std::string session_id;  // "live" or "replay"
    double timestamp = 0;    // seconds
    double bt = 0;
    double et = 0;
    double ror = 0;  // BT rate of rise, degrees per minute
    std::optional<double> air_ror;
    std::optional<double> power;
    std::optional<double> airflow;
    std::optional<double> drum_speed;
    std::optional<double> pressure;
    /// Absent leaves the member out of the JSON form; an empty list writes `[]`.
    std::optional<std::vector<DbBlock>> db_blocks;
};

// JSON forms: members always in the documented order; absent optional numbers are written as null,
// absent "dbBlocks" is left out.
void to_json(Json &json, const DbBlock &block);
void to_json(Json &json, const RoastDataEvent &event);

/// Reads a sample back from its JSON form (listeners of "roasting:data"); a member of the wrong
/// type or a missing required one gives `std::nullopt`. Unknown members are ignored.
std::optional<RoastDataEvent> roast_data_event_from_json(const Json &json);

/// The payload of "roasting:status": exactly the members "message" and "status", in that order.
Json roasting_status_payload(std::string_view status, std::string_view message);

}  // namespace quelvane
