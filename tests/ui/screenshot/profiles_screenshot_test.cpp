// The profile list, the editor with its triggers, and the roasting screen with the manual controls
// of a simulator roaster, in the dark theme on a real X server; the PNGs land in test-artifacts.
#include "data/roaster_form.h"
#include "screens/profiles/profile_editor.h"
#include "screens/profiles/profiles_screen.h"
#include "shell/main_window.h"
#include "simulator.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/preset_store.h"
#include "stores/profile_store.h"
#include "stores/roaster_store.h"
#include "stores/roasting_store.h"
#include "stores/trigger_repository.h"
#include "support/await.h"
#include "support/backend_shell.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QTabWidget>

#include <variant>

namespace quelvane::ui {
namespace {

// Returns the folder for the PNGs: QUELVANE_ARTIFACT_DIR when it is set, otherwise test-artifacts
// under the working directory. mkpath creates the folder and any missing parents, so the first
// save on a fresh checkout does not fail.
QString artifact_dir()
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir;
}

void save(MainWindow &window, const QString &name)
{
    // Pending events are handled and then 400 ms pass, so that repaints queued by the last
    // navigation or tab change reach the screen before the grab.
    QApplication::processEvents();
    QTest::qWait(400);
    // The window is grabbed from the screen as the X server shows it, not rendered from the widget
    // tree. This is why the test refuses the offscreen platform.
    const QImage image = window.screen()->grabWindow(window.winId()).toImage();
    ASSERT_FALSE(image.isNull());
    // The format follows the .png suffix of the name, and a failed save reports that name.
    ASSERT_TRUE(image.save(artifact_dir() + QLatin1Char('/') + name)) << name.toStdString();
}

// An empty fixture: start_shell, client and shell used below all come from test::BackendShell.
class ProfilesScreenshot : public test::BackendShell
{
};

TEST_F(ProfilesScreenshot, ListEditorAndControlBarInTheDarkTheme)
{
    // The pictures are read back from a real display, so the offscreen platform is rejected and
    // the test is meant to run under Xvfb.
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    sim::SimulatorOptions sim_options;
    // The port is given as 0 here, and the port the simulator actually serves is read back with
    // modbus_port() when the roaster form is filled in.
    sim_options.modbus_port = 0;
    sim::Simulator simulator(sim_options);
    // The controls are set and the model is advanced by 300.0 before the simulator starts serving,
    // so its first readings are not those of a cold, idle machine.
    simulator.memory().set_controls(sim::Controls{.burner = 60, .airflow = 40, .drum = 50, .machine_on = true});
    simulator.advance(300.0);
    // start() is expected to return an empty string, and any other text fails the test and is
    // printed by the assertion.
    ASSERT_EQ(simulator.start(), "");

    Shell &app = start_shell();
    UiContext &context = app.context();
    // The dark theme is set before any screen is navigated to, so every picture below is painted
    // dark.
    context.settings.set(Json{{"themeMode", "dark"}});
    LibraryContext &library = *context.library;
    // The presets must be loaded first, because the result of find is dereferenced without a check
    // on the next line but one.
    test::wait(library.presets.loadPresets());
    RoasterForm form;
    // choosePreset fills the form from the built-in simulator preset. The name and port are then
    // overwritten, so the roaster points at this simulator's port.
    form.choosePreset(*library.presets.find(QStringLiteral("builtin-simulator-modbus")));
    form.name = QStringLiteral("Shop floor simulator");
    form.port = QString::number(simulator.modbus_port());
    // build returns a variant. std::get<Roaster> throws std::bad_variant_access if the form
    // yielded the other alternative, which ends the test with an exception.
    auto roaster = test::wait(library.roasters.createRoaster(std::get<Roaster>(form.build(context.translator))));
    ASSERT_TRUE(roaster.ok());
    ASSERT_TRUE(test::wait(library.roasters.toggleRoaster(*roaster)).ok());

    ProfileStore &profiles = *context.profiles;
    std::optional<Profile> kenya;
    // The four tuples become four profiles in this order. The second name holds literal <b> tags,
    // so the list picture shows how a name containing markup is drawn.
    for (const auto &[name, minutes, favourite] : {std::tuple{"Kenya AA washed", 11, true}, std::tuple{"Brazil <b>Cerrado</b>", 13, false},
                                                   std::tuple{"Ethiopia Guji natural", 10, false}, std::tuple{"House espresso", 14, true}}) {
        Profile draft;
        draft.name = QString::fromUtf8(name);
        // totalTime is in seconds: 11 minutes for Kenya gives 660.
        draft.totalTime = minutes * 60;
        draft.roasterId = roaster->id;
        draft.startWeight = 12;
        draft.expectedWeightLoss = 14.5;
        draft.content = ProfileContent::loaded;
        draft.setpoints = SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}, {{"time", 240}, {"value", 75}}, {{"time", 480}, {"value", 55}}}},
                                                       {"air_set", {{{"time", 0}, {"value", 40}}, {{"time", 420}, {"value", 60}}}}});
        auto created = test::wait(profiles.createProfile(draft));
        ASSERT_TRUE(created.ok());
        // Kenya and House espresso are toggled once after creation, so two of the four profiles
        // appear as favourites.
        if (favourite) {
            ASSERT_TRUE(test::wait(profiles.toggleFavorite(created->id)).ok());
        }
        // Only the first profile created is kept, which is Kenya AA washed, because the loop runs
        // in list order.
        if (!kenya)
            kenya = created.value();
    }
    // The repository works on the fixture's client and the profile store. load must run for
    // Kenya's id before create, so the new triggers attach to that profile.
    TriggerRepository triggers(client.get(), profiles);
    ASSERT_TRUE(test::wait(triggers.load(kenya->id)).ok());
    // A fatal ASSERT inside this lambda returns only from the lambda. A failed create is recorded,
    // but the test goes on to the next add.
    const auto add = [&](std::string name, bool before_tp, TriggerCondition condition, TriggerAction action) {
        ProfileTrigger t;
        t.name = std::move(name);
        t.before_tp = before_tp;
        t.conditions.push_back(std::move(condition));
        t.actions.push_back(std::move(action));
        ASSERT_TRUE(test::wait(triggers.create(t)).ok());
    };
    // One trigger each with a time condition, a profile-event condition and a BT threshold. The
    // editor's trigger tab therefore shows three different kinds.
    add("Charge air", true, {"c1", "time", "gte", "00:30"}, {"a1", "air_set", 45, false, 0});
    add("Dry end burner", false, {"c2", "profile_event", "eq", "dry_end"}, {"a2", "burner_set", 70, false, 0});
    add("First crack alert", false, {"c3", "bt", "gte", "196"}, {"a3", "notification", 3, false, 0});
    // The list is reloaded after all creates and favourite toggles, so the profiles picture shows
    // all four with their stars.
    test::wait(profiles.loadProfiles());

    context.navigator.navigate(Navigator::profiles);
    save(app.window(), QStringLiteral("profiles-dark.png"));

    auto *screen = app.window().findChild<ProfilesScreen *>();
    ASSERT_NE(screen, nullptr);
    // The editor fills in asynchronously. The wait below polls for up to 5 s until both the
    // draft's id and the count of three triggers have arrived.
    screen->openProfile(kenya->id);
    ProfileEditor &editor = *screen->editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.draft().id == kenya->id && editor.triggers().triggers().size() == 3; }, 5000));
    editor.findChild<QTabWidget *>(QStringLiteral("profileTabs"))->setCurrentIndex(1);
    save(app.window(), QStringLiteral("profile-editor-dark.png"));

    // The app's connection to the simulator may take a while, so up to 15 s are allowed before
    // loading the profile into the workspace.
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.device.status() == DeviceStore::connected; }, 15000));
    // loadIntoWorkspace is expected to switch the navigator to the roasting screen. The wait
    // confirms this before the roast starts.
    editor.loadIntoWorkspace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return context.navigator.current() == Navigator::roasting; }, 5000));
    context.roasting->startRoasting();
    // Three seconds of live roasting give the chart and readouts something to show in the picture.
    QTest::qWait(3000);
    save(app.window(), QStringLiteral("roasting-controls-dark.png"));
    context.roasting->stopRoasting();
    // The shell is torn down before the simulator stops, so the app is gone before the port it
    // talks to closes.
    shell.reset();
    simulator.stop();
}

}  // namespace
}  // namespace quelvane::ui

// QApplication is constructed before gtest runs any test, because every test creates widgets and
// grabs screens.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
