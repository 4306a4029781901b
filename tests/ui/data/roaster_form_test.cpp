// The roaster form's decisions, without widgets.
#include "data/roaster_form.h"
#include "services/translator.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <variant>

namespace quelvane::ui {
namespace {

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

QString error_of(const std::variant<Roaster, QString> &built)
{
    return std::holds_alternative<QString>(built) ? std::get<QString>(built) : QString();
}

class RoasterFormTest : public ::testing::Test
{
protected:
    Translator tr{QStringLiteral("en")};
};

TEST_F(RoasterFormTest, SaveChecksPresetFirstThenNameThenHosts)
{
    RoasterForm form;
    form.name = QStringLiteral("   ");
    EXPECT_EQ(error_of(form.build(tr)), QStringLiteral("Please select a preset"));
    form.choosePreset(preset("p1"));
    EXPECT_EQ(error_of(form.build(tr)), QStringLiteral("Name, manufacturer, and model are required"));
    form.name = QStringLiteral(" Main ");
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
    form.port = QStringLiteral("1502");
    form.choosePreset(preset("p1"));
    form.name = QStringLiteral("A");
    EXPECT_EQ(form.port, QStringLiteral("1502"));  // typed values stay
    EXPECT_EQ(form.samplingInterval, QStringLiteral("800"));
    EXPECT_EQ(form.wifiSamplingInterval, QStringLiteral("800"));
    EXPECT_EQ(form.externalSamplingInterval, QStringLiteral("1000"));
    const Roaster r = std::get<Roaster>(form.build(tr));
    EXPECT_EQ(r.manufacturer, QStringLiteral("Maker"));
    EXPECT_EQ(r.protocol, QStringLiteral("s7"));
    EXPECT_EQ(r.capacity, 12);
    EXPECT_EQ(r.presetId, QStringLiteral("p1"));
    EXPECT_EQ(r.defaultPort, 1502);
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

    RoasterForm kept(existing);
    EXPECT_TRUE(kept.wireless);
    kept.knowPreset(preset("p1"));
    const Roaster same = std::get<Roaster>(kept.build(tr));
    EXPECT_EQ(same.registerMap, existing.registerMap);
    EXPECT_TRUE(same.isActive);
    EXPECT_EQ(same.wifiAddress, existing.wifiAddress);

    RoasterForm switched(existing);
    switched.choosePreset(preset("p2"));
    EXPECT_EQ(std::get<Roaster>(switched.build(tr)).registerMap, preset("p2").registerMap);

    // A roaster saved before maps were kept with roasters gets its preset's maps.
    existing.registerMap.reset();
    RoasterForm filled(existing);
    filled.knowPreset(preset("p1"));
    EXPECT_EQ(std::get<Roaster>(filled.build(tr)).registerMap, preset("p1").registerMap);
}

TEST_F(RoasterFormTest, AddressFieldsCountForEthernetOnlyAndTheProbeUsesTheConnectionsAddress)
{
    RoasterForm form;
    RoasterPreset serial = preset("p1");
    serial.connectionType = QStringLiteral("serial");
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
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ethernet.probeTarget(tr)));  // no address: nothing to test
    ethernet.host = QStringLiteral("127.0.0.1");
    ethernet.wireless = true;
    ethernet.useExternalAccess = true;
    ethernet.externalAddress = QStringLiteral("bad_host");
    EXPECT_TRUE(std::holds_alternative<QString>(ethernet.probeTarget(tr)));
    ethernet.externalAddress = QStringLiteral("roaster.example.com");
    ethernet.externalPort = QStringLiteral("8102");
    const Roaster target = std::get<Roaster>(ethernet.probeTarget(tr));
    EXPECT_EQ(target.externalAccessUrl, QStringLiteral("roaster.example.com"));
    EXPECT_EQ(target.externalPort, 8102);
}

}  // namespace
}  // namespace quelvane::ui
