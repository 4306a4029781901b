#pragma once

#include "lib/json.h"

#include <QString>

#include <optional>

namespace quelvane::ui {

/// A template for a roaster model: "built-in" (shipped or from the remote catalogue, read only) or
/// "user" (made by this user).
struct RoasterPreset
{
    static inline const QString built_in = QStringLiteral("built-in");
    static inline const QString user = QStringLiteral("user");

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
    QString protocol = QStringLiteral("modbus");
    std::optional<Json> registerMap;
    std::optional<Json> switchCommandMap;
    std::optional<Json> controlCommandMap;
    std::optional<int> samplingInterval;
    QString source = user;
    QString createdAt;
    QString updatedAt;

    bool isBuiltIn() const { return source == built_in; }

    friend bool operator==(const RoasterPreset &, const RoasterPreset &) = default;
};

/// A preset looked up on the remote service: found, unknown there, or the lookup failed.
struct PresetLookup
{
    std::optional<RoasterPreset> preset;
    bool failed = false;
};

/// A local `roaster_presets` row as a record (command maps normalised).
RoasterPreset preset_from_row(const Json &row);

/// The written columns of a local preset, in parameter order (?1 to ?19).
inline constexpr const char *preset_columns =
    "id, name, manufacturer, model, capacity, heat_source, connection_type, port_name, baud_rate, ip_address, "
    "protocol, register_map, source, created_at, updated_at, switch_command_map, control_command_map, "
    "default_port, sampling_interval";
Json preset_params(const RoasterPreset &preset);

/// A remote preset row (catalogue or user row) as a record: `controller_type` gives the protocol,
/// `port` the default port, and the register map is built from the row's `channels`.
RoasterPreset fromAdminRow(const Json &row);

}  // namespace quelvane::ui
