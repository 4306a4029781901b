#pragma once

#include "data/roaster_form.h"
#include "simulator.h"
#include "stores/device_store.h"
#include "stores/preset_store.h"
#include "stores/roaster_store.h"
#include "support/await.h"
#include "support/backend_shell.h"
#include "widgets/library_context.h"

#include <QTest>

#include <memory>
#include <variant>

namespace quelvane::ui::test {

/// The whole application over a real back end, beside the simulated roaster on loopback (Modbus TCP,
/// the machine on, burner 10 %, drum 50 Hz).
class SimulatorShell : public BackendShell
{
protected:
    void SetUp() override
    {
        sim::SimulatorOptions options;
        options.modbus_port = 0;
        simulator = std::make_unique<sim::Simulator>(options);
        simulator->memory().set_controls(sim::Controls{.burner = 10, .airflow = 10, .drum = 50, .machine_on = true});
        ASSERT_EQ(simulator->start(), "");
    }
    void TearDown() override
    {
        shell.reset();
        simulator->stop();
    }

    /// The shell with the simulator as its active, connected roaster (added from the built-in
    /// preset and switched on, as a user would).
    UiContext &connected_shell()
    {
        Shell &app = start_shell();
        UiContext &context = app.context();
        LibraryContext &library = *context.library;
        wait(library.presets.loadPresets());
        RoasterForm form;
        form.choosePreset(*library.presets.find(QStringLiteral("builtin-simulator-modbus")));
        form.name = QStringLiteral("Simulator");
        form.port = QString::number(simulator->modbus_port());
        auto created = wait(library.roasters.createRoaster(std::get<Roaster>(form.build(context.translator))));
        EXPECT_TRUE(created.ok());
        EXPECT_TRUE(wait(library.roasters.toggleRoaster(*created)).ok());
        EXPECT_TRUE(QTest::qWaitFor([&] { return context.device.status() == DeviceStore::connected; }, 15000));
        return context;
    }

    std::unique_ptr<sim::Simulator> simulator;
};

}  // namespace quelvane::ui::test
