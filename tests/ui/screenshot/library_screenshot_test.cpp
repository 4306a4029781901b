// The Connections section with a roaster connected to the simulator, and the Beans screen, in the
// real window on a virtual X server; the pictures are kept as test artifacts.
#include "backend/backend.h"
#include "data/roaster_form.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "services/translator.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "simulator.h"
#include "stores/auto_connect.h"
#include "stores/bean_store.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/preset_store.h"
#include "stores/roaster_actions.h"
#include "stores/roaster_store.h"
#include "stores/sign_in_gate.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <variant>

namespace quelvane::ui {
namespace {

QString artifact_dir()
{
    // Uses QUELVANE_ARTIFACT_DIR, or test-artifacts under the working directory, and creates the
    // directory if it is missing.
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

QImage grab(MainWindow &window)
{
    // Pending events are handled and 300 ms are waited so the window has redrawn before it is
    // grabbed.
    QApplication::processEvents();
    QTest::qWait(300);
    return window.screen()->grabWindow(window.winId()).toImage();
}

int distinct_colours(const QImage &image)
{
    // Samples every 7th pixel in both directions and counts the distinct colours found.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

void save(const QImage &image, const QString &name)
{
    // A null image or 8 colours or fewer fails, since a blank or flat capture would show that few.
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    EXPECT_GT(distinct_colours(image), 8) << name.toStdString();
    ASSERT_TRUE(image.save(artifact_dir() + QLatin1Char('/') + name)) << name.toStdString();
}

TEST(LibraryScreenshot, ConnectionsWithASimulatorRoasterAndBeansInBothThemes)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    sim::SimulatorOptions sim_options;
    // Port 0 is passed, and the port actually served is read back through simulator.modbus_port()
    // for the roaster form.
    sim_options.modbus_port = 0;
    sim::Simulator simulator(sim_options);
    simulator.memory().set_controls(sim::Controls{.burner = 60, .airflow = 40, .drum = 50, .machine_on = true});
    simulator.advance(300.0);
    // start() reports a problem as text, and the assertion requires that none is reported.
    ASSERT_EQ(simulator.start(), "");

    for (const char *theme : {"dark", "light"}) {
        // Each theme gets its own temporary directory, backend, client and shell, so nothing from
        // the dark run carries into the light one.
        quelvane::test::TempDir dir;
        Backend backend;
        ASSERT_TRUE(backend.set_up(dir.path() / "data").ok());
        // client is declared before shell and handed to it by pointer, so within each iteration it
        // outlives the shell.
        BackendClient client(backend.commands(), backend.events());
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = &client;
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        Shell shell(std::move(options));
        shell.context().settings.set(Json{{"themeMode", theme}});
        LibraryContext &library = *shell.context().library;

        // The roasters, made as the form makes them: one on the simulator, one spare with a name
        // that looks like markup.
        test::wait(library.presets.loadPresets());
        RoasterForm form;
        form.choosePreset(*library.presets.find(QStringLiteral("builtin-simulator-modbus")));
        form.name = QStringLiteral("Shop floor simulator");
        form.port = QString::number(simulator.modbus_port());
        // build returns a variant; std::get takes the Roaster and throws if the form produced the
        // other alternative. The created roaster is then toggled, and the probe later goes through
        // activeRoaster().
        auto created = test::wait(library.roasters.createRoaster(std::get<Roaster>(form.build(shell.context().translator))));
        ASSERT_TRUE(created.ok());
        ASSERT_TRUE(test::wait(library.roasters.toggleRoaster(*created)).ok());
        RoasterForm spare;
        spare.choosePreset(*library.presets.find(QStringLiteral("builtin-simulator-s7")));
        spare.name = QStringLiteral("<b>Spare</b> S7 roaster");
        ASSERT_TRUE(test::wait(library.roasters.createRoaster(std::get<Roaster>(spare.build(shell.context().translator)))).ok());
        // Three beans, one with markup in its name, sharing an altitude and a supplier; each
        // create must succeed.
        for (const auto &[name, origin, process] : {std::tuple{"Yirgacheffe Konga G1", "Ethiopia", "washed"},
                                                    std::tuple{"Huila <i>Pink Bourbon</i>", "Colombia", "honey"},
                                                    std::tuple{"Cerrado Mineiro", "Brazil", "natural"}}) {
            Bean bean;
            bean.name = QString::fromUtf8(name);
            bean.origin = QString::fromUtf8(origin);
            bean.process = QString::fromUtf8(process);
            bean.altitude = 1800;
            bean.supplier = QStringLiteral("Green Co.");
            ASSERT_TRUE(test::wait(library.beans.createBean(bean)).ok());
        }

        // Started only after the roasters and beans exist, so the first screens read them.
        shell.start();
        shell.window().resize(1280, 860);
        shell.window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell.window()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.context().gate.isLoading(); }, 5000));
        shell.context().navigator.openSettings(QStringLiteral("connections"));
        // The device must reach connected within 10 seconds; on timeout the device's error message
        // is printed with the failure.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell.context().device.status() == DeviceStore::connected; }, 10000))
            << shell.context().device.errorMessage().value_or(QString()).toStdString();
        // The probe on the active roaster must leave probeStatus at ready before the picture is
        // taken.
        test::wait(library.actions.probe(*library.roasters.activeRoaster()));
        EXPECT_EQ(shell.context().device.probeStatus(), QStringLiteral("ready"));

        // Grabbed before the label checks, while the connections screen is showing.
        const QImage connections = grab(shell.window());
        // Names typed by users show as typed.
        bool spare_listed = false;
        // Every roasterRowName label is checked: the spare's markup name must appear verbatim and
        // be set to plain text.
        for (const QLabel *label : shell.window().findChildren<QLabel *>(QStringLiteral("roasterRowName"))) {
            if (label->text() == QStringLiteral("<b>Spare</b> S7 roaster")) {
                spare_listed = true;
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            }
        }
        EXPECT_TRUE(spare_listed);
        save(connections, QStringLiteral("connections-%1.png").arg(QLatin1String(theme)));

        shell.context().navigator.navigate(Navigator::beans);
        auto *table = shell.window().findChild<QTableWidget *>(QStringLiteral("beanTable"));
        ASSERT_NE(table, nullptr);
        // The bean table must list exactly the three beans created above before it is captured.
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 3; }, 3000));
        save(grab(shell.window()), QStringLiteral("beans-%1.png").arg(QLatin1String(theme)));

        shell.context().navigator.openSettings(QStringLiteral("developer"));
        // The developer section is saved under the scanner name for each theme.
        save(grab(shell.window()), QStringLiteral("scanner-%1.png").arg(QLatin1String(theme)));
        // The window is hidden and serial_disconnect is called, ignoring its result, so the
        // simulator connection is closed before this iteration's shell and backend go out of
        // scope.
        shell.window().hide();
        (void)test::wait(client.call(QStringLiteral("serial_disconnect")));
    }
}

}  // namespace
}  // namespace quelvane::ui

int main(int argc, char **argv)
{
    // Widgets need a QApplication that exists before any of them is made and for the whole run, so
    // it is built before the tests.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
