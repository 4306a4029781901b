/*
 * Binds the roaster-link commands to a CommandRegistry. Each command has a request struct that a
 * Decoder specialization builds from JSON, and a handler that checks its input and calls the
 * shared SerialManager. Connect, probe, the device reads and writes, and scan start run their
 * manager call through run_on_worker on a named thread. Port listing, disconnect, the map check
 * and scan stop run directly. The to_json overloads shape the connect and probe results into the
 * JSON objects the caller receives.
 */
#include "serial/serial_commands.h"

#include "lib/command_registry.h"
#include "lib/log.h"
#include "serial/register_map.h"
#include "serial/serial_manager.h"
#include "serial/worker_thread.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quelvane {

// Input of serial_connect. Fields left unset stay empty when their keys are missing from the JSON,
// and poll_interval_ms defaults to 1000 both here and in the decoder.
struct ConnectRequest
{
    std::string port_name;
    std::uint32_t baud_rate = 0;
    std::string protocol;
    std::optional<std::string> ip_address;
    std::optional<std::string> connection_type;
    std::optional<std::string> register_map;
    std::optional<std::uint16_t> port;
    std::uint64_t poll_interval_ms = 1000;
};

// Input of serial_probe. When port is unset, probe_tcp uses 102 for "s7" and 502 for any other
// protocol.
struct ProbeRequest
{
    std::string ip;
    std::string protocol;
    std::optional<std::uint16_t> port;
};

// Holds no count, because the command reads one fixed two-byte INT at start.
struct ReadDbRequest
{
    std::uint16_t db_number = 0;
    std::uint16_t start = 0;
};

struct WriteDbRequest
{
    std::uint16_t db_number = 0;
    std::uint16_t start = 0;
    std::int16_t value = 0;
};

// bit_offset is passed on unchanged. The session computes the bit address as byte_offset × 8 +
// bit_offset, so offset 2 with bit 9 addresses bit 25.
struct WriteDbBoolRequest
{
    std::uint16_t db_number = 0;
    std::uint16_t byte_offset = 0;
    std::uint8_t bit_offset = 0;
    bool value = false;
};

// The value is decoded as a double and narrowed to float only when the command runs, so digits
// beyond float precision are lost.
struct WriteDbRealRequest
{
    std::uint16_t db_number = 0;
    std::uint16_t start = 0;
    double value = 0;
};

// unit_id is 1 when the JSON has no unitId.
struct WriteCoilRequest
{
    std::uint16_t address = 0;
    bool value = false;
    std::uint8_t unit_id = 1;
};

// The signed value is later reinterpreted as unsigned 16-bit for the Modbus write.
struct WriteRegisterRequest
{
    std::uint16_t address = 0;
    std::int16_t value = 0;
    std::uint8_t unit_id = 1;
};

// Reply of serial_connect. success is always true on the path that builds it, since failures
// return an error instead.
struct ConnectResponse
{
    bool success = true;
    DeviceInfo device_info;
};

// Builds a JSON object holding the three device strings under lower-case keys.
void to_json(Json &json, const DeviceInfo &info)
{
    json = Json::object();
    json["manufacturer"] = info.manufacturer;
    json["model"] = info.model;
    json["firmware"] = info.firmware;
}

void to_json(Json &json, const ConnectResponse &response)
{
    json = Json::object();
    json["success"] = response.success;
    // The device info is nested as its own object under "deviceInfo".
    to_json(json["deviceInfo"], response.device_info);
}

// The probe result keys are camelCase, and latencyMs is the elapsed time of the whole probe in
// milliseconds.
void to_json(Json &json, const ProbeResult &result)
{
    json = Json::object();
    json["status"] = result.status;
    json["detail"] = result.detail;
    json["tcpReachable"] = result.tcp_reachable;
    json["protocolOk"] = result.protocol_ok;
    json["latencyMs"] = result.latency_ms;
}

template <>
struct Decoder<ConnectRequest>
{
    // Required keys go through field, keys that may be absent go through optional_field, and
    // pollIntervalMs falls back to 1000 through field_or.
    static ConnectRequest decode(const Json &value)
    {
        expect_object(value, "struct ConnectRequest");
        return ConnectRequest{
            .port_name = field<std::string>(value, "portName"),
            .baud_rate = field<std::uint32_t>(value, "baudRate"),
            .protocol = field<std::string>(value, "protocol"),
            .ip_address = optional_field<std::string>(value, "ipAddress"),
            .connection_type = optional_field<std::string>(value, "connectionType"),
            .register_map = optional_field<std::string>(value, "registerMap"),
            .port = optional_field<std::uint16_t>(value, "port"),
            .poll_interval_ms = field_or<std::uint64_t>(value, "pollIntervalMs", 1000),
        };
    }
};

template <>
struct Decoder<ProbeRequest>
{
    static ProbeRequest decode(const Json &value)
    {
        expect_object(value, "struct ProbeRequest");
        return ProbeRequest{
            .ip = field<std::string>(value, "ip"),
            .protocol = field<std::string>(value, "protocol"),
            .port = optional_field<std::uint16_t>(value, "port"),
        };
    }
};

template <>
struct Decoder<ReadDbRequest>
{
    static ReadDbRequest decode(const Json &value)
    {
        expect_object(value, "struct ReadDbRequest");
        return ReadDbRequest{.db_number = field<std::uint16_t>(value, "dbNumber"),
                             .start = field<std::uint16_t>(value, "start")};
    }
};

template <>
struct Decoder<WriteDbRequest>
{
    static WriteDbRequest decode(const Json &value)
    {
        expect_object(value, "struct WriteDbRequest");
        return WriteDbRequest{.db_number = field<std::uint16_t>(value, "dbNumber"),
                              .start = field<std::uint16_t>(value, "start"),
                              .value = field<std::int16_t>(value, "value")};
    }
};

template <>
struct Decoder<WriteDbBoolRequest>
{
    static WriteDbBoolRequest decode(const Json &value)
    {
        expect_object(value, "struct WriteDbBoolRequest");
        return WriteDbBoolRequest{.db_number = field<std::uint16_t>(value, "dbNumber"),
                                  .byte_offset = field<std::uint16_t>(value, "byteOffset"),
                                  .bit_offset = field<std::uint8_t>(value, "bitOffset"),
                                  .value = field<bool>(value, "value")};
    }
};

template <>
struct Decoder<WriteDbRealRequest>
{
    static WriteDbRealRequest decode(const Json &value)
    {
        expect_object(value, "struct WriteDbRealRequest");
        return WriteDbRealRequest{.db_number = field<std::uint16_t>(value, "dbNumber"),
                                  .start = field<std::uint16_t>(value, "start"),
                                  .value = field<double>(value, "value")};
    }
};

template <>
struct Decoder<WriteCoilRequest>
{
    static WriteCoilRequest decode(const Json &value)
    {
        expect_object(value, "struct WriteCoilRequest");
        return WriteCoilRequest{.address = field<std::uint16_t>(value, "address"),
                                .value = field<bool>(value, "value"),
                                .unit_id = field_or<std::uint8_t>(value, "unitId", 1)};
    }
};

template <>
struct Decoder<WriteRegisterRequest>
{
    static WriteRegisterRequest decode(const Json &value)
    {
        expect_object(value, "struct WriteRegisterRequest");
        return WriteRegisterRequest{.address = field<std::uint16_t>(value, "address"),
                                    .value = field<std::int16_t>(value, "value"),
                                    .unit_id = field_or<std::uint8_t>(value, "unitId", 1)};
    }
};

template <>
struct Decoder<ScanRequest>
{
    // Only protocol, startAddress and endAddress are required. The other keys stay empty when
    // absent, and the scanner decides what an empty value means.
    static ScanRequest decode(const Json &value)
    {
        expect_object(value, "struct ScanRequest");
        return ScanRequest{
            .protocol = field<std::string>(value, "protocol"),
            .unit_id = optional_field<std::uint8_t>(value, "unitId"),
            .function_code = optional_field<std::uint8_t>(value, "functionCode"),
            .area = optional_field<std::string>(value, "area"),
            .db_number = optional_field<std::uint16_t>(value, "dbNumber"),
            .data_type = optional_field<std::string>(value, "dataType"),
            .start_address = field<std::uint16_t>(value, "startAddress"),
            .end_address = field<std::uint16_t>(value, "endAddress"),
            .scan_interval_ms = optional_field<std::uint64_t>(value, "scanIntervalMs"),
        };
    }
};

namespace {

// serial_connect accepts a protocol only on an exact, case-sensitive match with this list. Later,
// only "s7" takes the S7 path, and every other listed name is handled as Modbus.
constexpr std::array<std::string_view, 6> supported_protocols{"s7", "modbus", "fidget", "phidget", "artisan", "websocket"};

// Also returns true for an empty string, because find_first_not_of returns npos when there is
// nothing to search.
bool is_blank(const std::string &text)
{
    return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

}  // namespace

void register_serial_commands(CommandRegistry &registry, std::shared_ptr<SerialManager> manager)
{
    // Answers with an empty JSON array without asking the manager.
    registry.add<>("serial_list_ports", {}, []() -> Result<Json> { return Json::array(); });

    registry.add<ConnectRequest>("serial_connect", {"request"}, [manager](ConnectRequest request) -> Result<ConnectResponse> {
        // The protocol is checked before the address, so an unknown protocol is reported even when
        // the address is also missing.
        if (std::find(supported_protocols.begin(), supported_protocols.end(), request.protocol) == supported_protocols.end())
            return AppError::serial("Unsupported protocol: " + request.protocol);
        // A missing, empty or whitespace-only address is refused before any network work starts.
        if (!request.ip_address || is_blank(*request.ip_address))
            return AppError::serial("IP address is required. Configure it in roaster settings.");
        std::optional<RegisterMap> map;
        // A map that fails to parse is logged and dropped, and the connection goes ahead without a
        // map instead of failing.
        if (request.register_map) {
            auto parsed = parse_register_map(*request.register_map);
            if (parsed.ok())
                map = std::move(parsed).value();
            else
                Log::warn("[serial_connect] RegisterMap parse failed (using fallback): " + parsed.error());
        }
        // run_on_worker hands back the worker's result, which this handler unwraps before it
        // returns. That keeps the by-reference capture of request and map valid for the whole
        // call.
        QV_TRY_ASSIGN(auto info, run_on_worker<DeviceInfo>(worker_names("Connection thread", "[serial_connect] "), [&] {
            return manager->connect_tcp(*request.ip_address, request.protocol, std::move(map), request.port,
                                        request.poll_interval_ms);
        }));
        return ConnectResponse{true, std::move(info)};
    });

    registry.add<>("serial_disconnect", {}, [manager]() -> Result<void> { return manager->disconnect(); });

    // The same reading a connection makes, before a map is stored: a connection would drop a map that
    // fails it and read nothing from the roaster.
    registry.add<std::string>("serial_check_register_map", {"registerMap"}, [](std::string text) -> Result<Json> {
        auto parsed = parse_register_map(text);
        if (!parsed.ok())
            return AppError::serial("Register map: " + parsed.error());
        // Any parsed map that is not an S7 map is reported as "modbus".
        const bool s7 = std::holds_alternative<S7RegisterMap>(parsed.value());
        return Json{{"protocol", s7 ? "s7" : "modbus"}};
    });

    registry.add<ProbeRequest>("serial_probe", {"request"}, [](ProbeRequest request) -> Result<ProbeResult> {
        // Unlike connect, the probe does not check the protocol list: probe_tcp treats "s7" as S7
        // and any other string as Modbus.
        if (is_blank(request.ip))
            return AppError::serial("IP address is required for probe");
        return run_on_worker<ProbeResult>(worker_names("Probe thread", "[serial_probe] "), [&]() -> Result<ProbeResult> {
            return SerialManager::probe_tcp(request.ip, request.protocol, request.port);
        });
    });

    // The read goes through the manager's cached command session, not through the polling link's
    // reader.
    registry.add<ReadDbRequest>("serial_read_db_int", {"request"}, [manager](ReadDbRequest request) -> Result<std::int16_t> {
        return run_on_worker<std::int16_t>(worker_names("Read thread"),
                                           [&] { return manager->read_db_int(request.db_number, request.start); });
    });

    registry.add<WriteDbRequest>("serial_write_db", {"request"}, [manager](WriteDbRequest request) -> Result<void> {
        return run_on_worker<void>(worker_names("Write thread"), [&] {
            return manager->write_db_int(request.db_number, request.start, request.value);
        });
    });

    registry.add<WriteDbBoolRequest>("serial_write_db_bool", {"request"}, [manager](WriteDbBoolRequest request) -> Result<void> {
        return run_on_worker<void>(worker_names("WriteBool thread"), [&] {
            return manager->write_db_bool(request.db_number, request.byte_offset, request.bit_offset, request.value);
        });
    });

    registry.add<WriteDbRealRequest>("serial_write_db_real", {"request"}, [manager](WriteDbRealRequest request) -> Result<void> {
        return run_on_worker<void>(worker_names("Write REAL thread"), [&] {
            // The double from the JSON is narrowed to float here, which matches the 4-byte REAL
            // the S7 write takes.
            return manager->write_db_real(request.db_number, request.start, static_cast<float>(request.value));
        });
    });

    registry.add<WriteCoilRequest>("serial_write_coil", {"request"}, [manager](WriteCoilRequest request) -> Result<void> {
        return run_on_worker<void>(worker_names("WriteCoil thread"), [&] {
            return manager->write_coil(request.address, request.value, request.unit_id);
        });
    });

    registry.add<WriteRegisterRequest>("serial_write_register", {"request"}, [manager](WriteRegisterRequest request) -> Result<void> {
        return run_on_worker<void>(worker_names("WriteRegister thread"), [&] {
            // The signed value is reinterpreted as unsigned; for example, -1 is sent as 65535, and
            // positive values pass through unchanged.
            return manager->write_register(request.address, static_cast<std::uint16_t>(request.value), request.unit_id);
        });
    });

    registry.add<ScanRequest>("start_register_scan", {"request"}, [manager](ScanRequest request) -> Result<void> {
        // The names are given explicitly here instead of through worker_names, with an empty third
        // entry.
        WorkerNames names{"Scanner start", "Scanner start thread failed to join", ""};
        return run_on_worker<void>(names, [&] { return manager->start_scan(std::move(request)); });
    });

    // Stops the scanner directly on the calling thread, and reports success even when no scan was
    // running.
    registry.add<>("stop_register_scan", {}, [manager]() -> Result<void> { return manager->stop_scan(); });

    // Two quick setpoint changes must reach the controller in the order they were made.
    registry.run_in_order({"serial_read_db_int", "serial_write_db", "serial_write_db_bool", "serial_write_db_real",
                           "serial_write_coil", "serial_write_register"});
}

}  // namespace quelvane
