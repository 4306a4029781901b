/*
 * Checks how a stored roaster row becomes a connection. The tests cover which host, port and poll
 * interval the connect request uses in the wired, wireless and external modes. They also cover how
 * stored protocol names map to back-end names, how the register map text is passed on, and how a
 * legacy command map is split. wired_row gives a full row, and each case overrides some of its
 * columns.
 */
#include "roasting/roaster_connection.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

Json wired_row()
{
    // Each mode has its own port and interval, so the chosen values show which mode won. Wi-Fi
    // address and external access start off.
    return Json{{"id", "r1"},
                {"name", "Lab"},
                {"manufacturer", "Acme"},
                {"model", "R-5"},
                {"capacity", 5.0},
                {"protocol", "s7"},
                {"connection_type", "tcp"},
                {"port_name", nullptr},
                {"baud_rate", nullptr},
                {"ip_address", "10.0.0.5"},
                {"default_port", 1102},
                {"sampling_interval", 500},
                {"wifi_address", nullptr},
                {"wifi_port", 9102},
                {"wifi_sampling_interval", 800},
                {"use_external_access", 0},
                {"external_access_url", "plc.example.net"},
                {"external_port", 20102},
                {"external_sampling_interval", 2000},
                {"register_map", R"({"protocol":"s7","sensors":{}})"}};
}

TEST(RoasterConnection, ChoosesTheAddressPortAndIntervalOfTheConnectionMode)
{
    struct Case
    {
        const char *what;
        Json changes;
        const char *host;
        std::optional<int> port;
        std::optional<int> interval;
    };
    // External access needs both its flag and a non-empty address, and then wins over Wi-Fi. A
    // Wi-Fi address of only spaces counts as unset. A null port or interval is left out of the
    // request.
    const Case cases[] = {
        {"wired", Json::object(), "10.0.0.5", 1102, 500},
        {"external access off keeps the wired address", {{"use_external_access", 0}}, "10.0.0.5", 1102, 500},
        {"wireless when a Wi-Fi address is set", {{"wifi_address", "192.168.4.2"}}, "192.168.4.2", 9102, 800},
        {"a blank Wi-Fi address is none", {{"wifi_address", "  "}}, "10.0.0.5", 1102, 500},
        {"external wins", {{"wifi_address", "192.168.4.2"}, {"use_external_access", 1}}, "plc.example.net", 20102, 2000},
        {"external without an address is not used", {{"use_external_access", 1}, {"external_access_url", ""}},
         "10.0.0.5", 1102, 500},
        {"a missing port and interval are left to the back end", {{"default_port", nullptr}, {"sampling_interval", nullptr}},
         "10.0.0.5", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        Json row = wired_row();
        // update overwrites only the case's keys in the full row.
        row.update(c.changes);
        const auto roaster = RoasterConnection::from_row(row);
        const Json &request = roaster.connect_request;
        EXPECT_EQ(request["ipAddress"], c.host) << c.what;
        // A key missing from the request becomes nullopt so it can be compared with the case's
        // optional.
        EXPECT_EQ(request.contains("port") ? std::optional<int>(request["port"].get<int>()) : std::nullopt, c.port) << c.what;
        EXPECT_EQ(request.contains("pollIntervalMs") ? std::optional<int>(request["pollIntervalMs"].get<int>()) : std::nullopt,
                  c.interval)
            << c.what;
        // The chosen interval is also kept on the connection itself, and is absent when the
        // request has none.
        EXPECT_EQ(roaster.poll_interval_ms, c.interval) << c.what;
    }
}

TEST(RoasterConnection, RequestCarriesTheProtocolDefaultsAndTheRegisterMapText)
{
    const auto roaster = RoasterConnection::from_row(wired_row());
    // Even with null port name and baud rate columns, the request carries an empty port name and a
    // fixed baud rate.
    EXPECT_EQ(roaster.connect_request,
              (Json{{"portName", ""},
                    {"baudRate", 19200},
                    {"protocol", "s7"},
                    {"ipAddress", "10.0.0.5"},
                    {"port", 1102},
                    {"connectionType", "tcp"},
                    {"registerMap", R"({"protocol":"s7","sensors":{}})"},
                    {"pollIntervalMs", 500}}));

    // Stored names differ from back-end names for two protocols. Any unknown name falls back to
    // modbus.
    for (const auto &[stored, backend] : std::vector<std::pair<const char *, const char *>>{
             {"s7", "s7"}, {"modbus", "modbus"}, {"fidget", "phidget"}, {"websocket", "artisan"}, {"other", "modbus"}})
        EXPECT_EQ(backend_protocol(stored), backend);

    // A map stored as a JSON string holding the text reads the same.
    Json row = wired_row();
    // Dumping a JSON string gives the map text quoted and escaped, so the column holds it encoded
    // twice.
    row["register_map"] = Json(R"({"protocol":"s7","sensors":{}})").dump();
    EXPECT_EQ(RoasterConnection::from_row(row).connect_request["registerMap"], R"({"protocol":"s7","sensors":{}})");
    row["register_map"] = "{not json";
    // Text that does not parse leaves registerMap out of the request.
    EXPECT_FALSE(RoasterConnection::from_row(row).connect_request.contains("registerMap"));
}

TEST(RoasterConnection, LegacyCommandMapIsSplitAndNarrowsTheIntake)
{
    Json row = wired_row();
    const Json legacy{{"protocol", "s7"},
                      {"commands",
                       {{{"id", "machine_on"}, {"category", "button"}, {"dbNumber", 3}, {"byteOffset", 8}, {"bitOffset", 0}},
                        {{"id", "burner_set"}, {"category", "slider"}, {"dbNumber", 3}, {"byteOffset", 0}}}}};
    // The legacy map mixes a button and a slider in one command list.
    row["command_map"] = legacy.dump();
    const auto roaster = RoasterConnection::from_row(row);
    // The one legacy map yields both a switch map and a control map.
    ASSERT_TRUE(roaster.maps.switch_map && roaster.maps.control_map);
    EXPECT_TRUE(roaster.maps.control_map->find("burner_set"));
    // The button is kept out of the control map, leaving only the slider for control.
    EXPECT_FALSE(roaster.maps.control_map->find("machine_on"));
    // The legacy map is also kept whole, as parsed.
    EXPECT_EQ(roaster.control_command_map, legacy);
}

}  // namespace
}  // namespace quelvane
