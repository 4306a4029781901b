// The auto-connect watcher against the simulated roaster on loopback and a real database file.
#include "data/roaster_form.h"
#include "simulator.h"
#include "stores/auto_connect.h"
#include "stores/device_store.h"
#include "stores/preset_store.h"
#include "stores/roaster_actions.h"
#include "stores/roaster_store.h"
#include "stores/timed_call.h"
#include "support/await.h"
#include "support/library_fixture.h"

#include <QSignalSpy>
#include <QTest>

#include "support/qt_printers.h"

#include <variant>

namespace quelvane::ui {
namespace {

using test::wait;
using namespace std::chrono_literals;

// Starts a simulator serving Modbus and/or S7 on the given ports. Tests pass 0 and read the bound
// port back through modbus_port() or s7_port(); std::nullopt leaves that protocol off.
std::unique_ptr<sim::Simulator> start_simulator(std::optional<std::uint16_t> modbus, std::optional<std::uint16_t> s7 = {})
{
    sim::SimulatorOptions options;
    options.modbus_port = modbus;
    options.s7_port = s7;
    options.tick_ms = 50;
    auto simulator = std::make_unique<sim::Simulator>(options);
    // The machine is on with burner, air and drum set, and the model is advanced by 120.0 before
    // it serves, so the first polled samples already show heat; the first test needs BT above 25.
    simulator->memory().set_controls(sim::Controls{.burner = 60, .airflow = 40, .drum = 50, .machine_on = true});
    simulator->advance(120.0);
    // start() returns an empty string on success and the error text otherwise. ADD_FAILURE is
    // non-fatal, so the simulator is still returned and the test fails later on its waits.
    if (const std::string failed = simulator->start(); !failed.empty())
        ADD_FAILURE() << failed;
    return simulator;
}

// Each test gets the library fixture's back-end client, translator and database. The stores below
// share that client, so a roaster stored through RoasterStore is what AutoConnect sees.
class AutoConnectTest : public test::LibraryFixture
{
protected:
    // Presets must be loaded before add_roaster runs, because it dereferences the result of
    // presets.find for a shipped preset id.
    void SetUp() override { wait(presets.loadPresets()); }

    /// A roaster made through the form from a shipped simulator preset, stored, optionally active.
    Roaster add_roaster(const char *preset_id, const char *name, std::uint16_t port, bool activate)
    {
        RoasterForm form;
        form.choosePreset(*presets.find(QString::fromLatin1(preset_id)));
        form.name = QString::fromLatin1(name);
        form.port = QString::number(port);
        // build turns the form fields, the chosen preset's maps and the port text into a variant
        // whose Roaster alternative is the record to store.
        auto record = form.build(translator);
        EXPECT_TRUE(std::holds_alternative<Roaster>(record));
        auto created = wait(roasters.createRoaster(std::get<Roaster>(record)));
        EXPECT_TRUE(created.ok());
        // toggleRoaster flips the stored active flag. The store keeps at most one active row, so
        // activating here switches off any other.
        if (activate) {
            EXPECT_TRUE(wait(roasters.toggleRoaster(*created)).ok());
        }
        // Read back from the store so the returned copy carries the stored id and active flag, not
        // the form's draft.
        return *roasters.find(created->id);
    }

    // Any earlier watcher is replaced and destroyed. The new one reads roasters from the store and
    // writes status and the active record into device. The returned reference lets RoasterActions
    // be wired to it.
    AutoConnect &start_watcher(AutoConnect::Options options = {})
    {
        watcher = std::make_unique<AutoConnect>(*client, device, roasters, std::move(options));
        watcher->start();
        return *watcher;
    }

    // Spins the Qt event loop until the device status equals the given one or ms pass. It returns
    // false on time-out, so callers can ASSERT on it and print the error.
    bool becomes(const QString &status, int ms = 8000)
    {
        return QTest::qWaitFor([&] { return device.status() == status; }, ms);
    }

    // The active record is JSON held by DeviceStore. With no active roaster this gives an empty
    // QString, which never equals a test's name.
    QString active_name() const
    {
        return device.activeRoaster() ? QString::fromStdString(device.activeRoaster()->value("name", std::string())) : QString();
    }

    DeviceStore device;
    RoasterStore roasters{client.get(), translator};
    PresetStore presets{client.get()};
    // Declared last so it is destroyed first: members are destroyed in reverse order, and the
    // watcher was built over device and roasters, which must outlive it.
    std::unique_ptr<AutoConnect> watcher;
};

TEST_F(AutoConnectTest, ARoasterMadeFromTheShippedModbusPresetConnectsAndReadsWithoutRemoteService)
{
    auto simulator = start_simulator(0);
    add_roaster("builtin-simulator-modbus", "Sim", simulator->modbus_port(), true);
    std::vector<double> bt;
    // Every "roasting:data" event from the back end appends its bt, or 0 if it has none. The
    // returned handle is kept for the whole test.
    auto samples = client->subscribe(QStringLiteral("roasting:data"), client.get(),
                                     [&](const Json &sample) { bt.push_back(sample.value("bt", 0.0)); });

    start_watcher();
    ASSERT_TRUE(becomes(DeviceStore::connected)) << device.errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(active_name(), QStringLiteral("Sim"));
    // 1000 ms matches the shipped Modbus preset's samplingInterval, which the preset store tests
    // check.
    EXPECT_EQ(device.activePollIntervalMs(), 1000);
    // The map came with the preset and was stored with the roaster: live values are real, not 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bt.empty(); }, 5000));
    EXPECT_GT(bt.back(), 25.0);
    EXPECT_TRUE(device.activeRoaster()->contains("controlCommandMap"));
}

TEST_F(AutoConnectTest, ALostSimulatorShowsErrorRetriesEveryTwoSecondsAndReconnectsWhenBack)
{
    auto simulator = start_simulator(0);
    const std::uint16_t port = simulator->modbus_port();
    add_roaster("builtin-simulator-modbus", "Sim", port, true);
    start_watcher();
    ASSERT_TRUE(becomes(DeviceStore::connected));

    // Destroying the simulator closes its port while the watcher is connected.
    simulator.reset();
    // Allows up to 15 s for the loss to show as an error.
    ASSERT_TRUE(becomes(DeviceStore::error, 15000));
    // Spying only from here counts the retries alone, not the first connect or the loss.
    QSignalSpy attempts(&device, &DeviceStore::statusChanged);
    QTest::qWait(4500);
    // With one retry every 2 s, the 4.5 s window holds 2 or 3 "connecting" changes depending on
    // phase. Retries at 1.0 and 3.0 s give 2; retries at 0.2, 2.2 and 4.2 s give 3.
    int connecting = 0;
    for (const auto &change : attempts)
        connecting += change.at(0).toString() == DeviceStore::connecting ? 1 : 0;
    EXPECT_GE(connecting, 2);  // one attempt every 2 s
    EXPECT_LE(connecting, 3);
    // Each retry that finds no simulator returns to error, and the message stays set.
    EXPECT_EQ(device.status(), DeviceStore::error);
    EXPECT_TRUE(device.errorMessage());

    // The same port as before, so the stored roaster's address reaches the new simulator on the
    // next retry.
    simulator = start_simulator(port);
    EXPECT_TRUE(becomes(DeviceStore::connected));
}

TEST_F(AutoConnectTest, WithoutAnActiveRoasterNothingIsSentAndNoErrorShows)
{
    auto simulator = start_simulator(0);
    add_roaster("builtin-simulator-modbus", "Idle", simulator->modbus_port(), false);
    QSignalSpy changes(&device, &DeviceStore::statusChanged);
    start_watcher();
    QTest::qWait(2500);
    // 2.5 s is longer than one 2 s retry interval, yet not even one status change appears.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(device.status(), DeviceStore::disconnected);
    EXPECT_FALSE(device.activeRoaster());
    // The simulator counted no connection, so nothing was sent to it.
    EXPECT_EQ(simulator->modbus()->connections(), 0u);
}

TEST_F(AutoConnectTest, AHangingConnectFailsWithTheTimeOutTextAndIsRetried)
{
    // An S7 controller that accepts the connection but never answers the handshake.
    auto simulator = start_simulator(std::nullopt, 0);
    // With only the S7 port and the Silent fault, the attempt can end only through the 1 s connect
    // time-out set below.
    simulator->faults().set(sim::Fault::Silent);
    add_roaster("builtin-simulator-s7", "Silent", simulator->s7_port(), true);
    // A 1 s time-out fits inside the 5 s wait, and the 2 s retry interval brings the next
    // "connecting" within 4 s.
    start_watcher(AutoConnect::Options{.retryInterval = 2000ms, .connectTimeout = 1000ms, .fetchPreset = {}});
    ASSERT_TRUE(becomes(DeviceStore::error, 5000));
    EXPECT_EQ(device.errorMessage(), QStringLiteral("serial_connect timed out after 1s"));
    // timeout_message shows whole seconds: 15000 ms gives "15s", just as 1000 ms gave "1s" above.
    EXPECT_EQ(timeout_message(QStringLiteral("serial_connect"), 15000ms), QStringLiteral("serial_connect timed out after 15s"));
    EXPECT_TRUE(becomes(DeviceStore::connecting, 4000));
}

TEST_F(AutoConnectTest, TwoQuickActivationsEndOnTheLastOne)
{
    // One simulator serves both protocols, so either roaster can connect.
    auto simulator = start_simulator(0, 0);
    add_roaster("builtin-simulator-modbus", "First", simulator->modbus_port(), true);
    const Roaster second = add_roaster("builtin-simulator-s7", "Second", simulator->s7_port(), false);
    start_watcher();
    // The first connect is in flight: the switch to the second must not be lost.
    ASSERT_TRUE(watcher->inProgress());
    // Activating the second roaster switches the first off in the store, and the watcher has to
    // follow the newer state.
    ASSERT_TRUE(wait(roasters.toggleRoaster(second)).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.status() == DeviceStore::connected && active_name() == QStringLiteral("Second"); }, 10000))
        << active_name().toStdString() << " " << device.status().toStdString();
    // Once the second is connected, 300 ms more gives any late end of the first connect time to
    // show; the active name must stay Second.
    QTest::qWait(300);
    EXPECT_EQ(active_name(), QStringLiteral("Second"));
    EXPECT_EQ(device.status(), DeviceStore::connected);
}

TEST_F(AutoConnectTest, DeactivatingTheActiveRoasterEndsTheBackEndsConnection)
{
    auto simulator = start_simulator(0);
    const Roaster roaster = add_roaster("builtin-simulator-modbus", "Sim", simulator->modbus_port(), true);
    int samples = 0;
    auto subscription = client->subscribe(QStringLiteral("roasting:data"), client.get(), [&](const Json &) { ++samples; });
    start_watcher();
    ASSERT_TRUE(becomes(DeviceStore::connected));
    ASSERT_TRUE(QTest::qWaitFor([&] { return samples > 0; }, 5000));

    // Looked up again because the copy taken at creation may not hold the current active flag;
    // toggling the active roaster switches it off.
    ASSERT_TRUE(wait(roasters.toggleRoaster(*roasters.find(roaster.id))).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !device.activeRoaster(); }, 3000));
    EXPECT_EQ(device.status(), DeviceStore::disconnected);
    QTest::qWait(300);  // a sample already on its way
    const int after = samples;
    // 2.5 s covers more than two 1000 ms poll intervals, so a poll that was still running would
    // add samples.
    QTest::qWait(2500);
    EXPECT_EQ(samples, after);  // the back end stopped streaming
    EXPECT_EQ(device.status(), DeviceStore::disconnected);
    EXPECT_FALSE(device.errorMessage());
}

TEST_F(AutoConnectTest, ARenameDuringARoastWaitsButANewAddressDoesNot)
{
    auto simulator = start_simulator(0, 0);
    const Roaster roaster = add_roaster("builtin-simulator-modbus", "Sim", simulator->modbus_port(), true);
    start_watcher();
    ASSERT_TRUE(becomes(DeviceStore::connected));
    // Marks a roast in progress. During it, the watcher holds back changes that don't touch the
    // connection.
    watcher->setRecording(true);
    QSignalSpy changes(&device, &DeviceStore::statusChanged);

    Roaster renamed = *roasters.find(roaster.id);
    renamed.name = QStringLiteral("Renamed");
    ASSERT_TRUE(wait(roasters.updateRoaster(renamed)).ok());
    QTest::qWait(500);
    EXPECT_TRUE(changes.isEmpty());  // the roast keeps its connection
    EXPECT_EQ(device.status(), DeviceStore::connected);

    watcher->setRecording(false);  // the roast ended: now the change is taken up
    ASSERT_TRUE(QTest::qWaitFor([&] { return active_name() == QStringLiteral("Renamed"); }, 8000));
    EXPECT_TRUE(becomes(DeviceStore::connected));

    watcher->setRecording(true);
    changes.clear();
    Roaster moved = *roasters.find(roaster.id);
    // Protocol and port change where the roaster is reached, and the watcher takes that up even
    // while recording.
    moved.protocol = QStringLiteral("s7");
    moved.defaultPort = simulator->s7_port();
    ASSERT_TRUE(wait(roasters.updateRoaster(moved)).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 3000));  // reconnects at once
    EXPECT_TRUE(becomes(DeviceStore::connected));
    // The active record is now built from the updated roaster.
    EXPECT_EQ(device.activeRoaster()->value("protocol", std::string()), "s7");
}

TEST_F(AutoConnectTest, AFetchedPresetRefreshesTheStoredCopyAndAMissingOneFallsBackToIt)
{
    auto simulator = start_simulator(0);
    const Roaster roaster = add_roaster("builtin-simulator-modbus", "Sim", simulator->modbus_port(), true);
    // A copy of the shipped preset with a renamed BT sensor and no switch map, so the stored row
    // shows whether the fetched copy was written.
    RoasterPreset remote = *presets.find(QStringLiteral("builtin-simulator-modbus"));
    (*remote.registerMap)["sensors"]["bt"]["name"] = "Bean probe (remote)";
    remote.switchCommandMap.reset();
    int fetches = 0;
    bool found = true;
    // The fetch is a coroutine, called once per connect with the roaster's preset id. While found
    // is false it returns no preset and a flag that is true on even calls, so the second call
    // gives {nullopt, true}.
    start_watcher(AutoConnect::Options{.fetchPreset = [&](QString id) -> QCoro::Task<PresetLookup> {
        ++fetches;
        EXPECT_EQ(id, QStringLiteral("builtin-simulator-modbus"));
        co_return found ? PresetLookup{remote, false} : PresetLookup{std::nullopt, fetches % 2 == 0};
    }});
    ASSERT_TRUE(becomes(DeviceStore::connected));
    EXPECT_EQ(fetches, 1);
    // Read straight from the database: register_map is stored as JSON text, and switch_command_map
    // became NULL as in the fetched copy.
    const Json row = select("SELECT register_map, switch_command_map FROM roasters WHERE id = '" + roaster.id.toStdString() + "'")[0];
    EXPECT_EQ(Json::parse(row["register_map"].get<std::string>()), *remote.registerMap);
    EXPECT_TRUE(row["switch_command_map"].is_null());

    found = false;
    // forceReconnect is awaited, so the status below is the outcome of a connect whose fetch found
    // nothing, leaving the maps stored by the first connect.
    wait(watcher->forceReconnect());
    EXPECT_EQ(device.status(), DeviceStore::connected);
    EXPECT_EQ(fetches, 2);
}

TEST_F(AutoConnectTest, TheConnectionTestProbesThePortTheConnectionUses)
{
    auto simulator = start_simulator(0);  // on a port no protocol default would reach
    Roaster roaster = add_roaster("builtin-simulator-modbus", "Sim", simulator->modbus_port(), false);
    // RoasterActions runs the probe through the back end and writes its status, detail and latency
    // into device.
    RoasterActions actions(client.get(), device, roasters);
    wait(actions.probe(roaster));
    EXPECT_EQ(device.probeStatus(), QStringLiteral("ready")) << device.probeDetail().value_or(QString()).toStdString();
    EXPECT_TRUE(device.probeLatency());

    // Reached over WiFi: the WiFi address and port are what is probed.
    roaster.ipAddress = QStringLiteral("127.0.0.1");
    // The wired port is moved off the simulator's, so a "ready" result can come only from the WiFi
    // address and port.
    roaster.defaultPort = 9;
    roaster.wifiAddress = QStringLiteral("127.0.0.1");
    roaster.wifiPort = simulator->modbus_port();
    wait(actions.probe(roaster));
    EXPECT_EQ(device.probeStatus(), QStringLiteral("ready"));
    // probeOnce hands back the result JSON, whose status is checked directly.
    auto once = wait(actions.probeOnce(roaster));
    ASSERT_TRUE(once.ok());
    EXPECT_EQ(once.value()["status"], "ready");
}

TEST_F(AutoConnectTest, SwitchingOffOrDeletingTheConnectedRoasterEndsTheConnectionFirst)
{
    auto simulator = start_simulator(0);
    const Roaster roaster = add_roaster("builtin-simulator-modbus", "Sim", simulator->modbus_port(), true);
    RoasterActions actions(client.get(), device, roasters);
    // Once it has the watcher, the actions can end its connection before the store changes.
    actions.setAutoConnect(&start_watcher());
    ASSERT_TRUE(becomes(DeviceStore::connected));
    int samples = 0;
    auto subscription = client->subscribe(QStringLiteral("roasting:data"), client.get(), [&](const Json &) { ++samples; });

    // By the time remove completes, the device has already dropped the roaster and is
    // disconnected, with no wait needed.
    ASSERT_TRUE(wait(actions.remove(*roasters.find(roaster.id))).ok());
    EXPECT_FALSE(device.activeRoaster());
    EXPECT_EQ(device.status(), DeviceStore::disconnected);
    EXPECT_TRUE(roasters.roasters().isEmpty());
    QTest::qWait(300);
    const int after = samples;
    // 300 ms for a sample already in flight, then 2.2 s in which none may arrive.
    QTest::qWait(2200);
    EXPECT_EQ(samples, after);

    // A new active roaster on the same simulator is picked up by the running watcher.
    const Roaster second = add_roaster("builtin-simulator-modbus", "Second", simulator->modbus_port(), true);
    ASSERT_TRUE(becomes(DeviceStore::connected));
    // setActive with false ends the connection and clears the active flag in the store, which the
    // checks below read.
    ASSERT_TRUE(wait(actions.setActive(*roasters.find(second.id), false)).ok());
    EXPECT_FALSE(device.activeRoaster());
    EXPECT_FALSE(roasters.find(second.id)->isActive);
    QTest::qWait(300);
    const int later = samples;
    QTest::qWait(2200);
    EXPECT_EQ(samples, later);
    EXPECT_EQ(device.status(), DeviceStore::disconnected);
}

TEST_F(AutoConnectTest, StatusEventsFromTheBackEnd)
{
    // No roaster is active, so the watcher has nothing to connect.
    start_watcher();
    QTest::qWait(200);
    // Status events come straight from the back end's event bus, not from a connect attempt.
    backend.events().publish("roasting:status", Json{{"message", nullptr}, {"status", "connected"}});
    QTest::qWait(100);
    EXPECT_EQ(device.status(), DeviceStore::disconnected);  // nothing is active: ignored

    // An active record set directly on the device, with no stored roaster behind it, is enough for
    // status events to be applied.
    device.setActiveRoaster(Json{{"id", "r"}, {"name", "R"}});
    device.setActivePollIntervalMs(500);
    backend.events().publish("roasting:status", Json{{"message", "Modbus communication lost: x"}, {"status", "error"}});
    ASSERT_TRUE(becomes(DeviceStore::error, 1000));
    EXPECT_EQ(device.errorMessage(), QStringLiteral("Modbus communication lost: x"));
    // An error status also clears the poll interval.
    EXPECT_FALSE(device.activePollIntervalMs());
    // Both events are published back to back, and the state must end as connected.
    backend.events().publish("roasting:status", Json{{"message", nullptr}, {"status", "replay_complete"}});
    backend.events().publish("roasting:status", Json{{"message", nullptr}, {"status", "connected"}});
    EXPECT_TRUE(becomes(DeviceStore::connected, 1000));
}

}  // namespace
}  // namespace quelvane::ui
