#pragma once

#include "lib/json.h"
#include "roasting/command_map.h"

#include <optional>
#include <string>

namespace quelvane {

/// A roaster record as far as a live connection needs it, read from its `roasters` row: the
/// `serial_connect` request for the address, port and poll interval of its connection mode, its
/// command maps, and what a batch and its log name of it.
struct RoasterConnection
{
    std::string id;
    std::string name;
    std::string manufacturer;
    std::string model;
    double capacity = 0;
    std::string protocol;             ///< the back end's name: "s7", "modbus", "phidget", "artisan"
    Json connect_request;             ///< the `request` argument of `serial_connect`
    std::optional<int> poll_interval_ms;  ///< of the chosen mode; absent: the back end's default
    RoasterCommandMaps maps;
    Json control_command_map;         ///< the control map as stored (null when none), for the intake's ranges

    /// Reads a `roasters` row as `db_query` returns it. External access when it is on with an
    /// address; else the Wi-Fi address when set; else the wired address. A missing port or interval is
    /// left out of the request, so the back end's defaults apply.
    static RoasterConnection from_row(const Json &row);
};

/// The back end's protocol name for a roaster's controller type: "fidget" is "phidget",
/// "websocket" is "artisan", anything unknown "modbus".
std::string backend_protocol(std::string_view stored_protocol);

}  // namespace quelvane
