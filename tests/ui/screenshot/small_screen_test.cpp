// A laptop beside the roaster: every dialog and the window itself on a 1280×720 screen, with their
// buttons in reach. Runs on a virtual X server of that size.
#include "backend/backend.h"
#include "roasting/roast_event.h"
#include "screens/beans/beans_screen.h"
#include "screens/profiles/profile_create_dialog.h"
#include "screens/profiles/suggest_profile_dialog.h"
#include "screens/profiles/trigger_dialog.h"
#include "screens/roasting/recovery_prompt.h"
#include "screens/roasting/save_dialog.h"
#include "screens/roasting/session_controller.h"
#include "screens/settings/preset_editor_dialog.h"
#include "screens/settings/roaster_form_dialog.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/bean_store.h"
#include "stores/device_store.h"
#include "stores/general_settings_store.h"
#include "stores/preset_store.h"
#include "stores/roasting_store.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "widgets/bean_chooser.h"
#include "widgets/library_context.h"
#include "widgets/screen_context.h"
#include "widgets/trigger_options.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane::ui {
namespace {

QString artifact_path(const QString &file)
{
    const QString dir = qEnvironmentVariable("QUELVANE_ARTIFACT_DIR", QDir::currentPath() + QStringLiteral("/test-artifacts"));
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + file;
}

RoastDataEvent roast_sample(int t)
{
    RoastDataEvent s;
    s.session_id = "live";
    s.timestamp = 8000 + t;
    s.bt = t < 20 ? 205 : 92 + 113 * std::exp(-(t - 20) / 18.0) + (t > 60 ? 150 * (1 - std::exp(-(t - 60) / 330.0)) : 0);
    s.et = 235 - 25 * std::exp(-std::max(0, t - 20) / 60.0);
    s.power = t < 240 ? 80 : t < 420 ? 65 : 50;
    return s;
}

bool inside_scrolling_body(const QWidget *widget, const QWidget *dialog)
{
    for (const QWidget *w = widget->parentWidget(); w && w != dialog; w = w->parentWidget())
        if (qobject_cast<const QScrollArea *>(w))
            return true;
    return false;
}

/// Shows `dialog` and checks it lies on the screen with every button outside its scrolling part
/// (the ones that end or answer it) visible and whole.
void expect_in_reach(QDialog &dialog, const char *name)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << name;
    QApplication::processEvents();
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(dialog.frameGeometry()))
        << name << ": " << dialog.frameGeometry().height() << " px tall at y " << dialog.frameGeometry().y();
    int checked = 0;
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>()) {
        if (!button->isVisible() || inside_scrolling_body(button, &dialog))
            continue;
        const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen.contains(global)) << name << ": \"" << button->text().toStdString() << "\" off the screen";
        EXPECT_FALSE(button->visibleRegion().isEmpty()) << name << ": \"" << button->text().toStdString() << "\" hidden";
        ++checked;
    }
    EXPECT_GT(checked, 0) << name << ": no button to answer it";
}

class SmallScreen : public ::testing::Test
{
protected:
    SmallScreen()
    {
        EXPECT_TRUE(backend.set_up(dir / "data").ok());
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir / "storage").string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = &client;
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->context().device.setActiveRoaster(
            Json{{"id", "r1"}, {"name", "Shop"}, {"manufacturer", "Acme"}, {"model", "R-5"}, {"capacity", 5}});
        shell->start();
    }

    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    std::unique_ptr<Shell> shell;
};

TEST_F(SmallScreen, TheWindowAndEveryDialogKeepTheirButtonsInReach)
{
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen")) << "run under Xvfb";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_LE(available.height(), 720) << "run on a 1280x720 screen";

    // The window fits the screen whatever screen shows.
    MainWindow &window = shell->window();
    EXPECT_LE(window.minimumSizeHint().height(), available.height());
    EXPECT_LE(window.minimumSizeHint().width(), available.width());

    Bean bean;
    bean.name = QStringLiteral("Kochere");
    bean.origin = QStringLiteral("Ethiopia");
    ASSERT_TRUE(test::wait(shell->context().library->beans.createBean(bean)).ok());

    // The save dialog of a whole roast: chart, figures, phases, weights, bean and notes.
    for (const char *theme : {"dark", "light"}) {
        shell->context().settings.set(Json{{"themeMode", theme}, {"weightUnit", "kg"}});
        window.resize(1280, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        RoastingStore &roasting = *shell->context().roasting;
        roasting.startRoasting();
        ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.state().is_roasting(); }, 5000));
        const std::pair<int, EventType> marks[] = {{20, EventType::charge},  {75, EventType::tp}, {250, EventType::dry_end},
                                                   {470, EventType::fc_start}, {590, EventType::drop}};
        std::size_t next = 0;
        for (int t = 0; t < 600; ++t) {
            roasting.receive(roast_sample(t));
            if (next < std::size(marks) && marks[next].first == t && !roasting.state().events().has(marks[next].second))
                roasting.toggleEvent(marks[next].second);
            if (next < std::size(marks) && marks[next].first == t)
                ++next;
        }
        roasting.stopRoasting();
        SaveDialog *dialog = shell->session()->saveDialog();
        ASSERT_NE(dialog, nullptr);
        auto *chooser = dialog->findChild<QComboBox *>(QStringLiteral("saveBean"));
        ASSERT_EQ(chooser->count(), 2);
        chooser->setCurrentIndex(1);
        expect_in_reach(*dialog, "save dialog");
        QTest::qWait(200);
        ASSERT_TRUE(dialog->grab().toImage().save(artifact_path(QStringLiteral("save-dialog-720-%1.png").arg(QLatin1String(theme)))));
        ASSERT_TRUE(window.screen()->grabWindow(0).toImage().save(artifact_path(QStringLiteral("save-dialog-720-screen-%1.png").arg(QLatin1String(theme)))));
        dialog->findChild<QAbstractButton *>(QStringLiteral("saveButton"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shell->session()->saveDialog() == nullptr; }, 5000));
        roasting.startStandby();

        // The preset editor, duplicating the simulator's built-in preset with its maps.
        PresetStore &presets = shell->context().library->presets;
        ASSERT_TRUE(QTest::qWaitFor([&] { return presets.find(QStringLiteral("builtin-simulator-modbus")).has_value(); }, 5000));
        PresetEditorDialog editor(shell->context(), presets.find(QStringLiteral("builtin-simulator-modbus")), &window);
        expect_in_reach(editor, "preset editor");
        QTest::qWait(200);
        ASSERT_TRUE(editor.grab().toImage().save(artifact_path(QStringLiteral("preset-editor-%1.png").arg(QLatin1String(theme)))));
        editor.hide();
    }

    // A night of crashes leaves many recordings.
    std::vector<UnfinishedRecordingRow> rows;
    for (int i = 0; i < 14; ++i)
        rows.push_back({QStringLiteral("r%1").arg(i), QStringLiteral("2026-12-15T08:12:03Z"), 500 + i, 499.0});
    RecoveryPrompt prompt(client, shell->context().toasts, shell->context().translator, std::move(rows),
                          [](const QString &, const QString &) { return false; }, &window);
    expect_in_reach(prompt, "recovery prompt");
    prompt.hide();

    RoasterFormDialog roaster(shell->context(), std::nullopt, &window);
    expect_in_reach(roaster, "roaster form");
    roaster.hide();

    BeanFormDialog beans(shell->context(), std::nullopt, &window);
    expect_in_reach(beans, "bean form");
    beans.hide();

    ProfileCreateDialog create(shell->context(), &window);
    expect_in_reach(create, "create profile");
    create.hide();

    // A suggestion with its reasoning.
    SuggestProfileDialog suggest(shell->context(), &window);
    auto *bean_choice = suggest.findChild<BeanChooser *>(QStringLiteral("suggestBean"));
    bean_choice->setCurrentIndex(1);
    test::wait(suggest.suggest());
    expect_in_reach(suggest, "suggest a profile");
    QTest::qWait(200);
    ASSERT_TRUE(suggest.grab().toImage().save(artifact_path(QStringLiteral("suggest-profile-light.png"))));
    suggest.hide();

    // A trigger with many conditions and actions.
    ProfileTrigger trigger;
    trigger.name = "Busy";
    for (int i = 0; i < 6; ++i) {
        trigger.conditions.push_back({"c" + std::to_string(i), "time", "gte", "0" + std::to_string(i) + ":30"});
        trigger.actions.push_back({"a" + std::to_string(i), "notification", 2, false, 0});
    }
    TriggerDialog trigger_dialog(shell->context(), trigger_options(shell->context(), std::nullopt, AutoDetect{}), trigger,
                                 false, &window);
    expect_in_reach(trigger_dialog, "trigger");
    trigger_dialog.hide();
}

}  // namespace
}  // namespace quelvane::ui

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
