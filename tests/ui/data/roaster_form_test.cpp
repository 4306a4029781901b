// The roaster form's decisions, without widgets.
#include "data/preset_form.h"
#include "data/roaster_form.h"
#include "services/translator.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace quelvane::ui {
namespace {

// Builds a preset with every field a form reads, so choosing it yields a roaster that builds. Its
// protocol s7 matches the protocol inside both maps, which the PresetForm cases rely on. The port
// 10102 and interval 800 are the values later tests expect to be copied.
RoasterPreset preset(const char *id)
{
    RoasterPreset p;
    p.id = QString::fromLatin1(id);
    p.name = QStringLiteral("Preset");
    p.manufacturer = QStringLiteral("Maker");
    p.model = QStringLiteral("M1");
    p.capacity = 12;
    p.connectionType = QStringLiteral("ethernet");
    p.protocol = QStringLiteral("s7");
    p.defaultPort = 10102;
    p.samplingInterval = 800;
    p.registerMap = Json{{"protocol", "s7"}, {"sensors", {{"bt", {{"address", 0}}}}}};
    p.controlCommandMap = Json{{"protocol", "s7"}, {"commands", Json::array()}};
    return p;
}

// Gives the build's error text, or an empty string when a Roaster was built.
QString error_of(const std::variant<Roaster, QString> &built)
{
    return std::holds_alternative<QString>(built) ? std::get<QString>(built) : QString();
}

class RoasterFormTest : public ::testing::Test
{
protected:
    // An English translator, so the messages are compared as English text.
    Translator tr{QStringLiteral("en")};
};

TEST_F(RoasterFormTest, SaveChecksPresetFirstThenNameThenHosts)
{
    RoasterForm form;
    form.name = QStringLiteral("   ");
    // The preset is checked first: with no preset and a blank name, only the preset message
    // appears.
    EXPECT_EQ(error_of(form.build(tr)), QStringLiteral("Please select a preset"));
    form.choosePreset(preset("p1"));
    // A name of only spaces counts as empty.
    EXPECT_EQ(error_of(form.build(tr)), QStringLiteral("Name, manufacturer, and model are required"));
    form.name = QStringLiteral(" Main ");
    // The octet 300 is out of range, so this host is refused. Only the start of the message is
    // compared.
    form.host = QStringLiteral("192.168.1.300");
    EXPECT_TRUE(error_of(form.build(tr)).startsWith(QStringLiteral("Please enter a valid IP or hostname")));
    form.host = QStringLiteral(" https://roaster.local/ ");
    const Roaster r = std::get<Roaster>(form.build(tr));
    EXPECT_EQ(r.name, QStringLiteral("Main"));
    EXPECT_EQ(r.ipAddress, QStringLiteral("roaster.local"));
}

TEST_F(RoasterFormTest, ChoosingAPresetFillsTheMachineAndEmptyFieldsAndItsMapsAreStored)
{
    RoasterForm form;
    // The port is typed before the preset is chosen; the preset fills only fields left empty.
    form.port = QStringLiteral("1502");
    form.choosePreset(preset("p1"));
    form.name = QStringLiteral("A");
    EXPECT_EQ(form.port, QStringLiteral("1502"));  // typed values stay
    EXPECT_EQ(form.samplingInterval, QStringLiteral("800"));
    EXPECT_EQ(form.wifiSamplingInterval, QStringLiteral("800"));
    // The external interval gets 1000, not the preset's 800.
    EXPECT_EQ(form.externalSamplingInterval, QStringLiteral("1000"));
    const Roaster r = std::get<Roaster>(form.build(tr));
    EXPECT_EQ(r.manufacturer, QStringLiteral("Maker"));
    EXPECT_EQ(r.protocol, QStringLiteral("s7"));
    EXPECT_EQ(r.capacity, 12);
    EXPECT_EQ(r.presetId, QStringLiteral("p1"));
    EXPECT_EQ(r.defaultPort, 1502);
    // A new roaster is stored inactive, and it has no switch command map because the preset has
    // none.
    EXPECT_FALSE(r.isActive);
    EXPECT_EQ(r.registerMap, preset("p1").registerMap);
    EXPECT_EQ(r.controlCommandMap, preset("p1").controlCommandMap);
    EXPECT_FALSE(r.switchCommandMap);
}

TEST_F(RoasterFormTest, EditingKeepsTheRoastersOwnMapsUnlessAnotherPresetIsChosen)
{
    Roaster existing;
    existing.id = QStringLiteral("r1");
    existing.name = QStringLiteral("Old");
    existing.manufacturer = QStringLiteral("Maker");
    existing.model = QStringLiteral("M1");
    existing.connectionType = QStringLiteral("ethernet");
    existing.presetId = QStringLiteral("p1");
    existing.isActive = true;
    existing.registerMap = Json{{"protocol", "s7"}, {"sensors", Json::object()}, {"tuned", true}};
    existing.wifiAddress = QStringLiteral("192.168.0.254");

    // A stored wifiAddress makes the form open in wireless mode.
    RoasterForm kept(existing);
    EXPECT_TRUE(kept.wireless);
    // knowPreset with the roaster's own preset keeps the roaster's tuned register map, its active
    // flag and its addresses.
    kept.knowPreset(preset("p1"));
    const Roaster same = std::get<Roaster>(kept.build(tr));
    EXPECT_EQ(same.registerMap, existing.registerMap);
    EXPECT_TRUE(same.isActive);
    EXPECT_EQ(same.wifiAddress, existing.wifiAddress);

    RoasterForm switched(existing);
    // choosePreset with another preset replaces the maps with that preset's maps.
    switched.choosePreset(preset("p2"));
    EXPECT_EQ(std::get<Roaster>(switched.build(tr)).registerMap, preset("p2").registerMap);

    // A roaster saved before maps were kept with roasters gets its preset's maps.
    existing.registerMap.reset();
    // With its register map reset, the roaster takes the map of its known preset.
    RoasterForm filled(existing);
    filled.knowPreset(preset("p1"));
    EXPECT_EQ(std::get<Roaster>(filled.build(tr)).registerMap, preset("p1").registerMap);
}

TEST_F(RoasterFormTest, AReloadedPresetGivesTheRoasterItsFreshMapsAndKeepsNameAndAddresses)
{
    Roaster existing;
    existing.id = QStringLiteral("r1");
    existing.name = QStringLiteral("Shop floor");
    existing.ipAddress = QStringLiteral("10.0.0.7");
    existing.presetId = QStringLiteral("p1");
    existing.isActive = true;
    existing.registerMap = Json{{"protocol", "s7"}, {"sensors", Json::object()}};
    // A form for a new roaster has nothing stored, so reloadedRoaster gives no value.
    EXPECT_FALSE(RoasterForm().reloadedRoaster(preset("p1")));  // a new roaster stores nothing yet

    RoasterPreset fresh = preset("p1");
    fresh.registerMap = Json{{"protocol", "s7"}, {"sensors", {{"et", {{"address", 4}}}}}};
    // The machine values and maps come from the fresh preset; the name, address and active flag
    // come from the stored roaster.
    const auto reloaded = RoasterForm(existing).reloadedRoaster(fresh);
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->registerMap, fresh.registerMap);
    EXPECT_EQ(reloaded->controlCommandMap, fresh.controlCommandMap);
    EXPECT_EQ(reloaded->samplingInterval, 800);
    EXPECT_EQ(reloaded->defaultPort, 10102);
    EXPECT_EQ(reloaded->capacity, 12);
    EXPECT_EQ(reloaded->name, QStringLiteral("Shop floor"));
    EXPECT_EQ(reloaded->ipAddress, QStringLiteral("10.0.0.7"));
    EXPECT_TRUE(reloaded->isActive);
}

TEST_F(RoasterFormTest, APresetIsStoredOnlyWithANameAndMapsThatAConnectionCanUse)
{
    const RoasterPreset built_in = [] {
        RoasterPreset p = preset("builtin-1");
        p.source = RoasterPreset::built_in;
        return p;
    }();
    // The copy's name gets " (copy)" appended, and its maps become JSON text with a space after
    // each colon.
    const PresetForm copy = PresetForm::copyOf(built_in, tr);
    EXPECT_EQ(copy.name, QStringLiteral("Preset (copy)"));
    EXPECT_TRUE(copy.registerMap.contains(QStringLiteral("\"protocol\": \"s7\"")));

    const auto stored = copy.build(built_in, tr);
    ASSERT_TRUE(std::holds_alternative<RoasterPreset>(stored));
    const RoasterPreset &made = std::get<RoasterPreset>(stored);
    // Building from a built-in preset stores it as the user's own, with the same maps and port.
    EXPECT_EQ(made.source, RoasterPreset::user);  // a copy of a built-in preset is the user's own
    EXPECT_EQ(made.registerMap, built_in.registerMap);
    EXPECT_EQ(made.controlCommandMap, built_in.controlCommandMap);
    EXPECT_EQ(made.defaultPort, 10102);

    struct Case
    {
        const char *what;
        std::function<void(PresetForm &)> change;
        QString message;  // empty: stored
    };
    // Each case changes one thing on a fresh copy. Port 70000 is above 65535, an interval of 10 ms
    // is too short, the register map text is cut off, modbus no longer matches the maps' s7, and
    // the switch map lacks a commands list. Empty or blank maps are still stored.
    const std::vector<Case> cases{
        {"blank name", [](PresetForm &f) { f.name = QStringLiteral("  "); }, QStringLiteral("A preset needs a name.")},
        {"port out of range", [](PresetForm &f) { f.defaultPort = QStringLiteral("70000"); },
         QStringLiteral("Default port: not a number in range.")},
        {"interval too short", [](PresetForm &f) { f.samplingInterval = QStringLiteral("10"); },
         QStringLiteral("Sampling interval (ms): not a number in range.")},
        {"map not JSON", [](PresetForm &f) { f.registerMap = QStringLiteral("{\"protocol\": "); },
         QStringLiteral("Register map (JSON): not a JSON object.")},
        {"map of another protocol", [](PresetForm &f) { f.protocol = QStringLiteral("modbus"); },
         QStringLiteral("Register map (JSON): its \"protocol\" must be the preset's protocol.")},
        {"command map without commands", [](PresetForm &f) { f.switchCommandMap = QStringLiteral("{\"protocol\": \"s7\"}"); },
         QStringLiteral("Switch command map (JSON): needs a \"commands\" list.")},
        {"maps left empty", [](PresetForm &f) { f.registerMap.clear(); f.controlCommandMap = QStringLiteral(" "); }, QString()},
    };
    for (const Case &c : cases) {
        // Each case starts from the copy, so changes never carry over to the next case.
        PresetForm form = copy;
        c.change(form);
        const auto outcome = form.build(built_in, tr);
        EXPECT_EQ(std::holds_alternative<QString>(outcome) ? std::get<QString>(outcome) : QString(), c.message) << c.what;
    }
    PresetForm emptied = copy;
    emptied.registerMap.clear();
    // Clearing the register map text stores no map at all, not an empty object.
    EXPECT_FALSE(std::get<RoasterPreset>(emptied.build(built_in, tr)).registerMap);
}

TEST_F(RoasterFormTest, AddressFieldsCountForEthernetOnlyAndTheProbeUsesTheConnectionsAddress)
{
    RoasterForm form;
    RoasterPreset serial = preset("p1");
    serial.connectionType = QStringLiteral("serial");
    // With a serial connection, the port, wifi address and external access are dropped even though
    // they were set.
    form.choosePreset(serial);
    form.name = QStringLiteral("A");
    form.wireless = true;
    form.wifiAddress = QStringLiteral("192.168.0.254");
    form.useExternalAccess = true;
    const Roaster r = std::get<Roaster>(form.build(tr));
    EXPECT_FALSE(r.defaultPort);
    EXPECT_FALSE(r.wifiAddress);
    EXPECT_FALSE(r.useExternalAccess);

    RoasterForm ethernet;
    ethernet.choosePreset(preset("p1"));
    // With no host the probe has nothing to test and gives monostate.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ethernet.probeTarget(tr)));  // no address: nothing to test
    ethernet.host = QStringLiteral("127.0.0.1");
    ethernet.wireless = true;
    ethernet.useExternalAccess = true;
    ethernet.externalAddress = QStringLiteral("bad_host");
    // An underscore makes bad_host invalid, so the probe gives an error text.
    EXPECT_TRUE(std::holds_alternative<QString>(ethernet.probeTarget(tr)));
    ethernet.externalAddress = QStringLiteral("roaster.example.com");
    ethernet.externalPort = QStringLiteral("8102");
    // With a valid external address, the probe target carries that address and port 8102.
    const Roaster target = std::get<Roaster>(ethernet.probeTarget(tr));
    EXPECT_EQ(target.externalAccessUrl, QStringLiteral("roaster.example.com"));
    EXPECT_EQ(target.externalPort, 8102);
}

}  // namespace
}  // namespace quelvane::ui
