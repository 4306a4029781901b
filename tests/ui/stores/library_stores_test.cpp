// The roaster, preset and bean stores against a real database file.
#include "stores/bean_store.h"
#include "stores/preset_store.h"
#include "stores/roaster_store.h"
#include "support/await.h"
#include "support/library_fixture.h"

#include "support/qt_printers.h"

#include <fstream>
#include <sstream>

namespace quelvane::ui {
namespace {

using test::wait;

// A draft for createRoaster. Its register map is compared after reload, so it has to round-trip as
// JSON.
Roaster draft(const char *name)
{
    Roaster r;
    r.name = QString::fromUtf8(name);
    r.manufacturer = QStringLiteral("Quelvane");
    r.model = QStringLiteral("Sim");
    r.connectionType = QStringLiteral("ethernet");
    r.ipAddress = QStringLiteral("127.0.0.1");
    r.defaultPort = 10502;
    r.registerMap = Json{{"protocol", "modbus"}, {"sensors", Json::object()}};
    return r;
}

class RoasterStoreTest : public test::LibraryFixture
{
protected:
    // Built with the fixture clock, which reads the fixture's now, so the created and updated
    // stamps are fixed and moving now moves them.
    RoasterStore store{client.get(), translator, clock};
};

TEST_F(RoasterStoreTest, CreateUpdateAndReloadKeepTheRecordAndOneTimestampForm)
{
    auto created = wait(store.createRoaster(draft("Main <b>roaster</b>")));
    ASSERT_TRUE(created.ok()) << created.error().message.toStdString();
    // The clock's instant as a UTC text with milliseconds and a Z suffix.
    EXPECT_EQ(created->createdAt, QStringLiteral("2026-03-01T08:30:00.250Z"));
    // Written explicitly, in the same form, not left to the column default.
    EXPECT_EQ(select("SELECT created_at, updated_at FROM roasters")[0],
              (Json{{"created_at", "2026-03-01T08:30:00.250Z"}, {"updated_at", "2026-03-01T08:30:00.250Z"}}));

    // After 90 s the updatedAt stamp moves by exactly 90 s and keeps its .250 millisecond part.
    now = now.addSecs(90);
    Roaster changed = *created;
    changed.name = QStringLiteral("Renamed");
    changed.wifiAddress = QStringLiteral("192.168.0.254");
    auto updated = wait(store.updateRoaster(changed));
    ASSERT_TRUE(updated.ok());
    EXPECT_EQ(updated->updatedAt, QStringLiteral("2026-03-01T08:31:30.250Z"));

    // A second store reads the same database; whole-record equality shows every field survived the
    // write and the load.
    RoasterStore fresh(client.get(), translator, clock);
    wait(fresh.loadRoasters());
    ASSERT_EQ(fresh.roasters().size(), 1);
    EXPECT_EQ(fresh.roasters()[0], store.roasters()[0]);
    EXPECT_EQ(fresh.roasters()[0].name, QStringLiteral("Renamed"));
    EXPECT_EQ(fresh.roasters()[0].registerMap, draft("x").registerMap);
}

TEST_F(RoasterStoreTest, ActivatingLeavesExactlyOneActiveRowAllStampedAlike)
{
    // Two rows active at once (an older build, a pulled copy): the store still picks one, the newest.
    run("INSERT INTO roasters (id, name, manufacturer, model, capacity, is_active, updated_at) VALUES "
        "('a', 'A', 'm', 'x', 0, 1, '2026-01-01T00:00:00.000Z'), ('b', 'B', 'm', 'x', 0, 1, '2026-02-01T00:00:00.000Z'), "
        "('c', 'C', 'm', 'x', 0, 0, '2026-03-01T00:00:00.000Z')");
    // Both a and b are active; b has the later updated_at, so b is the one chosen.
    wait(store.loadRoasters());
    ASSERT_TRUE(store.activeRoaster());
    EXPECT_EQ(store.activeRoaster()->id, QStringLiteral("b"));

    // Activating c rewrites every row with one shared updated_at and leaves only c active.
    ASSERT_TRUE(wait(store.toggleRoaster(*store.find(QStringLiteral("c")))).ok());
    EXPECT_EQ(select("SELECT id, is_active, updated_at FROM roasters ORDER BY id"),
              Json::parse(R"([{"id": "a", "is_active": 0, "updated_at": "2026-03-01T08:30:00.250Z"},
                              {"id": "b", "is_active": 0, "updated_at": "2026-03-01T08:30:00.250Z"},
                              {"id": "c", "is_active": 1, "updated_at": "2026-03-01T08:30:00.250Z"}])"));
    EXPECT_EQ(store.activeRoaster()->id, QStringLiteral("c"));
    EXPECT_FALSE(store.find(QStringLiteral("a"))->isActive);

    // Switching the active one off leaves none.
    ASSERT_TRUE(wait(store.toggleRoaster(*store.find(QStringLiteral("c")))).ok());
    EXPECT_FALSE(store.activeRoaster());
    // Counted in the database, not only in the store.
    EXPECT_EQ(select("SELECT COUNT(*) AS n FROM roasters WHERE is_active = 1")[0]["n"], 0);
}

TEST_F(RoasterStoreTest, DeleteRemovesTheRowAndTheSelection)
{
    auto created = wait(store.createRoaster(draft("Gone")));
    ASSERT_TRUE(created.ok());
    // Selecting first lets the test check that a delete also clears the selection.
    store.selectRoaster(*created);
    ASSERT_TRUE(wait(store.deleteRoaster(created->id)).ok());
    EXPECT_TRUE(store.roasters().isEmpty());
    EXPECT_FALSE(store.selectedRoaster());
    EXPECT_TRUE(select("SELECT id FROM roasters").empty());
}

TEST_F(RoasterStoreTest, AFailedWriteLeavesTheListAsItWas)
{
    auto created = wait(store.createRoaster(draft("Kept")));
    ASSERT_TRUE(created.ok());
    // Without the table, the next UPDATE fails inside the database; the error puts the driver's
    // text after a fixed prefix.
    run("DROP TABLE roasters");
    Roaster changed = *created;
    changed.name = QStringLiteral("Lost");
    auto updated = wait(store.updateRoaster(changed));
    ASSERT_FALSE(updated.ok());
    EXPECT_TRUE(updated.error().message.startsWith(QStringLiteral("Database error: Execute failed: no such table")))
        << updated.error().message.toStdString();
    // The in-memory list keeps the old name because the failed write is not applied locally.
    EXPECT_EQ(store.roasters()[0].name, QStringLiteral("Kept"));
}

TEST(RoasterStoreWithoutBackEnd, WritesFailWithTheDesktopOnlyTexts)
{
    Translator translator(QStringLiteral("en"));
    // No fixture and a null client: loading gives an empty list, and each kind of write fails with
    // its own English text from the translator.
    RoasterStore store(nullptr, translator);
    test::wait(store.loadRoasters());
    EXPECT_TRUE(store.roasters().isEmpty());
    EXPECT_EQ(test::wait(store.createRoaster(Roaster{})).error().message,
              QStringLiteral("Saving roasters is only available on desktop"));
    EXPECT_EQ(test::wait(store.updateRoaster(Roaster{})).error().message,
              QStringLiteral("Editing roasters is only available on desktop"));
    EXPECT_EQ(test::wait(store.deleteRoaster(QStringLiteral("x"))).error().message,
              QStringLiteral("Deleting roasters is only available on desktop"));
}

Json map_file(const char *name)
{
    // Reads a JSON map file from the directory named by the maps macro, which holds the
    // simulator's map files.
    std::ifstream file(std::string(QUELVANE_SIM_MAPS) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return Json::parse(text.str());
}

class PresetStoreTest : public test::LibraryFixture
{
protected:
    PresetStore store{client.get(), clock};
};

TEST_F(PresetStoreTest, TheSimulatorPresetsShipWithTheSimulatorsMaps)
{
    // The built-in presets are present after loadPresets, with no creation step.
    wait(store.loadPresets());
    const auto modbus = store.find(QStringLiteral("builtin-simulator-modbus"));
    const auto s7 = store.find(QStringLiteral("builtin-simulator-s7"));
    ASSERT_TRUE(modbus && s7);
    EXPECT_TRUE(modbus->isBuiltIn());
    EXPECT_EQ(modbus->protocol, QStringLiteral("modbus"));
    EXPECT_EQ(modbus->defaultPort, 10502);
    EXPECT_EQ(s7->defaultPort, 10102);
    EXPECT_EQ(modbus->samplingInterval, 1000);
    EXPECT_EQ(modbus->connectionType, QStringLiteral("ethernet"));
    // Each map must equal the simulator's file as parsed JSON, so the presets and the simulator
    // can't drift apart unnoticed.
    EXPECT_EQ(modbus->registerMap, map_file("modbus_register_map.json"));
    EXPECT_EQ(modbus->switchCommandMap, map_file("modbus_switch_command_map.json"));
    EXPECT_EQ(modbus->controlCommandMap, map_file("modbus_control_command_map.json"));
    EXPECT_EQ(s7->registerMap, map_file("s7_register_map.json"));
    EXPECT_EQ(s7->switchCommandMap, map_file("s7_switch_command_map.json"));
    EXPECT_EQ(s7->controlCommandMap, map_file("s7_control_command_map.json"));
}

TEST_F(PresetStoreTest, UserPresetsFollowTheBuiltInsByNameAndBuiltInsStayReadOnly)
{
    RoasterPreset zed;
    zed.name = QStringLiteral("Zed");
    zed.manufacturer = QStringLiteral("m");
    zed.model = QStringLiteral("z");
    zed.defaultPort = 1502;
    zed.controlCommandMap = Json{{"protocol", "modbus"}, {"commands", Json::array()}};
    RoasterPreset alpha = zed;
    alpha.name = QStringLiteral("Alpha");
    // Zed is created before Alpha, yet the reload lists Alpha first: user presets are sorted by
    // name and placed after the built-ins.
    ASSERT_TRUE(wait(store.createPreset(zed)).ok());
    auto created = wait(store.createPreset(alpha));
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created->source, RoasterPreset::user);

    PresetStore fresh(client.get(), clock);
    wait(fresh.loadPresets());
    QStringList names;
    for (const RoasterPreset &p : fresh.presets())
        names << p.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Quelvane Simulator (Modbus TCP)"), QStringLiteral("Quelvane Simulator (S7)"),
                                  QStringLiteral("Alpha"), QStringLiteral("Zed")}));
    EXPECT_EQ(fresh.userPresets().size(), 2);
    EXPECT_EQ(fresh.find(created->id)->defaultPort, 1502);
    EXPECT_EQ(fresh.find(created->id)->controlCommandMap, alpha.controlCommandMap);

    RoasterPreset renamed = *created;
    renamed.name = QStringLiteral("Beta");
    ASSERT_TRUE(wait(fresh.updatePreset(renamed)).ok());
    EXPECT_EQ(select("SELECT name FROM roaster_presets WHERE id = '" + created->id.toStdString() + "'")[0]["name"], "Beta");

    RoasterPreset builtin = *fresh.find(QStringLiteral("builtin-simulator-s7"));
    builtin.name = QStringLiteral("Hijacked");
    // Update and delete of a built-in both report success but change nothing; the row keeps its
    // shipped name.
    ASSERT_TRUE(wait(fresh.updatePreset(builtin)).ok());
    ASSERT_TRUE(wait(fresh.deletePreset(builtin.id)).ok());
    EXPECT_EQ(select("SELECT name FROM roaster_presets WHERE id = 'builtin-simulator-s7'")[0]["name"], "Quelvane Simulator (S7)");

    ASSERT_TRUE(wait(fresh.deletePreset(created->id)).ok());
    EXPECT_FALSE(fresh.find(created->id));
    // The renamed preset is gone, so Zed is the only user row left.
    EXPECT_EQ(select("SELECT COUNT(*) AS n FROM roaster_presets WHERE source = 'user'")[0]["n"], 1);
}

class BeanStoreTest : public test::LibraryFixture
{
protected:
    BeanStore store{client.get(), clock};
};

TEST_F(BeanStoreTest, CreateUpdateDeleteAndWhatDeletingLeavesBehind)
{
    Bean draft;
    draft.name = QStringLiteral("Yirgacheffe <i>G1</i>");
    draft.origin = QStringLiteral("Ethiopia");
    draft.altitude = 2100;
    draft.moisture = 10.5;
    auto created = wait(store.createBean(draft));
    ASSERT_TRUE(created.ok()) << created.error().message.toStdString();
    // An unset farm is stored as NULL and empty notes as an empty string, and process gets
    // "washed" without being set.
    EXPECT_EQ(select("SELECT created_at, farm, notes, process FROM beans")[0],
              Json::parse(R"({"created_at": "2026-03-01T08:30:00.250Z", "farm": null, "notes": "", "process": "washed"})"));

    // After a 1 s step, the update replaces the selected bean with the new record, farm and stamp
    // included.
    now = now.addSecs(1);
    Bean changed = *created;
    changed.farm = QStringLiteral("Konga");
    changed.altitude.reset();
    store.selectBean(*created);
    auto updated = wait(store.updateBean(changed));
    ASSERT_TRUE(updated.ok());
    EXPECT_EQ(store.selectedBean()->farm, QStringLiteral("Konga"));
    EXPECT_EQ(store.selectedBean()->updatedAt, QStringLiteral("2026-03-01T08:30:01.250Z"));

    BeanStore fresh(client.get(), clock);
    // Notes set to NULL behind the store's back load as an empty QString; the cleared altitude
    // loads as absent.
    run("UPDATE beans SET notes = NULL");
    wait(fresh.loadBeans());
    ASSERT_EQ(fresh.beans().size(), 1);
    EXPECT_FALSE(fresh.beans()[0].altitude);
    EXPECT_EQ(fresh.beans()[0].notes, QString());
    EXPECT_EQ(fresh.beans()[0].moisture, 10.5);

    const std::string id = created->id.toStdString();
    // A session and a profile point at the bean, to show what deleting it does to rows that
    // reference it.
    run("INSERT INTO roast_sessions (id, bean_id, bean_name, start_time) VALUES ('s1', '" + id + "', 'Yirgacheffe', 'x')");
    run("INSERT INTO roast_profiles (id, name, bean_id, charge_temp, turning_point_temp, first_crack_temp, drop_temp, "
        "total_time, drying_phase_end, mailard_phase_end, development_time) VALUES ('p1', 'P', '" + id + "', 1, 1, 1, 1, 1, 1, 1, 1)");
    ASSERT_TRUE(wait(store.deleteBean(created->id)).ok());
    EXPECT_FALSE(store.selectedBean());
    EXPECT_TRUE(store.beans().isEmpty());
    // The session keeps bean_id and bean_name as history, while the profile's bean_id is set to
    // NULL.
    EXPECT_EQ(select("SELECT bean_id, bean_name FROM roast_sessions")[0], (Json{{"bean_id", id}, {"bean_name", "Yirgacheffe"}}));
    EXPECT_EQ(select("SELECT bean_id FROM roast_profiles")[0]["bean_id"], nullptr);
}

}  // namespace
}  // namespace quelvane::ui
