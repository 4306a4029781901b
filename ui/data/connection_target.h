#pragma once

#include "data/roaster.h"
#include "lib/json.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// Where and how often the application talks to a roaster.
struct ConnectionTarget
{
    enum class Mode { Wired, Wireless, External };
    Mode mode = Mode::Wired;
    QString host;
    std::optional<int> port;            // absent: the back end's protocol default
    std::optional<int> pollIntervalMs;  // absent: the back end's default

    friend bool operator==(const ConnectionTarget &, const ConnectionTarget &) = default;
};

/// External when external access is on with an address; else wireless when a WiFi address is set;
/// else the wired address.
ConnectionTarget connection_target(const Roaster &roaster);

/// The back end's name for a roaster's controller type ("fidget" is "phidget", "websocket" is
/// "artisan", anything unknown "modbus").
QString backend_protocol(const QString &protocol);

/// The `serial_connect` request for the roaster (missing port and interval left out).
Json connect_request(const Roaster &roaster);

/// The `serial_probe` request for the address and port a connection would use.
Json probe_request(const Roaster &roaster);

}  // namespace quelvane::ui
