// The roasting screen's parts that decide what is shown: pure functions over records.
#include "screens/roasting/chart_legend.h"
#include "screens/roasting/connection_banner.h"
#include "screens/roasting/gauge_panel.h"
#include "screens/roasting/overlay_chip.h"
#include "screens/roasting/panel_order_list.h"
#include "services/translator.h"
#include "stores/device_store.h"
#include "stores/list_preferences_store.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quelvane::ui {
namespace {

// Each row pairs a weight and the unit the log stored it in with the expected text: kilograms
// below 1 switch to grams (0.25 kg reads "250 g"), grams of 1000 or more switch to kilograms with
// one decimal (1500 g reads "1.5 kg"), and pounds stay pounds.
TEST(OverlayChip, WeightsKeepTheLogsOwnUnit)
{
    const struct
    {
        double weight;
        const char *unit;
        const char *shown;
    } cases[] = {
        {12.0, "kg", "12.0 kg"}, {0.25, "kg", "250 g"}, {1500, "g", "1.5 kg"},
        {800, "g", "800 g"},     {22, "lb", "22.0 lb"}, {1000, "g", "1.0 kg"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(overlay_weight_text(c.weight, c.unit), QString::fromLatin1(c.shown)) << c.weight << ' ' << c.unit;
}

TEST(OverlayChip, TemperaturesAndRisesReadInTheDisplayUnit)
{
    OverlayCurve curve;
    // Two samples 600 s apart make the total read 10:00.
    curve.timeSeries = {0, 600};
    curve.btSeries = {200, 210};
    curve.etSeries = {230, 240};
    curve.chargeBt = 200;
    curve.tpBt = 90;
    // No drop temperature is set, so the second line shows "-" for the drop.
    curve.fcBt = 196;
    // The first three values reappear in the third line as 4:00, 40% and +70.0°.
    curve.phases = OverlayPhases{240, 40, 70, 210, 35, 30, 150, 25, 15};
    curve.metadata.weight = 12;
    curve.metadata.weightUnit = "kg";
    curve.metadata.roasterName = "Drum 12";
    const Translator translator(QStringLiteral("en"));

    const QStringList celsius = overlay_detail_lines(curve, TemperatureUnit::celsius, translator);
    EXPECT_EQ(celsius.at(0), QStringLiteral("Charge BT: 200.0°   TP: 90.0°"));
    EXPECT_EQ(celsius.at(1), QStringLiteral("FC: 196.0°   Drop: -"));
    EXPECT_EQ(celsius.at(2), QStringLiteral("D 4:00 40% +70.0°"));
    EXPECT_EQ(celsius.last(), QStringLiteral("Total: 10:00, 12.0 kg, Drum 12"));

    // Absolute temperatures convert with the offset: 200 °C × 1.8 + 32 = 392 and 90 °C gives 194,
    // while the 70° rise becomes 70 × 1.8 = 126.
    const QStringList fahrenheit = overlay_detail_lines(curve, TemperatureUnit::fahrenheit, translator);
    EXPECT_EQ(fahrenheit.at(0), QStringLiteral("Charge BT: 392.0°   TP: 194.0°"));
    // A rise is a difference: scaled, never offset.
    EXPECT_EQ(fahrenheit.at(2), QStringLiteral("D 4:00 40% +126.0°"));
}

TEST(ConnectionBanner, NamesTheRoasterByTheAddressItIsReachedAt)
{
    const Translator translator(QStringLiteral("en"));
    const Json wired{{"name", "Probat"}, {"ipAddress", "192.168.0.20"}, {"defaultPort", 502}};
    // A wifi address and port take the place of the wired ones.
    const Json wifi{{"name", "Probat"}, {"ipAddress", "192.168.0.20"}, {"wifiAddress", "10.0.0.5"}, {"wifiPort", 1502}};
    // External access, when on, shows the external URL and port instead of either address.
    const Json external{{"name", "Probat"},         {"ipAddress", "192.168.0.20"}, {"wifiAddress", "10.0.0.5"},
                        {"useExternalAccess", true}, {"externalAccessUrl", "plc.example.net"}, {"externalPort", 8502}};
    // A lambda called in place copies the external roaster with the flag off, so the copy can
    // still be const.
    const Json external_off = [&] {
        Json j = external;
        j["useExternalAccess"] = false;
        return j;
    }();
    // The interval is appended as ", 1000ms", the profile as " / Profile : Kenya", and green says
    // whether the banner counts as connected; only the connected rows expect it.
    const struct
    {
        QString status;
        std::optional<Json> roaster;
        std::optional<int> interval;
        std::optional<std::string> profile;
        const char *text;
        bool green;
    } cases[] = {
        {DeviceStore::disconnected, std::nullopt, std::nullopt, std::nullopt, "No roaster selected", false},
        {DeviceStore::error, wired, 1000, std::nullopt, "Connection lost Probat - 192.168.0.20:502, 1000ms", false},
        {DeviceStore::connected, wired, std::nullopt, std::nullopt, "Connected : Probat - 192.168.0.20:502", true},
        {DeviceStore::connected, wifi, 500, "Kenya", "Connected : Probat - 10.0.0.5:1502, 500ms / Profile : Kenya", true},
        {DeviceStore::connected, external, std::nullopt, std::nullopt, "Connected : Probat - plc.example.net:8502", true},
        {DeviceStore::connected, external_off, std::nullopt, std::nullopt, "Connected : Probat - 10.0.0.5", true},
    };
    for (const auto &c : cases) {
        const BannerText banner = connection_banner_text(translator, c.status, c.roaster, c.interval, c.profile);
        EXPECT_EQ(banner.text, QString::fromUtf8(c.text));
        EXPECT_EQ(banner.connected, c.green) << c.text;
    }
}

TEST(PanelOrder, StoredOrdersAreCleanedAndMovesKeepPanelsShownElsewhere)
{
    const QStringList defaults = ListPreferences::default_gauge_panel_order();
    // Unknown names go, missing panels come back at the end, a name twice counts once.
    const QStringList cleaned = normalised_panel_order({QStringLiteral("bt"), QStringLiteral("gone"), QStringLiteral("et"),
                                                        QStringLiteral("bt")},
                                                       defaults);
    // "bt" and "et" keep their stored order, "gone" and the second "bt" are dropped, and
    // "roastTimer" is the first missing default to come back.
    EXPECT_EQ(cleaned.mid(0, 3), (QStringList{QStringLiteral("bt"), QStringLiteral("et"), QStringLiteral("roastTimer")}));
    // The cleaned list comes out exactly as long as the defaults.
    EXPECT_EQ(cleaned.size(), defaults.size());

    // The clock (shown in the header) keeps its place while the side panel's panels move around it.
    const QStringList stored{QStringLiteral("roastTimer"), QStringLiteral("et"), QStringLiteral("bt"), QStringLiteral("burner")};
    // The second argument lists only the side panel's panels in their new order; they fill the
    // slots those three held, so roastTimer keeps position 0.
    EXPECT_EQ(merge_panel_order(stored, {QStringLiteral("burner"), QStringLiteral("et"), QStringLiteral("bt")}),
              (QStringList{QStringLiteral("roastTimer"), QStringLiteral("burner"), QStringLiteral("et"), QStringLiteral("bt")}));
}

TEST(SidePanelSensors, TheRegisterMapNamesHidesAndColoursTheReadouts)
{
    // The map's "bean" sensor supplies the "bt" readout's name, decimals and colour.
    const Json map{{"sensors",
                    {{"bean", {{"enabled", true}, {"name", "Bean probe"}, {"unit", "°C"}, {"decimalPlaces", 2}}},
                     {"drum", {{"enabled", false}, {"unit", "rpm"}}},
                     {"damper", {{"enabled", true}, {"unit", "Pa"}}}}}};
    const auto sensors = side_panel_sensors(map);
    // Five readouts come back, including ones the map never mentions.
    ASSERT_EQ(sensors.size(), 5u);
    const auto find = [&](const char *panel) {
        return *std::find_if(sensors.begin(), sensors.end(), [&](const SidePanelSensor &s) { return s.panel == QLatin1String(panel); });
    };
    EXPECT_EQ(find("bt").name, QStringLiteral("Bean probe"));
    EXPECT_EQ(find("bt").decimals, 2);
    EXPECT_EQ(find("bt").colourKey, QStringLiteral("beans"));
    EXPECT_EQ(find("et").colourKey, QStringLiteral("air"));  // not in the map: the default
    EXPECT_FALSE(find("drum").enabled);
    EXPECT_EQ(find("damper").colourKey, QStringLiteral("pressure"));
    EXPECT_EQ(find("burner").colourKey, QStringLiteral("power"));
    // With no map at all, every readout is enabled; index 3 is checked as one case.
    EXPECT_TRUE(side_panel_sensors(std::nullopt).at(3).enabled);
}

TEST(ChartLegend, ListsEnabledSensorsAndTogglesAllOrNone)
{
    const Translator translator(QStringLiteral("en"));
    // This map names sensors "bt" and "power", unlike the side panel map's "bean".
    const Json map{{"sensors",
                    {{"bt", {{"enabled", true}, {"name", "Bean probe"}}},
                     {"et", {{"enabled", false}}},
                     {"power", {{"enabled", true}}}}}};
    const auto entries = legend_entries(map, translator);
    ASSERT_EQ(entries.size(), 3u);  // BT, power and the bean RoR; ET and its air RoR are off
    EXPECT_EQ(entries[0].name, QStringLiteral("Bean probe"));
    EXPECT_EQ(entries[1].name, QStringLiteral("Power"));
    // The flag is an index into the 13-entry visibility vector used below, which is why switching
    // off flags[8] changes what the toggle does.
    EXPECT_EQ(entries[2].flag, 8);
    EXPECT_EQ(entries[2].name, QStringLiteral("Bean RoR"));
    // With no map, the legend is empty.
    EXPECT_TRUE(legend_entries(std::nullopt, translator).empty());

    std::vector<bool> flags(13, true);
    flags[10] = false;  // the gradient is not listed, so it does not count
    // Every listed entry's flag is on, so the toggle turns all 13 off, including index 10.
    EXPECT_EQ(toggle_all_flags(flags, entries), std::vector<bool>(13, false));
    flags[8] = false;
    // With one listed flag off, the toggle turns all 13 on.
    EXPECT_EQ(toggle_all_flags(flags, entries), std::vector<bool>(13, true));
}

}  // namespace
}  // namespace quelvane::ui
