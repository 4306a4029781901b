/*
 * Converts roaster records between three forms: database rows (roaster_from_row), the camel-case
 * JSON that screens and the device store hold (to_json and roaster_from_json, each reading back
 * what the other writes), and the positional parameter array of the write statements
 * (roaster_params). Absent optionals are left out of the JSON and bound through param in the
 * parameters, so an absent value stays absent from record to JSON and back. connection_differs
 * compares only the fields that decide how a controller is reached and read.
 */
#include "data/roaster.h"

#include "data/command_maps.h"
#include "data/row_fields.h"

namespace quelvane::ui {
namespace {

// An absent value adds no key, so roaster_from_json reads it back as absent; present text is
// stored as a std::string.
void put(Json &json, const char *key, const std::optional<QString> &value)
{
    if (value)
        json[key] = value->toStdString();
}

// Does the same for numbers and JSON maps, stored as they are; for optional text the QString
// overload above wins as a non-template exact match.
template <class T>
void put(Json &json, const char *key, const std::optional<T> &value)
{
    if (value)
        json[key] = *value;
}

// A missing key or a value that is not a number gives absent instead of a conversion error, so a
// stray string in stored JSON leaves the field empty.
std::optional<int> json_int(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || !it->is_number())
        return std::nullopt;
    return it->get<int>();
}

// A missing key and an explicit null both become absent, so a map written as null reads back the
// same as one never written.
std::optional<Json> json_member(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    return *it;
}

}  // namespace

// Absent text columns fall back to an empty string and capacity to 0; heat source, connection type
// and protocol fall back to the struct's own defaults ("gas", "serial", "modbus").
Roaster roaster_from_row(const Json &row, const QString &now)
{
    Roaster r;
    r.id = row_text(row, "id").value_or(QString());
    r.name = row_text(row, "name").value_or(QString());
    r.manufacturer = row_text(row, "manufacturer").value_or(QString());
    r.model = row_text(row, "model").value_or(QString());
    r.capacity = row_number(row, "capacity").value_or(0);
    r.heatSource = row_text(row, "heat_source").value_or(QStringLiteral("gas"));
    r.connectionType = row_text(row, "connection_type").value_or(QStringLiteral("serial"));
    r.portName = row_text(row, "port_name");
    r.baudRate = row_int(row, "baud_rate");
    r.ipAddress = row_text(row, "ip_address");
    r.defaultPort = row_int(row, "default_port");
    r.samplingInterval = row_int(row, "sampling_interval");
    r.wifiAddress = row_text(row, "wifi_address");
    r.wifiPort = row_int(row, "wifi_port");
    r.wifiSamplingInterval = row_int(row, "wifi_sampling_interval");
    r.useExternalAccess = row_flag(row, "use_external_access");
    r.externalAccessUrl = row_text(row, "external_access_url");
    r.externalPort = row_int(row, "external_port");
    r.externalSamplingInterval = row_int(row, "external_sampling_interval");
    r.protocol = row_text(row, "protocol").value_or(QStringLiteral("modbus"));
    r.presetId = row_text(row, "preset_id");
    r.registerMap = row_json(row, "register_map");
    r.commandMap = row_json(row, "command_map");
    // The switch and control maps are not taken from their columns as they are:
    // resolve_command_maps receives both columns together with the older single map, so
    // r.commandMap must already be set when this runs.
    const CommandMaps maps =
        resolve_command_maps(row_json(row, "switch_command_map"), row_json(row, "control_command_map"), r.commandMap);
    r.switchCommandMap = maps.switchMap;
    r.controlCommandMap = maps.controlMap;
    r.isActive = row_flag(row, "is_active");
    // A row without timestamps gets the caller's `now` for both, so the two stamps are then equal.
    r.createdAt = row_text(row, "created_at").value_or(now);
    r.updatedAt = row_text(row, "updated_at").value_or(now);
    r.syncedAt = row_text(row, "synced_at");
    return r;
}

// Required fields are always written and optional ones go through put, so a key appears only for a
// present value; the key names must match those roaster_from_json reads.
Json to_json(const Roaster &r)
{
    Json json = Json::object();
    json["id"] = r.id.toStdString();
    json["name"] = r.name.toStdString();
    json["manufacturer"] = r.manufacturer.toStdString();
    json["model"] = r.model.toStdString();
    json["capacity"] = r.capacity;
    json["heatSource"] = r.heatSource.toStdString();
    json["connectionType"] = r.connectionType.toStdString();
    put(json, "portName", r.portName);
    put(json, "baudRate", r.baudRate);
    put(json, "ipAddress", r.ipAddress);
    put(json, "defaultPort", r.defaultPort);
    put(json, "samplingInterval", r.samplingInterval);
    put(json, "wifiAddress", r.wifiAddress);
    put(json, "wifiPort", r.wifiPort);
    put(json, "wifiSamplingInterval", r.wifiSamplingInterval);
    json["useExternalAccess"] = r.useExternalAccess;
    put(json, "externalAccessUrl", r.externalAccessUrl);
    put(json, "externalPort", r.externalPort);
    put(json, "externalSamplingInterval", r.externalSamplingInterval);
    json["protocol"] = r.protocol.toStdString();
    put(json, "presetId", r.presetId);
    put(json, "registerMap", r.registerMap);
    put(json, "switchCommandMap", r.switchCommandMap);
    put(json, "controlCommandMap", r.controlCommandMap);
    put(json, "commandMap", r.commandMap);
    json["isActive"] = r.isActive;
    json["createdAt"] = r.createdAt.toStdString();
    json["updatedAt"] = r.updatedAt.toStdString();
    put(json, "syncedAt", r.syncedAt);
    return json;
}

// Anything that is not an object yields a default-constructed roaster. Optional numbers go through
// json_int and maps through json_member, so wrong types and nulls become absent; required text
// falls back to empty, and heat source, connection type and protocol keep the struct defaults via
// value_or.
Roaster roaster_from_json(const Json &json)
{
    Roaster r;
    if (!json.is_object())
        return r;
    r.id = json_text(json, "id").value_or(QString());
    r.name = json_text(json, "name").value_or(QString());
    r.manufacturer = json_text(json, "manufacturer").value_or(QString());
    r.model = json_text(json, "model").value_or(QString());
    r.capacity = json.value("capacity", 0.0);
    r.heatSource = json_text(json, "heatSource").value_or(r.heatSource);
    r.connectionType = json_text(json, "connectionType").value_or(r.connectionType);
    r.portName = json_text(json, "portName");
    r.baudRate = json_int(json, "baudRate");
    r.ipAddress = json_text(json, "ipAddress");
    r.defaultPort = json_int(json, "defaultPort");
    r.samplingInterval = json_int(json, "samplingInterval");
    r.wifiAddress = json_text(json, "wifiAddress");
    r.wifiPort = json_int(json, "wifiPort");
    r.wifiSamplingInterval = json_int(json, "wifiSamplingInterval");
    r.useExternalAccess = json.value("useExternalAccess", false);
    r.externalAccessUrl = json_text(json, "externalAccessUrl");
    r.externalPort = json_int(json, "externalPort");
    r.externalSamplingInterval = json_int(json, "externalSamplingInterval");
    r.protocol = json_text(json, "protocol").value_or(r.protocol);
    r.presetId = json_text(json, "presetId");
    r.registerMap = json_member(json, "registerMap");
    r.switchCommandMap = json_member(json, "switchCommandMap");
    r.controlCommandMap = json_member(json, "controlCommandMap");
    r.commandMap = json_member(json, "commandMap");
    r.isActive = json.value("isActive", false);
    r.createdAt = json_text(json, "createdAt").value_or(QString());
    r.updatedAt = json_text(json, "updatedAt").value_or(QString());
    r.syncedAt = json_text(json, "syncedAt");
    return r;
}

// Each element binds to ?N by position, so the order must follow roaster_columns exactly:
// sampling_interval is the 17th value, after external_port, not beside default_port. Booleans bind
// as 1 or 0 and maps as JSON text; commandMap has no column and is not part of the array.
Json roaster_params(const Roaster &r)
{
    return Json::array({param(r.id),
                        param(r.name),
                        param(r.manufacturer),
                        param(r.model),
                        r.capacity,
                        param(r.heatSource),
                        param(r.connectionType),
                        param(r.portName),
                        param(r.baudRate),
                        param(r.ipAddress),
                        param(r.defaultPort),
                        param(r.wifiAddress),
                        param(r.wifiPort),
                        r.useExternalAccess ? 1 : 0,
                        param(r.externalAccessUrl),
                        param(r.externalPort),
                        param(r.samplingInterval),
                        param(r.wifiSamplingInterval),
                        param(r.externalSamplingInterval),
                        param(r.protocol),
                        json_text_param(r.registerMap),
                        json_text_param(r.switchCommandMap),
                        json_text_param(r.controlCommandMap),
                        param(r.presetId),
                        r.isActive ? 1 : 0});
}

// std::tie builds tuples of references to the listed fields and tuple != compares them member by
// member, so one differing field is enough; a different id counts as well. Name, manufacturer,
// model, capacity, heat source, preset id, active flag, commandMap and timestamps are not
// compared, so a change to only those reports no difference.
bool connection_differs(const Roaster &a, const Roaster &b)
{
    const auto reach = [](const Roaster &r) {
        return std::tie(r.ipAddress, r.defaultPort, r.samplingInterval, r.wifiAddress, r.wifiPort,
                        r.wifiSamplingInterval, r.useExternalAccess, r.externalAccessUrl, r.externalPort,
                        r.externalSamplingInterval, r.protocol, r.registerMap, r.switchCommandMap,
                        r.controlCommandMap, r.portName, r.baudRate, r.connectionType);
    };
    return a.id != b.id || reach(a) != reach(b);
}

}  // namespace quelvane::ui
