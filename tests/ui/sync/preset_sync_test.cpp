/*
 * Checks that the preset sync layer maps rows of the remote roaster_presets table to and from the
 * local preset store. The fixture builds the store from the fixture's client and clock, and the
 * sync object from the services and that store. Each test seeds the fake service, signs in and
 * drives the store or the sync object. It then checks the mapped fields, the remote rows and the
 * local sync_deletions table.
 */
#include "sync/preset_sync.h"

#include "stores/preset_store.h"
#include "sync/sync_fixture.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::wait;

class PresetSyncTest : public test::SyncFixture
{
protected:
    // Builds one remote built-in row in the server's snake_case shape with a single enabled
    // channel; the first test reads its heat_source, port, sampling_interval and function_code
    // back through the store's camelCase fields.
    QJsonObject built_in(const QString &id, const QString &name) const
    {
        return QJsonObject{
            {QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("source"), QStringLiteral("built-in")},
            {QStringLiteral("manufacturer"), QStringLiteral("Acme")}, {QStringLiteral("model"), QStringLiteral("R5")},
            {QStringLiteral("controller_type"), QStringLiteral("modbus")}, {QStringLiteral("heat_source"), QStringLiteral("hotAir")},
            {QStringLiteral("port"), 10502}, {QStringLiteral("sampling_interval"), 750},
            {QStringLiteral("channels"),
             QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("BT")}, {QStringLiteral("enabled"), true},
                                    {QStringLiteral("unit"), QStringLiteral("oC")}, {QStringLiteral("start"), 0},
                                    {QStringLiteral("data_type"), QStringLiteral("integer")}, {QStringLiteral("function_code"), 4}}}}};
    }

    // sync's initialiser uses presets, and members initialise in declaration order, so this member
    // must stay above sync.
    PresetStore presets{client.get(), clock};
    PresetSync sync{services, presets};
};

TEST_F(PresetSyncTest, TheCatalogueAndSingleLookupsReadTheRemoteRows)
{
    // Zeta is seeded before Alpha, so finding Alpha at index 0 after loading shows the store does
    // not keep the server's order.
    service.seed(QStringLiteral("roaster_presets"),
                 QJsonArray{built_in(QStringLiteral("b2"), QStringLiteral("Zeta")), built_in(QStringLiteral("b1"), QStringLiteral("Alpha"))});
    sign_in_a();
    // Connected before loading, so the load that follows reads the seeded remote rows.
    sync.followStore();
    wait(presets.loadPresets());
    ASSERT_GE(presets.builtInPresets().size(), 2);
    EXPECT_EQ(presets.presets()[0].name, QStringLiteral("Alpha"));
    EXPECT_EQ(presets.presets()[0].heatSource, QStringLiteral("hot-air"));
    EXPECT_EQ(presets.presets()[0].defaultPort, 10502);
    // function_code from the row's only channel ends up as functionCode inside the register map.
    EXPECT_EQ((*presets.presets()[0].registerMap)["functionCode"], 4);

    const PresetLookup found = wait(sync.fetchPresetById(QStringLiteral("b1")));
    ASSERT_TRUE(found.preset);
    EXPECT_FALSE(found.failed);
    EXPECT_EQ(found.preset->samplingInterval, 750);
    // An id the server lacks yields no preset with failed false, so callers can tell not-found
    // apart from an error.
    const PresetLookup missing = wait(sync.fetchPresetById(QStringLiteral("nope")));
    EXPECT_FALSE(missing.preset);
    EXPECT_FALSE(missing.failed) << "unknown is an answer, not a failure";
    // Only the next GET on roaster_presets fails, with status 500, and the lookup after it reports
    // failed with no preset.
    service.fail_next({"GET", QStringLiteral("roaster_presets")}, 1, 500,
                      QJsonObject{{QStringLiteral("code"), QStringLiteral("XX000")}, {QStringLiteral("message"), QStringLiteral("down")}});
    const PresetLookup failed = wait(sync.fetchPresetById(QStringLiteral("b1")));
    EXPECT_FALSE(failed.preset);
    EXPECT_TRUE(failed.failed);
}

TEST_F(PresetSyncTest, AUserPresetIsPushedWithItsChannelsReadsBackAndItsDeletionIsSent)
{
    sign_in_a();
    RoasterPreset draft;
    draft.name = QStringLiteral("My S7");
    draft.manufacturer = QStringLiteral("Acme");
    draft.model = QStringLiteral("R5");
    draft.protocol = QStringLiteral("s7");
    // The sensor keys bt and power become the channel codes; power is disabled so the read-back
    // can check that enabled false survives.
    draft.registerMap = Json::parse(R"({"protocol":"s7","sensors":{
        "bt":{"enabled":true,"name":"Bean","unit":"°C","address":4,"dataType":"f32","scale":1,"offset":-1.5,"decimalPlaces":1,"dbNumber":7},
        "power":{"enabled":false,"name":"Burner","unit":"%","address":8,"dataType":"i16","scale":1}}})");
    const auto created = wait(presets.createPreset(draft));
    ASSERT_TRUE(created.ok());
    ASSERT_TRUE(wait(sync.push(created.value())));

    const QJsonObject row = remote_rows(QStringLiteral("roaster_presets"), user_a)[created.value().id];
    EXPECT_EQ(row[QStringLiteral("controller_type")].toString(), QStringLiteral("s7"));
    const QJsonArray channels = row[QStringLiteral("channels")].toArray();
    ASSERT_EQ(channels.size(), 2);
    QJsonObject bean;
    // Channels are matched by code because the test does not rely on their order in the array.
    for (const QJsonValue &channel : channels) {
        if (channel[QStringLiteral("code")].toString() == QStringLiteral("bt"))
            bean = channel.toObject();
    }
    // On the way out °C is written as oC, f32 as float, offset as correction and dbNumber as db;
    // the read-back below has to undo each mapping.
    EXPECT_EQ(bean[QStringLiteral("unit")].toString(), QStringLiteral("oC"));
    EXPECT_EQ(bean[QStringLiteral("data_type")].toString(), QStringLiteral("float"));
    EXPECT_EQ(bean[QStringLiteral("correction")].toDouble(), -1.5);
    EXPECT_EQ(bean[QStringLiteral("db")].toInt(), 7);

    // Read back as auto-connect does: the same sensor keys, units and addresses.
    const PresetLookup back = wait(sync.fetchPresetById(created.value().id));
    ASSERT_TRUE(back.preset);
    EXPECT_EQ((*back.preset->registerMap)["sensors"]["bt"]["unit"], "°C");
    EXPECT_EQ((*back.preset->registerMap)["sensors"]["bt"]["address"], 4);
    EXPECT_EQ((*back.preset->registerMap)["sensors"]["power"]["enabled"], false);

    // The local and remote deletes are separate steps: deletePreset removes the local row, then
    // sendDeletion removes the remote one.
    ASSERT_TRUE(wait(presets.deletePreset(created.value().id)).ok());
    wait(sync.sendDeletion(created.value().id));
    EXPECT_FALSE(remote_rows(QStringLiteral("roaster_presets"), user_a).contains(created.value().id));
    // An empty sync_deletions table after a successful send shows that no deletion is left queued.
    EXPECT_TRUE(select("SELECT * FROM sync_deletions").empty());
}

}  // namespace
}  // namespace quelvane::ui
