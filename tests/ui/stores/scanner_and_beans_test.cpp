// The register scanner's results and store, and the bean form's decisions.
#include "data/bean_form.h"
#include "data/scan_results.h"
#include "simulator.h"
#include "stores/register_scanner_store.h"
#include "support/await.h"
#include "support/library_fixture.h"

#include <QTest>

#include "support/qt_printers.h"

#include <variant>

namespace quelvane::ui {
namespace {

// Builds a holding-register change with no block number and a zero timestamp.
RegisterChange change(int address, const char *type, double from, double to)
{
    return RegisterChange{address, QStringLiteral("holding"), std::nullopt, from, to, QString::fromLatin1(type), 0};
}

TEST(ScanResults, ClassAndResultFiltersHideWhatTheySay)
{
    struct Case
    {
        RegisterChange change;
        const char *filter;
        ResultFilter result;
        bool shown;
    };
    // Fields of ResultFilter, by these cases: addresses to show, addresses to hide, a minimum and
    // a maximum. Entries are comma separated with spaces trimmed. A value filter hides a change
    // only when both ends fall outside it (10 to 40 against a minimum of 50 is hidden, 10 to 60 is
    // shown), and "abc" as a minimum hides nothing.
    const Case cases[] = {
        {change(1, "gradual", 20, 21.5), "all", {}, true},
        {change(1, "gradual", 20, 21.5), "binary", {}, false},
        {change(1, "gradual", 20, 21.5), "significant", {}, false},
        {change(1, "binary", 0, 1), "significant", {}, true},
        {change(1, "significant", 20, 30), "significant", {}, true},
        {change(80, "binary", 0, 1), "all", {QStringLiteral("80, x, 82"), {}, {}, {}}, true},
        {change(81, "binary", 0, 1), "all", {QStringLiteral("80, x, 82"), {}, {}, {}}, false},
        {change(82, "binary", 0, 1), "all", {{}, QStringLiteral("50,82 ,100"), {}, {}}, false},
        {change(5, "significant", 10, 40), "all", {{}, {}, QStringLiteral("50"), {}}, false},  // both below the minimum
        {change(5, "significant", 10, 60), "all", {{}, {}, QStringLiteral("50"), {}}, true},
        {change(5, "significant", 300, 400), "all", {{}, {}, {}, QStringLiteral("200")}, false},
        {change(5, "significant", 100, 400), "all", {{}, {}, QStringLiteral("abc"), QStringLiteral("200")}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_shown(c.change, QString::fromLatin1(c.filter), c.result), c.shown)
            << c.change.address << " " << c.filter << " " << c.change.oldValue << "->" << c.change.newValue;
}

TEST(ScanResults, ValuesReadAsTheScanReadThemAndCopyAsMapSensors)
{
    // Integers print whole, floats print with four decimals unless whole (-3), and a fractional
    // value read as int prints with one decimal, so 21.75 gives 21.8.
    EXPECT_EQ(format_scan_value(65535, QStringLiteral("int")), QStringLiteral("65535"));
    EXPECT_EQ(format_scan_value(-3, QStringLiteral("float")), QStringLiteral("-3"));
    EXPECT_EQ(format_scan_value(21.25, QStringLiteral("float")), QStringLiteral("21.2500"));
    EXPECT_EQ(format_scan_value(21.75, QStringLiteral("int")), QStringLiteral("21.8"));

    // Address 12 appears twice and yields one sensor, so two sensors come out, keyed reg_3 before
    // reg_12.
    const QList<RegisterChange> modbus{change(12, "gradual", 1, 2), change(3, "binary", 0, 1), change(12, "binary", 2, 3)};
    const Json sensors = sensors_for_changes(modbus, Json{{"protocol", "modbus"}, {"functionCode", 3}, {"unitId", 2}});
    ASSERT_EQ(sensors.size(), 2u);
    EXPECT_EQ(sensors.begin().key(), "reg_3");
    // Holding registers become u16 sensors named after their area, with the function code and unit
    // id taken from the config.
    EXPECT_EQ(sensors["reg_12"], Json::parse(R"({"enabled": true, "name": "HOLDING 12", "address": 12, "dataType": "u16",
                                                  "scale": 1, "functionCode": 3, "unitId": 2})"));
    RegisterChange s7{40, QStringLiteral("db5"), 5, 1.5, 2.5, QStringLiteral("significant"), 0};
    // An S7 float becomes f32 and the change's block number becomes dbNumber.
    const Json s7_sensors = sensors_for_changes({s7}, Json{{"protocol", "s7"}, {"dataType", "float"}});
    EXPECT_EQ(s7_sensors["reg_40"], Json::parse(R"({"enabled": true, "name": "DB5 40", "address": 40, "dataType": "f32",
                                                     "scale": 1, "dbNumber": 5})"));
}

class ScannerStoreTest : public test::LibraryFixture
{
};

TEST_F(ScannerStoreTest, AScanOfTheSimulatorReportsTheSetpointItWasToldToChange)
{
    sim::SimulatorOptions options;
    // Port 0 lets the simulator pick a free port, and with its clock off it moves only when
    // advanced.
    options.modbus_port = 0;
    options.run_clock = false;
    sim::Simulator simulator(options);
    simulator.memory().set_controls(sim::Controls{.burner = 10, .airflow = 40, .drum = 50, .machine_on = true});
    simulator.advance(1.0);
    ASSERT_EQ(simulator.start(), "");
    const Json connect{{"request", {{"portName", ""}, {"baudRate", 0}, {"protocol", "modbus"}, {"ipAddress", "127.0.0.1"},
                                    {"port", simulator.modbus_port()}}}};
    ASSERT_TRUE(test::wait(client->call(QStringLiteral("serial_connect"), connect)).ok());

    RegisterScannerStore store(client.get());
    Json config = RegisterScannerStore::default_config();
    // Addresses 0 to 9, so the first snapshot reports 10 registers.
    config["endAddress"] = 9;
    config["scanIntervalMs"] = 50;
    store.setConfig(config);
    auto started = test::wait(store.start());
    ASSERT_TRUE(started.ok()) << started.error().message.toStdString();
    EXPECT_TRUE(store.isScanning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.snapshot().has_value(); }, 3000));
    EXPECT_EQ(store.snapshot()->value("total", 0), 10);

    // The burner setpoint lives in holding register 0: 10 → 11 is a step of one, a "binary" change.
    simulator.memory().set_controls(sim::Controls{.burner = 11, .airflow = 40, .drum = 50, .machine_on = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.changes().isEmpty(); }, 3000));
    EXPECT_EQ(store.changes().first(), (RegisterChange{0, QStringLiteral("holding"), std::nullopt, 10, 11,
                                                       QStringLiteral("binary"), store.changes().first().timestamp}));
    store.setFilter(QStringLiteral("significant"));
    // Under significant, binary changes stay shown, so no change here is gradual.
    EXPECT_EQ(store.visibleChanges().size(), store.changes().size());  // binary changes stay under "significant"

    test::wait(store.stop());
    EXPECT_FALSE(store.isScanning());
    (void)test::wait(client->call(QStringLiteral("serial_disconnect")));
}

TEST(BeanForm, RequiredFieldsAndOptionalNumbers)
{
    Translator tr(QStringLiteral("en"));
    BeanFields fields;
    fields.name = QStringLiteral("  ");
    fields.origin = QStringLiteral("Kenya");
    // A name of only spaces counts as missing, and the form returns the message instead of a bean.
    EXPECT_EQ(std::get<QString>(bean_from_fields(fields, std::nullopt, tr)), QStringLiteral("Name, origin and process are required"));
    fields.name = QStringLiteral(" Nyeri AA ");
    fields.process.clear();
    EXPECT_TRUE(std::holds_alternative<QString>(bean_from_fields(fields, std::nullopt, tr)));
    fields.process = QStringLiteral("washed");
    fields.altitude = QStringLiteral("1750");
    fields.moisture = QStringLiteral("10.8");
    fields.density = QStringLiteral("not a number");
    fields.farm = QStringLiteral("   ");
    // The name is trimmed, numbers that do not parse and blank optional text become empty, and the
    // required fields pass.
    const Bean bean = std::get<Bean>(bean_from_fields(fields, std::nullopt, tr));
    EXPECT_EQ(bean.name, QStringLiteral("Nyeri AA"));
    EXPECT_EQ(bean.altitude, 1750);
    EXPECT_EQ(bean.moisture, 10.8);
    EXPECT_FALSE(bean.density);
    EXPECT_FALSE(bean.farm);

    Bean stored = bean;
    stored.id = QStringLiteral("b1");
    stored.createdAt = QStringLiteral("2026-01-01T00:00:00.000Z");
    BeanFields edited = fields_of(stored);
    edited.notes = QStringLiteral("bright");
    // Passing the stored bean keeps its id and creation time while taking the edited fields.
    const Bean updated = std::get<Bean>(bean_from_fields(edited, stored, tr));
    EXPECT_EQ(updated.id, QStringLiteral("b1"));
    EXPECT_EQ(updated.createdAt, stored.createdAt);
    EXPECT_EQ(updated.notes, QStringLiteral("bright"));

    // Matching is case-insensitive on the origin, and an empty query matches every bean.
    EXPECT_TRUE(bean_matches(bean, QStringLiteral("kenya")));
    EXPECT_TRUE(bean_matches(bean, QString()));
    EXPECT_FALSE(bean_matches(bean, QStringLiteral("brazil")));
}

}  // namespace
}  // namespace quelvane::ui
