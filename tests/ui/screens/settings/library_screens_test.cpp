// The roaster form and the Beans screen driven as a user would, offscreen, over a real database.
#include "backend/backend.h"
#include "screens/settings/connections_section.h"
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
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

class LibraryScreens : public ::testing::Test
{
protected:
    LibraryScreens()
    {
        EXPECT_TRUE(backend.set_up(dir.path() / "data").ok());
        ShellOptions options;
        options.storage_dir = QString::fromStdString((dir.path() / "storage").string());
        options.remote = RemoteConfig{};
        options.vault = std::make_unique<MemorySessionVault>();
        options.backend = &client;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !library.presets.presets().isEmpty(); }, 3000));
    section->open_form(nullptr);
    auto *form = find<QDialog>(section, "roasterForm");
    ASSERT_NE(form, nullptr);

    // No preset chosen: nothing to save yet.
    EXPECT_FALSE(find<QPushButton>(form, "saveRoaster")->isEnabled());
    auto *preset = find<QComboBox>(form, "presetPicker");
    const int modbus = preset->findData(QStringLiteral("builtin-simulator-modbus"));
    ASSERT_GT(modbus, 0);
    preset->setCurrentIndex(modbus);
    Q_EMIT preset->activated(modbus);
    EXPECT_EQ(find<QLineEdit>(form, "roasterHost")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(find<QLineEdit>(form, "roasterPort")->text(), QStringLiteral("10502"));
    QTest::mouseClick(find<QPushButton>(form, "saveRoaster"), Qt::LeftButton);
    EXPECT_EQ(find<QLabel>(form, "errorText")->text(), QStringLiteral("Name, manufacturer, and model are required"));

    find<QLineEdit>(form, "roasterName")->setText(QStringLiteral("Bench <i>sim</i>"));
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QDialog>(section, "roasterForm") == nullptr; }, 2000));
}

TEST_F(LibraryScreens, TheBeansScreenListsSearchesAndAddsBeans)
{
    LibraryContext &library = *shell->context().library;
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
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("Huila"));

    QTest::mouseClick(find<QPushButton>(&shell->window(), "addBean"), Qt::LeftButton);
    auto *form = find<QDialog>(&shell->window(), "beanForm");
    ASSERT_NE(form, nullptr);
    find<QLineEdit>(form, "bean_name")->setText(QStringLiteral("Huila Pink Bourbon"));
    find<QLineEdit>(form, "bean_origin")->setText(QStringLiteral("Colombia"));
    find<QLineEdit>(form, "bean_altitude")->setText(QStringLiteral("1700"));
    QTest::mouseClick(find<QPushButton>(form, "saveBean"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.beans.beans().size() == 3; }, 3000));
    EXPECT_EQ(library.beans.beans().first().altitude, 1700);
    EXPECT_EQ(table->rowCount(), 2);  // the search still applies
}

}  // namespace
}  // namespace quelvane::ui
