/*
 * Turns a roaster's database row, given as JSON, into a RoasterConnection. It reads the
 * descriptive fields and the backend protocol name. It takes the host, port and poll interval from
 * one of three address groups and builds the connect request for the backend, along with the
 * command maps. The helpers treat a missing or null column, or one of the wrong type, as absent,
 * so a sparse row yields defaults rather than an error.
 */
#include "roasting/roaster_connection.h"

namespace quelvane {

namespace {

const Json *column(const Json &row, const char *name)
{
    // Missing and null columns both come back as nullptr, which every helper below treats as
    // absent.
    const auto it = row.find(name);
    return it == row.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> text(const Json &row, const char *name)
{
    const Json *value = column(row, name);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<int> integer(const Json &row, const char *name)
{
    const Json *value = column(row, name);
    if (!value || !value->is_number())
        return std::nullopt;
    // Any number is read as a double and truncated toward zero, so 1000.9 gives 1000.
    return static_cast<int>(value->get<double>());
}

bool has_text(const std::optional<std::string> &value)
{
    // Text made only of whitespace counts as empty.
    return value && value->find_first_not_of(" \t\r\n") != std::string::npos;
}

/// A JSON column: its text parsed (once more when it held a JSON string); null when unreadable.
Json json_column(const Json &row, const char *name)
{
    const Json *value = column(row, name);
    if (!value)
        return nullptr;
    Json parsed = *value;
    // At most two string layers are unwrapped, so text holding an encoded JSON string is parsed
    // twice. The non-throwing parse marks bad text as discarded, which yields null. A result that
    // is neither an object nor an array, such as a bare number, also yields null.
    for (int depth = 0; depth < 2 && parsed.is_string(); ++depth) {
        parsed = Json::parse(parsed.get<std::string>(), nullptr, false);
        if (parsed.is_discarded())
            return nullptr;
    }
    return parsed.is_structured() ? parsed : Json(nullptr);
}

}  // namespace

std::string backend_protocol(std::string_view stored_protocol)
{
    // Maps stored names to backend names; any other value, including an empty one, becomes modbus.
    if (stored_protocol == "s7")
        return "s7";
    if (stored_protocol == "fidget")
        return "phidget";
    if (stored_protocol == "websocket")
        return "artisan";
    return "modbus";
}

RoasterConnection RoasterConnection::from_row(const Json &row)
{
    RoasterConnection roaster;
    roaster.id = text(row, "id").value_or("");
    roaster.name = text(row, "name").value_or("");
    roaster.manufacturer = text(row, "manufacturer").value_or("");
    roaster.model = text(row, "model").value_or("");
    // Capacity is set only when the column is numeric; otherwise the struct's default stays.
    if (const Json *capacity = column(row, "capacity"); capacity && capacity->is_number())
        roaster.capacity = capacity->get<double>();
    roaster.protocol = backend_protocol(text(row, "protocol").value_or("modbus"));

    std::string host;
    std::optional<int> port;
    const Json *external = column(row, "use_external_access");
    // External access is on only when the column is the number 1; a string does not count.
    const bool use_external = external && external->is_number() && external->get<double>() == 1;
    // The address groups are tried in order: the external URL when enabled and non-blank, then a
    // non-blank wifi address, else the plain IP address, which may be empty. The port and sampling
    // interval always come from the same group as the host.
    if (use_external && has_text(text(row, "external_access_url"))) {
        // has_text has just confirmed this column holds a value, so it can be dereferenced.
        host = *text(row, "external_access_url");
        port = integer(row, "external_port");
        roaster.poll_interval_ms = integer(row, "external_sampling_interval");
    } else if (has_text(text(row, "wifi_address"))) {
        host = *text(row, "wifi_address");
        port = integer(row, "wifi_port");
        roaster.poll_interval_ms = integer(row, "wifi_sampling_interval");
    } else {
        host = text(row, "ip_address").value_or("");
        port = integer(row, "default_port");
        roaster.poll_interval_ms = integer(row, "sampling_interval");
    }

    Json &request = roaster.connect_request = Json::object();
    request["portName"] = text(row, "port_name").value_or("");
    // Baud rate defaults to 19200 and connection type to serial when their columns are absent.
    request["baudRate"] = integer(row, "baud_rate").value_or(19200);
    request["protocol"] = roaster.protocol;
    request["ipAddress"] = host;
    // Port and poll interval are left out of the request when absent rather than sent as null.
    if (port)
        request["port"] = *port;
    request["connectionType"] = text(row, "connection_type").value_or("serial");
    if (const Json map = json_column(row, "register_map"); !map.is_null())
        request["registerMap"] = map.dump();
    if (roaster.poll_interval_ms)
        request["pollIntervalMs"] = *roaster.poll_interval_ms;

    const Json switch_map = json_column(row, "switch_command_map");
    const Json control_map = json_column(row, "control_command_map");
    const Json legacy_map = json_column(row, "command_map");
    // from_columns receives all three maps, nulls included.
    roaster.maps = RoasterCommandMaps::from_columns(switch_map, control_map, legacy_map);
    // An older row keeps its sliders in the single legacy map.
    roaster.control_command_map = control_map.is_null() && switch_map.is_null() ? legacy_map : control_map;
    return roaster;
}

}  // namespace quelvane
