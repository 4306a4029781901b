// The live readouts against the simulated roaster: a roaster that stops answering turns them stale
// while the connection is still claimed, and they are live again once it answers.
#include "screens/roasting/gauge_panel.h"
#include "screens/roasting/roasting_view.h"
#include "shell/main_window.h"
#include "stores/device_store.h"
#include "stores/roasting_store.h"
#include "support/simulator_shell.h"
#include "widgets/navigator.h"

#include <QLabel>

namespace quelvane::ui {
namespace {

using ReadoutsOnSimulator = test::SimulatorShell;

TEST_F(ReadoutsOnSimulator, ASilentRoasterTurnsTheReadoutsStaleAndAnsweringAgainBringsThemBack)
{
    UiContext &context = connected_shell();
    RoastingStore &roasting = *context.roasting;
    context.navigator.navigate(Navigator::roasting);
    auto *gauges = shell->window().findChild<GaugePanel *>();
    ASSERT_NE(gauges, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.readouts().freshness == Freshness::live; }, 15000));
    const int interval_ms = context.device.activePollIntervalMs().value_or(1000);

    // The same as `fault silent` on the simulator's standard input: requests are read, never answered.
    simulator->faults().set(sim::Fault::Silent);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return roasting.readouts().freshness == Freshness::stale && context.device.status() == DeviceStore::connected; },
        15000))
        << "the readouts went " << static_cast<int>(roasting.readouts().freshness) << " with the device "
        << context.device.status().toStdString();
    // Stale means older than three poll intervals, and the screen says so.
    EXPECT_GE(roasting.readouts().age_seconds * 1000 + 999, 3 * interval_ms);
    QLabel *age = gauges->findChild<QLabel *>(QStringLiteral("btAge"));
    ASSERT_NE(age, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return age->isVisibleTo(gauges); }, 5000));

    simulator->faults().set(sim::Fault::None);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.readouts().freshness == Freshness::live; }, 60000))
        << "device " << context.device.status().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !age->isVisibleTo(gauges); }, 5000));
}

}  // namespace
}  // namespace quelvane::ui
