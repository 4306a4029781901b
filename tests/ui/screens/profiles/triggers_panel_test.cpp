// The editor's trigger list in the running application: pages whose size is kept, and a new order by
// dragging a row or by Alt+arrow (the menu moves the same way), stored so that it survives a reload.
#include "screens/profiles/page_bar.h"
#include "screens/profiles/profile_editor.h"
#include "screens/profiles/profiles_screen.h"
#include "screens/profiles/trigger_dialog.h"
#include "screens/profiles/triggers_panel.h"
#include "stores/list_preferences_store.h"
#include "stores/profile_store.h"
#include "stores/trigger_repository.h"
#include "support/await.h"
#include "support/backend_shell.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>

#include "support/qt_printers.h"

namespace quelvane::ui {
namespace {

using test::wait;

class TriggersPanelTest : public test::BackendShell
{
protected:
    /// The editor open on a profile with `count` triggers named "T1" … "Tn".
    TriggersPanel &editor_with_triggers(int count)
    {
        start_shell();
        Profile draft;
        draft.name = QStringLiteral("Kenya");
        draft.content = ProfileContent::loaded;
        auto created = wait(shell->context().profiles->createProfile(draft));
        EXPECT_TRUE(created.ok());
        profile_id = created.value().id;
        shell->context().navigator.navigate(Navigator::profiles);
        ProfilesScreen &screen = *shell->window().findChild<ProfilesScreen *>();
        screen.openProfile(profile_id);
        editor = screen.editor();
        EXPECT_TRUE(QTest::qWaitFor([&] { return editor->triggers().profileId() == profile_id; }, 5000));
        for (int i = 1; i <= count; ++i) {
            ProfileTrigger t;
            t.name = "T" + std::to_string(i);
            t.conditions.push_back({"c", "time", "gte", "00:30"});
            t.actions.push_back({"a", "notification", 2, false, 0});
            EXPECT_TRUE(wait(editor->triggers().create(t)).ok());
        }
        return editor->triggersPanel();
    }

    /// The names in the order the editor holds them.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const ProfileTrigger &t : editor->triggers().triggers())
            out.push_back(t.name);
        return out;
    }

    static std::vector<std::string> with_front(std::vector<std::string> front, int upto)
    {
        for (int i = 1; i <= upto; ++i)
            if (std::ranges::find(front, "T" + std::to_string(i)) == front.end())
                front.push_back("T" + std::to_string(i));
        return front;
    }

    /// Presses on table row `from`, moves through `path` (vertical offsets from its centre) and releases.
    static void drag(QTableWidget *table, int from, std::initializer_list<int> path)
    {
        QWidget *viewport = table->viewport();
        const QPoint start(40, table->rowViewportPosition(from) + table->rowHeight(from) / 2);
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        QPoint at = start;
        for (int dy : path) {
            at = start + QPoint(0, dy);
            send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        }
        send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }

    QString profile_id;
    ProfileEditor *editor = nullptr;
};

TEST_F(TriggersPanelTest, PagesKeepTheirSizeAndANewTriggerShowsOnTheLastPage)
{
    TriggersPanel &panel = editor_with_triggers(12);
    EXPECT_EQ(panel.table()->rowCount(), 12) << "25 rows a page by default";

    panel.setPageSize(10);
    EXPECT_EQ(panel.table()->rowCount(), 10);
    panel.findChild<QPushButton *>(QStringLiteral("triggerNextPage"))->click();
    EXPECT_EQ(panel.page(), 2);
    ASSERT_EQ(panel.table()->rowCount(), 2);
    EXPECT_EQ(panel.table()->item(0, 0)->text(), QStringLiteral("T11"));
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("triggerRange"))->text(), QStringLiteral("Showing 11 to 12 of 12 triggers"));
    EXPECT_FALSE(panel.findChild<QPushButton *>(QStringLiteral("triggerNextPage"))->isEnabled());
    EXPECT_EQ(ListPreferencesStore(shell->context().storage).preferences().triggerList.pageSize, 10) << "kept for next time";

    // Added through the dialog from the first page: the list shows the page the new trigger is on.
    panel.setPage(1);
    panel.addTrigger();
    TriggerDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = panel.findChild<TriggerDialog *>()) != nullptr; }, 2000));
    dialog->findChild<QPushButton *>(QStringLiteral("saveTrigger"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->triggers().triggers().size() == 13; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.page() == 2; }, 2000));
    EXPECT_EQ(panel.table()->item(2, 0)->text(), QStringLiteral("Trigger #13"));
}

TEST_F(TriggersPanelTest, RowsMoveByDragOrKeyboardAcrossPagesAndTheOrderSurvivesAReload)
{
    TriggersPanel &panel = editor_with_triggers(12);
    panel.setPageSize(10);
    QTableWidget *table = panel.table();

    // Less than 5 px is a click: it opens the trigger and moves nothing.
    drag(table, 0, {2, 4});
    TriggerDialog *dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = panel.findChild<TriggerDialog *>()) != nullptr; }, 2000));
    dialog->reject();
    EXPECT_EQ(names(), with_front({}, 12));

    // Dragged from the first row onto the third; the release over it opens nothing.
    const int third = table->rowViewportPosition(2) + table->rowHeight(2) / 2 - table->rowViewportPosition(0) - table->rowHeight(0) / 2;
    drag(table, 0, {3, 6, third});
    ASSERT_TRUE(QTest::qWaitFor([&] { return names() == with_front({"T2", "T3", "T1"}, 12); }, 5000));
    QTest::qWait(50);
    for (const TriggerDialog *open : panel.findChildren<TriggerDialog *>())
        EXPECT_FALSE(open->isVisible()) << "a drag is not a click";

    // Alt+Down moves the selected row and keeps it selected, so it can move on; across a page too.
    table->setCurrentCell(2, 0);
    QTest::keyClick(table, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names() == with_front({"T2", "T3", "T4", "T1"}, 12) && table->currentRow() == 3; }, 5000))
        << table->currentRow();
    panel.moveTrigger(3, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names()[10] == "T1" && panel.page() == 2; }, 5000)) << "the moved trigger stays in sight";
    EXPECT_EQ(table->currentRow(), 0);
    QTest::keyClick(table, Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return names()[9] == "T1" && panel.page() == 1; }, 5000));
    EXPECT_EQ(table->currentRow(), 9);

    TriggerRepository reloaded(client.get(), *shell->context().profiles);
    ASSERT_TRUE(wait(reloaded.load(profile_id)).ok());
    std::vector<std::string> stored;
    for (const ProfileTrigger &t : reloaded.triggers())
        stored.push_back(t.name);
    EXPECT_EQ(stored, names());
    EXPECT_EQ(select("SELECT GROUP_CONCAT(display_order) AS o FROM (SELECT display_order FROM profile_triggers ORDER BY display_order)")[0]["o"],
              "0,1,2,3,4,5,6,7,8,9,10,11");
}

}  // namespace
}  // namespace quelvane::ui
