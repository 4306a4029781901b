#pragma once

#include "lib/json.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// One roaster of the library: how to reach its controller and how to read and drive it.
struct Roaster
{
    QString id;
    QString name;
    QString manufacturer;
    QString model;
    double capacity = 0;
    QString heatSource = QStringLiteral("gas");
    QString connectionType = QStringLiteral("serial");
    std::optional<QString> portName;
    std::optional<int> baudRate;
    std::optional<QString> ipAddress;
    std::optional<int> defaultPort;
    std::optional<int> samplingInterval;
    std::optional<QString> wifiAddress;
    std::optional<int> wifiPort;
    std::optional<int> wifiSamplingInterval;
    bool useExternalAccess = false;
    std::optional<QString> externalAccessUrl;
    std::optional<int> externalPort;
    std::optional<int> externalSamplingInterval;
    QString protocol = QStringLiteral("modbus");
    std::optional<QString> presetId;
    std::optional<Json> registerMap;
    std::optional<Json> switchCommandMap;
    std::optional<Json> controlCommandMap;
    std::optional<Json> commandMap;  // the older single map, carried unchanged and never written
    bool isActive = false;
    QString createdAt;
    QString updatedAt;
    std::optional<QString> syncedAt;

    friend bool operator==(const Roaster &, const Roaster &) = default;
};

/// A `roasters` row as a record: NULL columns become absent, flags are true only when 1, the maps are
/// parsed and the command maps resolved; missing timestamps become `now`.
Roaster roaster_from_row(const Json &row, const QString &now);

/// The record with camel-case keys (absent values left out), as screens and the device store hold it.
Json to_json(const Roaster &roaster);
/// The inverse of `to_json`.
Roaster roaster_from_json(const Json &json);

/// The 25 written columns after which the statements below are built, in parameter order.
inline constexpr const char *roaster_columns =
    "id, name, manufacturer, model, capacity, heat_source, connection_type, port_name, baud_rate, ip_address, "
    "default_port, wifi_address, wifi_port, use_external_access, external_access_url, external_port, "
    "sampling_interval, wifi_sampling_interval, external_sampling_interval, protocol, register_map, "
    "switch_command_map, control_command_map, preset_id, is_active";
/// The values of those columns as ?1 to ?25 (absent values NULL, booleans 0/1, maps as JSON text).
Json roaster_params(const Roaster &roaster);

/// True when the two records would be reached or read differently: another address, port, poll
/// interval, protocol or map.
bool connection_differs(const Roaster &a, const Roaster &b);

}  // namespace quelvane::ui
