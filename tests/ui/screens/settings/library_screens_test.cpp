// The roaster form and the Beans screen driven as a user would, offscreen, over a real database.
#include "backend/backend.h"
#include "screens/settings/connections_section.h"
#include "screens/settings/preset_editor_dialog.h"
#include "screens/settings/roaster_form_dialog.h"
#include "services/backend_client.h"
#include "services/session_vault.h"
#include "shell/main_window.h"
#include "shell/shell.h"
#include "stores/bean_store.h"
#include "stores/preset_store.h"
#include "stores/roaster_store.h"
#include "support/await.h"
#include "support/temp_dir.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Drives the roaster form, the preset editor and the Beans screen through their widgets,
// offscreen, against a real back end kept in a temporary directory. The fixture builds a Backend
// on disk, gives a BackendClient over its commands and events to a Shell, starts the shell and
// shows its window. Each test then navigates, finds widgets by object name, types and clicks, and
// waits with QTest::qWaitFor until the stores in the shell's LibraryContext show the asynchronous
// result. The fields are declared so that dir, backend and client exist before the shell is built
// in the constructor, and the shell is destroyed first.
class LibraryScreens : public ::testing::Test
{
protected:
    LibraryScreens()
    {
        // The back end's files go under "data" and the shell's local storage under "storage", so
        // the two never share a folder; a failed set_up is only recorded, and construction goes
        // on.
        EXPECT_TRUE(backend.set_up(dir.path() / "data").ok());
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        // The shell holds only a pointer to client, which stays valid because shell is declared
        // after it and so is destroyed before it.
        options.backend = &client;
        // Quitting is always confirmed and exit does nothing, so closing the window at teardown
        // neither waits on a prompt nor ends the test process.
        options.confirm_quit = [] { return true; };
        options.exit = [](int) {};
        options.system_locale = QStringLiteral("en_US");
        shell = std::make_unique<Shell>(std::move(options));
        shell->start();
        shell->window().show();
    }

    template <class T>
    T *find(QObject *root, const char *name)
    {
        // findChild searches recursively and returns null when no child has that name and type,
        // which the tests catch with ASSERT_NE.
        return root->findChild<T *>(QString::fromLatin1(name));
    }

    quelvane::test::TempDir dir;
    Backend backend;
    BackendClient client{backend.commands(), backend.events()};
    std::unique_ptr<Shell> shell;
};

TEST_F(LibraryScreens, TheRoasterFormSavesARoasterWithItsPresetsMaps)
{
    LibraryContext &library = *shell->context().library;
    shell->context().navigator.openSettings(QStringLiteral("connections"));
    auto *section = find<ConnectionsSection>(&shell->window(), "connectionsSection");
    ASSERT_NE(section, nullptr);
    // Presets load asynchronously; the picker only has built-in entries to choose once the store's
    // list is non-empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.presets.presets().isEmpty(); }, 3000));
    // A null roaster opens the form for a new one; later a saved roaster is passed to edit it.
    section->open_form(nullptr);
    auto *form = find<QDialog>(section, "roasterForm");
    ASSERT_NE(form, nullptr);

    // No preset chosen: nothing to save yet.
    EXPECT_FALSE(find<QPushButton>(form, "saveRoaster")->isEnabled());
    auto *preset = find<QComboBox>(form, "presetPicker");
    const int modbus = preset->findData(QStringLiteral("builtin-simulator-modbus"));
    ASSERT_GT(modbus, 0);
    preset->setCurrentIndex(modbus);
    // setCurrentIndex alone does not emit activated, so the test emits it to run the form's
    // handler that fills host and port from the preset.
    Q_EMIT preset->activated(modbus);
    EXPECT_EQ(find<QLineEdit>(form, "roasterHost")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(find<QLineEdit>(form, "roasterPort")->text(), QStringLiteral("10502"));
    // Name, manufacturer and model are still empty here, so this click only shows the validation
    // message.
    QTest::mouseClick(find<QPushButton>(form, "saveRoaster"), Qt::LeftButton);
    EXPECT_EQ(find<QLabel>(form, "errorText")->text(), QStringLiteral("Name, manufacturer, and model are required"));

    find<QLineEdit>(form, "roasterName")->setText(QStringLiteral("Bench <i>sim</i>"));
    // Surrounding spaces, the scheme and the trailing slash are expected to be gone in the saved
    // address, while the markup in the name is kept verbatim.
    find<QLineEdit>(form, "roasterHost")->setText(QStringLiteral(" http://127.0.0.1/ "));
    QTest::mouseClick(find<QPushButton>(form, "saveRoaster"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.roasters.roasters().isEmpty(); }, 3000));
    const Roaster saved = library.roasters.roasters().first();
    EXPECT_EQ(saved.name, QStringLiteral("Bench <i>sim</i>"));
    EXPECT_EQ(saved.ipAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(saved.defaultPort, 10502);
    EXPECT_FALSE(saved.isActive);
    EXPECT_EQ(saved.registerMap, library.presets.find(QStringLiteral("builtin-simulator-modbus"))->registerMap);
    EXPECT_TRUE(saved.switchCommandMap && saved.controlCommandMap);
    // The form closes itself once the save succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QDialog>(section, "roasterForm") == nullptr; }, 2000));
}

TEST_F(LibraryScreens, AUserPresetIsMadeInTheEditorCheckedOnSaveAndReloadedIntoItsRoaster)
{
    LibraryContext &library = *shell->context().library;
    shell->context().navigator.openSettings(QStringLiteral("connections"));
    auto *section = find<ConnectionsSection>(&shell->window(), "connectionsSection");
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.presets.presets().isEmpty(); }, 3000));
    section->open_form(nullptr);
    auto *form = find<RoasterFormDialog>(section, "roasterForm");
    ASSERT_NE(form, nullptr);
    auto *picker = find<QComboBox>(form, "presetPicker");
    auto *edit = find<QPushButton>(form, "editPreset");
    EXPECT_EQ(edit->text(), QStringLiteral("New preset…"));
    const int modbus = picker->findData(QStringLiteral("builtin-simulator-modbus"));
    picker->setCurrentIndex(modbus);
    Q_EMIT picker->activated(modbus);
    // The label follows the picked preset: "New" with none, "Duplicate" for a built-in one, "Edit"
    // for a user one.
    EXPECT_EQ(edit->text(), QStringLiteral("Duplicate preset…"));  // a built-in preset is never changed

    QTest::mouseClick(edit, Qt::LeftButton);
    auto *editor = form->findChild<PresetEditorDialog *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(find<QLineEdit>(editor, "presetName")->text(), QStringLiteral("Quelvane Simulator (Modbus TCP) (copy)"));
    auto *registers = find<QPlainTextEdit>(editor, "registerMapText");
    const QString good_map = registers->toPlainText();
    // The back end reads the map as a connection would, and says what is wrong with it.
    registers->setPlainText(QStringLiteral("{\"protocol\": \"modbus\", \"unitId\": \"seven\"}"));
    // test::wait blocks until the save's result has come back, so the label and store can be read
    // right after.
    test::wait(editor->save());
    EXPECT_TRUE(find<QLabel>(editor, "errorText")->text().contains(QStringLiteral("Register map:")))
        << find<QLabel>(editor, "errorText")->text().toStdString();
    EXPECT_TRUE(library.presets.userPresets().isEmpty());

    Json tuned = Json::parse(good_map.toStdString());
    // A unitId of 1 makes the saved map differ from the built-in one it was copied from.
    tuned["unitId"] = 1;
    registers->setPlainText(QString::fromStdString(tuned.dump(2)));
    find<QLineEdit>(editor, "presetName")->setText(QStringLiteral("Bench sim"));
    test::wait(editor->save());
    ASSERT_EQ(library.presets.userPresets().size(), 1);
    const RoasterPreset mine = library.presets.userPresets().first();
    EXPECT_EQ(mine.name, QStringLiteral("Bench sim"));
    EXPECT_EQ(mine.registerMap, tuned);
    EXPECT_TRUE(mine.switchCommandMap && mine.controlCommandMap) << "copied from the built-in preset";
    EXPECT_EQ(picker->currentData().toString(), mine.id) << "the form takes the new preset";
    EXPECT_EQ(edit->text(), QStringLiteral("Edit preset…"));

    find<QLineEdit>(form, "roasterName")->setText(QStringLiteral("Bench"));
    QTest::mouseClick(find<QPushButton>(form, "saveRoaster"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.roasters.roasters().isEmpty(); }, 3000));
    const Roaster roaster = library.roasters.roasters().first();
    EXPECT_EQ(roaster.registerMap, tuned);

    // The preset changes after the roaster was made; a reload brings the roaster the fresh map.
    Json retuned = tuned;
    retuned["unitId"] = 7;
    RoasterPreset changed = mine;
    changed.registerMap = retuned;
    // Only the preset changes here; the saved roaster still holds the map with unitId 1.
    ASSERT_TRUE(test::wait(library.presets.updatePreset(changed)).ok());
    // The first form must be gone before the next is opened, or a lookup by name could return the
    // old dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QDialog>(section, "roasterForm") == nullptr; }, 2000));
    section->open_form(&roaster);
    auto *editing = find<RoasterFormDialog>(section, "roasterForm");
    ASSERT_NE(editing, nullptr);
    // Reloading copies the preset's current map into the stored roaster, unitId 7, and leaves its
    // name as it was.
    test::wait(editing->reloadPreset());
    EXPECT_EQ(library.roasters.roasters().first().registerMap, retuned);
    EXPECT_EQ(library.roasters.roasters().first().name, QStringLiteral("Bench"));
}

TEST_F(LibraryScreens, TheBeansScreenListsSearchesAndAddsBeans)
{
    LibraryContext &library = *shell->context().library;
    // Beans are created through the store, not the form, so the list starts with exactly two.
    for (const char *name : {"Yirgacheffe", "Huila"}) {
        Bean bean;
        bean.name = QString::fromLatin1(name);
        bean.origin = QStringLiteral("Somewhere");
        ASSERT_TRUE(test::wait(library.beans.createBean(bean)).ok());
    }
    shell->context().navigator.navigate(Navigator::beans);
    auto *table = find<QTableWidget>(&shell->window(), "beanTable");
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->rowCount() == 2; }, 3000));
    find<QLineEdit>(&shell->window(), "beanSearch")->setText(QStringLiteral("hui"));
    // No wait is needed: the table filters as soon as the text changes, and "hui" matches only
    // "Huila".
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Huila"));

    QTest::mouseClick(find<QPushButton>(&shell->window(), "addBean"), Qt::LeftButton);
    auto *form = find<QDialog>(&shell->window(), "beanForm");
    ASSERT_NE(form, nullptr);
    find<QLineEdit>(form, "bean_name")->setText(QStringLiteral("Huila Pink Bourbon"));
    find<QLineEdit>(form, "bean_origin")->setText(QStringLiteral("Colombia"));
    // Altitude is typed as text and expected back in the stored bean as the number 1700.
    find<QLineEdit>(form, "bean_altitude")->setText(QStringLiteral("1700"));
    QTest::mouseClick(find<QPushButton>(form, "saveBean"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.beans.beans().size() == 3; }, 3000));
    EXPECT_EQ(library.beans.beans().first().altitude, 1700);
    // The search text stays "hui", and "Huila Pink Bourbon" matches it, so the new bean joins
    // Huila for two rows.
    EXPECT_EQ(table->rowCount(), 2);  // the search still applies
}

}  // namespace
}  // namespace quelvane::ui
