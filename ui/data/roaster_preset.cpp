/*
 * Builds RoasterPreset records from two sources: local preset rows (preset_from_row, with
 * preset_params as the matching write parameters) and rows of the remote catalogue (fromAdminRow),
 * whose column names and encodings differ. For a catalogue row, heat source spellings are mapped
 * to local ones and the channel list is turned into a register map keyed by sensor, with a
 * protocol and, for Modbus, a map-wide function code. Command maps from both sources pass through
 * normalize_command_map.
 */
#include "data/roaster_preset.h"

#include "data/command_maps.h"
#include "data/row_fields.h"

#include <QDebug>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace quelvane::ui {
namespace {

// Only "electric", "hotAir" and "hybrid" are recognised, "hotAir" becoming "hot-air"; any other
// value, and an absent one, becomes "gas".
QString remote_heat_source(const std::optional<QString> &value)
{
    if (value == QStringLiteral("electric"))
        return QStringLiteral("electric");
    if (value == QStringLiteral("hotAir"))
        return QStringLiteral("hot-air");
    if (value == QStringLiteral("hybrid"))
        return QStringLiteral("hybrid");
    return QStringLiteral("gas");
}

// Channel names of the remote catalogue that stand for a known sensor.
std::optional<std::string> sensor_key_for_name(const std::string &name)
{
    // An exact, case-sensitive match of a channel's name gives its sensor key; any name not listed
    // gives absent and the caller falls back to a custom key.
    static const std::map<std::string, std::string> keys{
        {"BT", "bt"},
        {"ET", "et"},
        {"Inlet 온도", "inlet"},
        {"버너", "power"},
        {"내부압력", "pressure"},
        {"드럼 스피드", "drumSpeed"},
        {"댐퍼", "airflow"},
        {"배기 온도 세팅", "exhaustSetpoint"},
        {"버너 세팅", "burnerSetpoint"},
        {"내부 압력 세팅", "pressureSetpoint"},
        {"드럼 스피드 세팅", "drumSpeedSetpoint"},
    };
    const auto it = keys.find(name);
    return it == keys.end() ? std::nullopt : std::optional(it->second);
}

// The catalogue writes degrees as "oC" and "oF"; other units pass through unchanged.
std::string display_unit(const std::string &unit)
{
    if (unit == "oC")
        return "°C";
    if (unit == "oF")
        return "°F";
    return unit;
}

// A missing source key or a null value leaves the target key unset rather than writing null.
void copy_if_present(Json &to, const char *to_key, const Json &from, const char *from_key)
{
    const auto it = from.find(from_key);
    if (it != from.end() && !it->is_null())
        to[to_key] = *it;
}

// Returns absent for anything but a non-empty array, text that failed to parse included. Entries
// that are not objects are skipped without using up a custom number.
std::optional<Json> register_map_from_channels(const Json &channels, bool s7)
{
    if (!channels.is_array() || channels.empty())
        return std::nullopt;
    Json sensors = Json::object();
    int n = 1;
    std::vector<int> function_codes;  // of the enabled sensors, in channel order
    for (const Json &channel : channels) {
        if (!channel.is_object())
            continue;
        const std::string name = channel.value("name", std::string());
        std::string key;
        // A non-empty string "code" wins over the name; otherwise a known name gives its sensor
        // key, and any other name a numbered custom key.
        if (channel.contains("code") && channel["code"].is_string() && !channel["code"].get<std::string>().empty())
            key = channel["code"].get<std::string>();
        else
            key = sensor_key_for_name(name).value_or("custom" + std::to_string(n));
        // A key already taken by an earlier channel is replaced by the next custom key, so no
        // channel overwrites another. Example: channels named "BT", "X", "BT" get "bt", "custom1",
        // then "custom2".
        if (sensors.contains(key))
            key = "custom" + std::to_string(n);
        // The counter advances after every key starting with "custom", a code that starts that way
        // included, so the next custom key is unused.
        if (key.starts_with("custom"))
            ++n;

        Json sensor = Json::object();
        sensor["enabled"] = channel.value("enabled", false);
        sensor["name"] = name;
        sensor["unit"] = display_unit(channel.value("unit", std::string()));
        copy_if_present(sensor, "address", channel, "start");
        // Only "float" gives f32; any other or missing data type is read as i16. Scale is fixed at
        // 1 and the offset takes the channel's numeric correction, else 0.
        sensor["dataType"] = channel.value("data_type", std::string()) == "float" ? "f32" : "i16";
        sensor["scale"] = 1;
        sensor["offset"] = channel.contains("correction") && channel["correction"].is_number() ? channel["correction"] : Json(0);
        copy_if_present(sensor, "decimalPlaces", channel, "decimal_places");
        copy_if_present(sensor, "triggerEnabled", channel, "triggerEnabled");
        // S7 channels carry a data block number; Modbus channels carry function code, unit id and
        // byte order instead.
        if (s7) {
            copy_if_present(sensor, "dbNumber", channel, "db");
        } else {
            copy_if_present(sensor, "functionCode", channel, "function_code");
            copy_if_present(sensor, "unitId", channel, "unit_id");
            copy_if_present(sensor, "byteOrder", channel, "byte_order");
            // Only enabled sensors vote for the map-wide function code; an enabled one without a
            // numeric code is logged and left out of the vote.
            if (sensor["enabled"] == true) {
                if (sensor.contains("functionCode") && sensor["functionCode"].is_number())
                    function_codes.push_back(sensor["functionCode"].get<int>());
                else
                    qWarning().noquote() << QStringLiteral("[preset-sync] Modbus sensor \"%1\" missing function_code — configure in admin")
                                                .arg(QString::fromStdString(name));
            }
        }
        sensors[key] = std::move(sensor);
    }

    Json map = Json::object();
    map["protocol"] = s7 ? "s7" : "modbus";
    if (!s7) {
        // The code most enabled sensors use; on a tie the one counted first wins.
        std::vector<std::pair<int, int>> counts;  // code, count, in order of first appearance
        // Counts are kept in order of first appearance, which the tie rule below relies on.
        for (int code : function_codes) {
            auto it = std::find_if(counts.begin(), counts.end(), [code](const auto &c) { return c.first == code; });
            if (it == counts.end())
                counts.emplace_back(code, 1);
            else
                ++it->second;
        }
        const std::pair<int, int> *best = nullptr;
        for (const auto &entry : counts) {
            // Strict > keeps the earlier entry on a tie. Example: codes 3, 4, 4, 3 count 3 twice
            // and 4 twice, so 3 is chosen. With no enabled sensor carrying a code, no functionCode
            // key is written.
            if (best == nullptr || entry.second > best->second)
                best = &entry;
        }
        if (best != nullptr)
            map["functionCode"] = best->first;
    }
    map["sensors"] = std::move(sensors);
    return map;
}

}  // namespace

// Missing text becomes empty, the kind fields take "gas", "serial" and "modbus", and a row without
// source counts as RoasterPreset::user.
RoasterPreset preset_from_row(const Json &row)
{
    RoasterPreset p;
    p.id = row_text(row, "id").value_or(QString());
    p.name = row_text(row, "name").value_or(QString());
    p.manufacturer = row_text(row, "manufacturer").value_or(QString());
    p.model = row_text(row, "model").value_or(QString());
    p.capacity = row_number(row, "capacity").value_or(0);
    p.heatSource = row_text(row, "heat_source").value_or(QStringLiteral("gas"));
    p.connectionType = row_text(row, "connection_type").value_or(QStringLiteral("serial"));
    p.portName = row_text(row, "port_name");
    p.baudRate = row_int(row, "baud_rate");
    p.ipAddress = row_text(row, "ip_address");
    p.defaultPort = row_int(row, "default_port");
    p.protocol = row_text(row, "protocol").value_or(QStringLiteral("modbus"));
    p.registerMap = row_json(row, "register_map");
    p.switchCommandMap = normalize_command_map(row_json(row, "switch_command_map"));
    p.controlCommandMap = normalize_command_map(row_json(row, "control_command_map"));
    p.samplingInterval = row_int(row, "sampling_interval");
    p.source = row_text(row, "source").value_or(RoasterPreset::user);
    p.createdAt = row_text(row, "created_at").value_or(QString());
    p.updatedAt = row_text(row, "updated_at").value_or(QString());
    return p;
}

// Each element binds by position, so this order must match the statement that uses it: the
// register map sits between protocol and source, the command maps after the timestamps, and
// default port and sampling interval come last.
Json preset_params(const RoasterPreset &p)
{
    return Json::array({param(p.id), param(p.name), param(p.manufacturer), param(p.model), p.capacity,
                        param(p.heatSource), param(p.connectionType), param(p.portName), param(p.baudRate),
                        param(p.ipAddress), param(p.protocol), json_text_param(p.registerMap), param(p.source),
                        param(p.createdAt), param(p.updatedAt), json_text_param(p.switchCommandMap),
                        json_text_param(p.controlCommandMap), param(p.defaultPort), param(p.samplingInterval)});
}

// Reads the catalogue's own column names: serial_port, port and controller_type supply the port
// name, default port and protocol.
RoasterPreset fromAdminRow(const Json &row)
{
    RoasterPreset p;
    p.id = row_text(row, "id").value_or(QString());
    p.name = row_text(row, "name").value_or(QString());
    p.manufacturer = row_text(row, "manufacturer").value_or(QString());
    p.model = row_text(row, "model").value_or(QString());
    p.capacity = row_number(row, "capacity").value_or(0);
    p.heatSource = remote_heat_source(row_text(row, "heat_source"));
    p.connectionType = row_text(row, "connection_type").value_or(QStringLiteral("serial"));
    p.portName = row_text(row, "serial_port");
    p.baudRate = row_int(row, "baud_rate");
    p.ipAddress = row_text(row, "ip_address");
    p.defaultPort = row_int(row, "port");
    p.protocol = row_text(row, "controller_type").value_or(QStringLiteral("modbus"));
    p.samplingInterval = row_int(row, "sampling_interval");
    p.switchCommandMap = normalize_command_map(row_json(row, "switch_command_map"));
    p.controlCommandMap = normalize_command_map(row_json(row, "control_command_map"));
    // A row that is not an object, or has no channels, gives null, which the converter turns into
    // no register map.
    const Json channels = row.is_object() && row.contains("channels") ? row["channels"] : Json();
    // Channels may arrive as JSON text; parsing with exceptions off yields a discarded value for
    // bad text, which is not an array, so the register map ends up absent. p.protocol must be set
    // before this call because it selects the S7 layout.
    p.registerMap = register_map_from_channels(channels.is_string() ? Json::parse(channels.get<std::string>(), nullptr, false)
                                                                    : channels,
                                               p.protocol == QStringLiteral("s7"));
    // Unlike a local row, a catalogue row without source counts as built-in.
    p.source = row_text(row, "source").value_or(RoasterPreset::built_in);
    p.createdAt = row_text(row, "created_at").value_or(QString());
    p.updatedAt = row_text(row, "updated_at").value_or(QString());
    return p;
}

}  // namespace quelvane::ui
