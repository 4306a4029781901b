// The library's pure parts: command maps, remote preset rows, hosts, connection targets, rows.
#include "data/command_maps.h"
#include "data/connection_target.h"
#include "data/host_check.h"
#include "data/roaster.h"
#include "data/roaster_preset.h"
#include "data/timestamps.h"

#include "support/qt_printers.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Shorthand for building expected Json values from raw string literals.
Json parse(const char *text)
{
    return Json::parse(text);
}

TEST(CommandMaps, NormalisingFillsDefaultsAndDropsMapsWithoutCommands)
{
    // No map, no commands key, or an empty object in place of the command array all give an empty
    // optional.
    EXPECT_FALSE(normalize_command_map(std::nullopt));
    EXPECT_FALSE(normalize_command_map(parse(R"({"protocol": "s7"})")));
    EXPECT_FALSE(normalize_command_map(parse(R"({"protocol": "s7", "commands": {}})")));

    const auto map = normalize_command_map(parse(R"({"protocol": "modbus", "commands": [
        {"id": "on", "category": "button"},
        {"id": "burner", "category": "slider", "max": 80, "visible": false, "displayOrder": 7}]})"));
    ASSERT_TRUE(map);
    // Defaults are filled in: displayOrder from the command's index (0 here) and visible true.
    // Sliders also gain min 0, step 1, scale 1 and an empty unit. Given fields such as max 80,
    // visible false and displayOrder 7 are kept.
    EXPECT_EQ((*map)["commands"][0], parse(R"({"id": "on", "category": "button", "displayOrder": 0, "visible": true})"));
    EXPECT_EQ((*map)["commands"][1], parse(R"({"id": "burner", "category": "slider", "max": 80, "visible": false,
        "displayOrder": 7, "min": 0, "step": 1, "scale": 1, "unit": ""})"));
}

TEST(CommandMaps, TheOlderSingleMapIsSplitOnlyWhenNeitherSplitColumnIsSet)
{
    const Json legacy = parse(R"({"protocol": "s7", "commands": [
        {"id": "on", "category": "button"}, {"id": "air", "category": "slider"}, {"id": "off", "category": "button"}]})");
    // Both split columns are empty, so the legacy map is divided. Buttons go to the switch map and
    // sliders to the control map, and each keeps the protocol.
    const CommandMaps split = resolve_command_maps(std::nullopt, std::nullopt, legacy);
    ASSERT_TRUE(split.switchMap && split.controlMap);
    EXPECT_EQ((*split.switchMap)["protocol"], "s7");
    ASSERT_EQ((*split.switchMap)["commands"].size(), 2u);
    EXPECT_EQ((*split.switchMap)["commands"][1]["id"], "off");
    EXPECT_EQ((*split.switchMap)["commands"][1]["displayOrder"], 2);  // its place in the older map
    // A slider that has no max gains 100 when it is split from the legacy map.
    EXPECT_EQ((*split.controlMap)["commands"][0]["max"], 100);

    // Buttons only: no control map.
    const CommandMaps buttons = resolve_command_maps(
        std::nullopt, std::nullopt, parse(R"({"protocol": "s7", "commands": [{"id": "on", "category": "button"}]})"));
    EXPECT_TRUE(buttons.switchMap);
    // With no sliders, the control half stays empty instead of holding an empty command list.
    EXPECT_FALSE(buttons.controlMap);

    // A split column wins, even when only one of them is set.
    const Json control = parse(R"({"protocol": "s7", "commands": [{"id": "gas", "category": "slider"}]})");
    // The legacy map is then ignored entirely, so the switch map stays empty rather than being
    // taken from it.
    const CommandMaps columns = resolve_command_maps(std::nullopt, control, legacy);
    EXPECT_FALSE(columns.switchMap);
    EXPECT_EQ((*columns.controlMap)["commands"][0]["id"], "gas");

    // With all three inputs empty, the result equals a default CommandMaps.
    EXPECT_EQ(resolve_command_maps(std::nullopt, std::nullopt, std::nullopt), CommandMaps{});
}

TEST(FromAdminRow, ChannelsBecomeSensorsWithKeysByCodeThenNameThenCustom)
{
    // An admin row uses snake_case fields and lists its channels. It becomes a preset whose
    // register map holds sensors built from those channels.
    const RoasterPreset preset = fromAdminRow(parse(R"({
        "id": "p1", "name": "Model X", "manufacturer": "Maker", "model": "X", "capacity": 12,
        "heat_source": "hotAir", "controller_type": "modbus", "serial_port": "ttyS0", "port": 1502,
        "sampling_interval": 750, "source": "built-in",
        "switch_command_map": "{\"protocol\": \"modbus\", \"commands\": [{\"id\": \"on\", \"category\": \"button\"}]}",
        "channels": [
            {"name": "BT", "enabled": true, "unit": "oC", "start": 0, "data_type": "float", "correction": 1.5,
             "decimal_places": 1, "function_code": 4, "unit_id": 2, "byte_order": "LE"},
            {"name": "드럼 스피드", "enabled": true, "unit": "Hz", "start": 4, "data_type": "integer", "function_code": 4},
            {"name": "드럼 스피드", "enabled": true, "unit": "%", "start": 6, "function_code": 3},
            {"name": "Exhaust fan", "enabled": false, "unit": "oF", "start": 8},
            {"code": "et", "name": "anything", "enabled": true, "unit": "oC", "start": 2}
        ]})"));

    EXPECT_EQ(preset.protocol, QStringLiteral("modbus"));
    // hotAir becomes hot-air. serial_port, port and sampling_interval land in portName,
    // defaultPort and samplingInterval. Source built-in makes isBuiltIn true.
    EXPECT_EQ(preset.heatSource, QStringLiteral("hot-air"));
    EXPECT_EQ(preset.portName, QStringLiteral("ttyS0"));
    EXPECT_EQ(preset.defaultPort, 1502);
    EXPECT_EQ(preset.samplingInterval, 750);
    EXPECT_TRUE(preset.isBuiltIn());
    ASSERT_TRUE(preset.switchCommandMap);
    // The switch map arrives as a JSON string and is normalized, so visible defaults to true.
    EXPECT_EQ((*preset.switchCommandMap)["commands"][0]["visible"], true);
    ASSERT_TRUE(preset.registerMap);
    const Json &map = *preset.registerMap;
    // Two enabled sensors on 4, one on 3 (the fifth has none): the map-wide code is 4.
    EXPECT_EQ(map["functionCode"], 4);
    std::vector<std::string> keys;
    for (const auto &[key, value] : map["sensors"].items())
        keys.push_back(key);
    // Keys keep insertion order, so this also checks the order of the channels. The rule runs code
    // first (et), then a known name (BT to bt, the fourth-line name to drumSpeed), then customN.
    // The repeated name and the disabled channel become custom1 and custom2.
    EXPECT_EQ(keys, (std::vector<std::string>{"bt", "drumSpeed", "custom1", "custom2", "et"}));
    // correction becomes offset, float becomes f32, oC becomes °C and start becomes address. scale
    // defaults to 1.
    EXPECT_EQ(map["sensors"]["bt"], parse(R"({"enabled": true, "name": "BT", "unit": "°C", "address": 0,
        "dataType": "f32", "scale": 1, "offset": 1.5, "decimalPlaces": 1, "functionCode": 4, "unitId": 2,
        "byteOrder": "LE"})"));
    // Disabled channels are still mapped, and oF becomes °F.
    EXPECT_EQ(map["sensors"]["custom2"]["unit"], "°F");
    // integer becomes i16.
    EXPECT_EQ(map["sensors"]["drumSpeed"]["dataType"], "i16");
}

TEST(FromAdminRow, S7PresetsCarryDataBlocksAndNoChannelsMeansNoMap)
{
    const RoasterPreset s7 = fromAdminRow(parse(R"({"controller_type": "s7", "heat_source": "plasma",
        "channels": [{"name": "ET", "enabled": true, "start": 4, "db": 5, "function_code": 3}]})"));
    // An unknown heat source falls back to gas.
    EXPECT_EQ(s7.heatSource, QStringLiteral("gas"));
    ASSERT_TRUE(s7.registerMap);
    EXPECT_EQ((*s7.registerMap)["protocol"], "s7");
    // S7 maps carry no function code at either level, even when a channel has one. db becomes
    // dbNumber.
    EXPECT_FALSE(s7.registerMap->contains("functionCode"));
    EXPECT_EQ((*s7.registerMap)["sensors"]["et"]["dbNumber"], 5);
    EXPECT_FALSE((*s7.registerMap)["sensors"]["et"].contains("functionCode"));

    const RoasterPreset empty = fromAdminRow(parse(R"({"name": "bare", "channels": []})"));
    // A missing controller_type defaults to modbus, and an empty channel list gives no register
    // map at all.
    EXPECT_EQ(empty.protocol, QStringLiteral("modbus"));
    EXPECT_FALSE(empty.registerMap);
    // Modbus sensors that all lack a code give no map-wide code.
    const RoasterPreset uncoded = fromAdminRow(parse(R"({"channels": [{"name": "BT", "enabled": true, "start": 0}]})"));
    // A channel without function_code still yields a map, only without the map-wide functionCode.
    EXPECT_FALSE(uncoded.registerMap->contains("functionCode"));
}

TEST(HostCheck, CleaningAndValidation)
{
    struct Case
    {
        const char *typed;
        const char *cleaned;
        bool valid;
    };
    // Cleaning trims blanks and drops http or https in any case, along with trailing slashes.
    // Other schemes and ports stay as typed and then fail validation. An empty host counts as
    // valid. A dotted quad with a part above 255 fails. A label may not start or end with '-', be
    // empty, or contain '_'.
    const Case cases[] = {
        {"  https://roaster.example.com//  ", "roaster.example.com", true},
        {"HTTP://192.168.1.100/", "192.168.1.100", true},
        {"", "", true},
        {"192.168.1.256", "192.168.1.256", false},
        {"999.1.1.1", "999.1.1.1", false},
        {"roaster-1.local", "roaster-1.local", true},
        {"-roaster.local", "-roaster.local", false},
        {"roaster-.local", "roaster-.local", false},
        {"roaster..local", "roaster..local", false},
        {"roaster_1", "roaster_1", false},
        {"ftp://host", "ftp://host", false},
        {"host:502", "host:502", false},
    };
    for (const Case &c : cases) {
        const QString cleaned = clean_host(QString::fromUtf8(c.typed));
        EXPECT_EQ(cleaned, QString::fromUtf8(c.cleaned)) << c.typed;
        EXPECT_EQ(is_valid_host(cleaned), c.valid) << c.typed;
    }
}

TEST(ConnectionTarget, ModeAddressPortAndIntervalFollowTheRoaster)
{
    Roaster r;
    r.protocol = QStringLiteral("modbus");
    r.ipAddress = QStringLiteral("10.0.0.5");
    r.defaultPort = 10502;
    r.samplingInterval = 500;
    r.wifiPort = 1502;
    r.useExternalAccess = true;
    r.externalAccessUrl = QStringLiteral("  ");  // blank: external access cannot apply
    r.externalPort = 8502;
    // A blank external URL cancels external access. With no wifiAddress, the wired address,
    // default port and sampling interval are used.
    EXPECT_EQ(connection_target(r), (ConnectionTarget{ConnectionTarget::Mode::Wired, QStringLiteral("10.0.0.5"), 10502, 500}));

    r.wifiAddress = QStringLiteral("192.168.0.254");
    // A wifi address switches the mode to wireless with wifiPort. No wifiSamplingInterval is set,
    // so the interval is empty rather than falling back to 500.
    EXPECT_EQ(connection_target(r), (ConnectionTarget{ConnectionTarget::Mode::Wireless, QStringLiteral("192.168.0.254"), 1502, std::nullopt}));

    r.externalAccessUrl = QStringLiteral("roaster.example.com");
    // With useExternalAccess on, a non-blank external URL wins over wireless and uses
    // externalPort.
    EXPECT_EQ(connection_target(r), (ConnectionTarget{ConnectionTarget::Mode::External, QStringLiteral("roaster.example.com"), 8502, std::nullopt}));
    r.useExternalAccess = false;
    EXPECT_EQ(connection_target(r).mode, ConnectionTarget::Mode::Wireless);
}

TEST(ConnectionTarget, TheProbeUsesThePortAConnectionWouldUse)
{
    Roaster r;
    r.protocol = QStringLiteral("s7");
    r.ipAddress = QStringLiteral("127.0.0.1");
    r.defaultPort = 10102;
    r.registerMap = Json{{"protocol", "s7"}};
    // A wired S7 probe includes defaultPort. connect_request adds an empty portName, baud rate
    // 19200 and connectionType serial, and passes the register map as compact JSON text.
    EXPECT_EQ(probe_request(r), parse(R"({"ip": "127.0.0.1", "protocol": "s7", "port": 10102})"));
    EXPECT_EQ(connect_request(r), parse(R"({"portName": "", "baudRate": 19200, "protocol": "s7",
        "ipAddress": "127.0.0.1", "port": 10102, "connectionType": "serial", "registerMap": "{\"protocol\":\"s7\"}"})"));

    r.wifiAddress = QStringLiteral("192.168.4.1");
    r.wifiSamplingInterval = 250;
    // Over wifi with no wifiPort set, the port is left out of both requests, and the wifi interval
    // becomes pollIntervalMs.
    EXPECT_EQ(probe_request(r), parse(R"({"ip": "192.168.4.1", "protocol": "s7"})"));
    EXPECT_EQ(connect_request(r)["pollIntervalMs"], 250);
    EXPECT_FALSE(connect_request(r).contains("port"));
}

TEST(ConnectionTarget, ControllerTypesMapToTheBackEndsNames)
{
    const std::pair<const char *, const char *> cases[] = {
        {"s7", "s7"}, {"modbus", "modbus"}, {"fidget", "phidget"}, {"websocket", "artisan"}, {"", "modbus"}, {"S7", "modbus"}};
    for (const auto &[ours, theirs] : cases)
        EXPECT_EQ(backend_protocol(QString::fromLatin1(ours)), QString::fromLatin1(theirs)) << ours;
}

TEST(RoasterRow, ReadingARowAndWritingItBack)
{
    const Json row = parse(R"({"id": "r1", "name": "Main", "manufacturer": "M", "model": "X", "capacity": 15.0,
        "heat_source": "gas", "connection_type": "ethernet", "port_name": null, "baud_rate": 19200,
        "ip_address": "127.0.0.1", "default_port": 10502, "wifi_address": null, "wifi_port": null,
        "use_external_access": 2, "external_access_url": null, "external_port": null,
        "sampling_interval": 1000, "wifi_sampling_interval": null, "external_sampling_interval": null,
        "protocol": "modbus", "register_map": "{\"protocol\":\"modbus\",\"sensors\":{}}",
        "command_map": "{\"protocol\":\"modbus\",\"commands\":[{\"id\":\"b\",\"category\":\"button\"}]}",
        "switch_command_map": null, "control_command_map": null, "preset_id": "builtin-simulator-modbus",
        "is_active": 1, "created_at": "2026-01-01T00:00:00.000Z", "updated_at": null, "synced_at": null})");
    // The row's updated_at is null, so updatedAt takes the second argument.
    const Roaster r = roaster_from_row(row, QStringLiteral("2026-02-02T00:00:00.000Z"));
    EXPECT_FALSE(r.useExternalAccess);  // only 1 is true
    EXPECT_TRUE(r.isActive);
    // A null port_name stays empty.
    EXPECT_FALSE(r.portName);
    EXPECT_EQ(r.updatedAt, QStringLiteral("2026-02-02T00:00:00.000Z"));
    EXPECT_EQ((*r.registerMap)["protocol"], "modbus");
    ASSERT_TRUE(r.switchCommandMap);  // split from the older map
    EXPECT_FALSE(r.controlCommandMap);
    EXPECT_TRUE(r.commandMap);

    // to_json and roaster_from_json must round-trip to an equal Roaster.
    EXPECT_EQ(roaster_from_json(to_json(r)), r);
    const Json params = roaster_params(r);
    // The 25 positional values carry booleans as 0 or 1 and maps as compact JSON text. A null port
    // name gives a JSON null.
    ASSERT_EQ(params.size(), 25u);
    EXPECT_EQ(params[13], 0);
    EXPECT_EQ(params[20], R"({"protocol":"modbus","sensors":{}})");
    EXPECT_EQ(params[24], 1);
    EXPECT_EQ(params[7], nullptr);
}

TEST(RoasterRow, OnlyReachAndMapsCountAsAConnectionChange)
{
    Roaster a;
    a.id = QStringLiteral("r1");
    a.ipAddress = QStringLiteral("127.0.0.1");
    Roaster renamed = a;
    renamed.name = QStringLiteral("Renamed");
    renamed.updatedAt = QStringLiteral("later");
    renamed.capacity = 30;
    // A new name, updatedAt or capacity does not count as a connection change. A new port or a new
    // register map does.
    EXPECT_FALSE(connection_differs(a, renamed));
    Roaster moved = a;
    moved.defaultPort = 1502;
    EXPECT_TRUE(connection_differs(a, moved));
    Roaster remapped = a;
    remapped.registerMap = Json::object();
    EXPECT_TRUE(connection_differs(a, remapped));
}

TEST(Timestamps, OneIsoFormWithMillisecondsAndZ)
{
    const QDateTime local(QDate(2026, 3, 1), QTime(9, 30, 0, 5), QTimeZone(3600));
    // 09:30:00.005 at UTC+1 is written in UTC as 08:30:00.005Z, with milliseconds padded to three
    // digits.
    EXPECT_EQ(iso_timestamp(local), QStringLiteral("2026-03-01T08:30:00.005Z"));
}

}  // namespace
}  // namespace quelvane::ui
