// The batch view driven as a roaster would, offscreen, over a real database file.
#include "support/history_fixture.h"

#include "screens/history/batch_chart.h"
#include "screens/history/batch_detail.h"
#include "screens/history/batch_list_model.h"
#include "screens/history/batch_list_screen.h"
#include "screens/history/compare_view.h"
#include "screens/history/history_view.h"
#include "screens/history/production_summary.h"
#include "screens/history/recording_row.h"
#include "screens/roasting/save_dialog.h"
#include "screens/roasting/session_controller.h"
#include "services/translator.h"
#include "shell/main_window.h"
#include "stores/background_curve_store.h"
#include "stores/batch_store.h"
#include "stores/bean_store.h"
#include "stores/general_settings_store.h"
#include "stores/list_preferences_store.h"
#include "stores/roasting_store.h"
#include "support/await.h"
#include "widgets/bean_chooser.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"
#include "widgets/qcustomplot_include.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using test::BatchRow;
using test::wait;

// Drives the batch list and detail offscreen over the fixture's database file.
class HistoryScreens : public test::HistoryFixture
{
protected:
    /// Opens the batch view and waits for its list.
    HistoryView &open(int expected)
    {
        shell->window().show();
        shell->context().navigator.navigate(Navigator::batch);
        auto *view = shell->window().findChild<HistoryView *>();
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->context().batches->sessions().size() == expected; }, 5000));
        return *view;
    }
    BatchStore &store() { return *shell->context().batches; }

    // Ids run b0 to b(count-1). created_at is day i+1, zero-padded below 10: i = 8 gives "09", i =
    // 9 gives "10". roasting_time is 100 + i, so among 26 batches b25 has the longest time, 125.
    void add_batches(int count)
    {
        for (int i = 0; i < count; ++i)
            add_batch({.id = "b" + std::to_string(i), .name = "Batch " + std::to_string(i),
                       .created_at = "2025-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T09:00:00Z",
                       .points = 120, .roasting_time = 100.0 + i});
    }

    // Reads the footer label, for example "1 - 25 of 26".
    QString range(HistoryView &view) { return view.list().findChild<QLabel *>(QStringLiteral("range"))->text(); }
};

TEST_F(HistoryScreens, PagingSearchAndSortBehaveAsTheFooterSays)
{
    // With 26 batches, page 1 holds 25 rows and page 2 holds the one left.
    add_batches(26);
    HistoryView &view = open(26);
    BatchListModel &model = view.list().model();
    EXPECT_EQ(model.rowCount(), 25);
    EXPECT_EQ(range(view), QStringLiteral("1 - 25 of 26"));
    model.setPage(2);
    EXPECT_EQ(range(view), QStringLiteral("26 - 26 of 26"));
    model.setPage(7);  // beyond the last page: the last page
    EXPECT_EQ(model.page(), 2);

    // "batch 17" matches the name "Batch 17", so the search ignores case. A new search goes back
    // to page 1.
    view.list().findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("batch 17"));
    view.list().applySearch();
    EXPECT_EQ(range(view), QStringLiteral("1 - 1 of 1"));
    EXPECT_EQ(model.page(), 1);
    view.list().findChild<QPushButton *>(QStringLiteral("clear"))->click();
    // Clearing the search restores all 26 matches.
    EXPECT_EQ(model.matchCount(), 26);

    // Newest first; "Duration" once: longest first, again: shortest first.
    EXPECT_EQ(model.sessionAt(0).id, QStringLiteral("b25"));
    model.sortBy(QStringLiteral("duration"));
    EXPECT_EQ(model.sessionAt(0).roastingTime, 125);
    model.sortBy(QStringLiteral("duration"));
    EXPECT_EQ(model.sessionAt(0).roastingTime, 100);
}

// A roast saved (or recovered at start) before the history was first opened reaches the store on its
// own; opening the history must still read the batches stored before it.
TEST_F(HistoryScreens, ABatchSavedBeforeTheHistoryIsOpenedDoesNotHideTheOlderOnes)
{
    add_batches(3);
    // Puts only b2 in the store, as a save would. Opening the history must still load the full
    // list rather than keep this single entry.
    wait(store().loadSession(QStringLiteral("b2")));  // what a save or a recovery does
    ASSERT_EQ(store().sessions().size(), 1);
    open(3);
    EXPECT_EQ(store().sessions().size(), 3);
}

TEST_F(HistoryScreens, ANewSearchClearsTheSelectionSoDeleteCannotReachHiddenBatches)
{
    add_batches(3);
    HistoryView &view = open(3);
    BatchListModel &model = view.list().model();
    // Selects all three rows; the delete button shows the count.
    model.setPageSelected(true);
    auto *remove = view.list().findChild<QPushButton *>(QStringLiteral("delete"));
    EXPECT_EQ(remove->text(), QStringLiteral("Delete (3)"));
    EXPECT_TRUE(model.pageSelected());

    view.list().findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("Batch 1"));
    // The new search must empty the selection and hide the delete button.
    view.list().applySearch();
    EXPECT_TRUE(model.selection().isEmpty());
    EXPECT_TRUE(remove->isHidden());
    bool asked = false;
    // The lambda returns true by assignment, so a call would both record itself and confirm.
    view.list().setConfirmDelete([&](int) { return asked = true; });
    // With nothing selected, deleteSelected neither asks nor deletes. All three rows keep
    // deleted_at NULL.
    wait(view.list().deleteSelected());
    EXPECT_FALSE(asked);
    EXPECT_EQ(select("SELECT id FROM roast_sessions WHERE deleted_at IS NULL").size(), 3u);
}

TEST_F(HistoryScreens, AFailedDeleteIsReportedAndItsBatchStaysSelected)
{
    add_batches(3);
    // The trigger aborts any UPDATE of b1, so b1's delete fails while b0 and b2 go.
    exec("CREATE TRIGGER keep_b1 BEFORE UPDATE ON roast_sessions WHEN OLD.id = 'b1' "
         "BEGIN SELECT RAISE(ABORT, 'locked'); END");
    HistoryView &view = open(3);
    BatchListModel &model = view.list().model();
    model.setPageSelected(true);
    int asked_for = 0;
    view.list().setConfirmDelete([&](int count) {
        asked_for = count;
        return true;
    });
    wait(view.list().deleteSelected());
    // The confirmation gives the full count of 3. Afterwards the store keeps only b1, and the
    // selection is narrowed to that failed batch.
    EXPECT_EQ(asked_for, 3);
    EXPECT_EQ(view.list().statusText(), QStringLiteral("1 of 3 batches could not be deleted"));
    ASSERT_EQ(store().sessions().size(), 1);
    EXPECT_EQ(model.selection(), QSet<QString>{QStringLiteral("b1")});
}

// A list that cannot be read is not an empty history.
TEST_F(HistoryScreens, AListThatCannotBeReadSaysWhyInsteadOfNoBatchesYet)
{
    add_batches(2);
    exec("ALTER TABLE beans RENAME TO beans_elsewhere");  // the list's query now fails in SQLite itself
    // open(0): the list query fails, so no session ever loads.
    HistoryView &view = open(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().error().has_value() && !store().isLoading(); }, 5000));
    auto *placeholder = view.list().findChild<QLabel *>(QStringLiteral("placeholder"));
    // A failed read must not show the "no batches" placeholder. Its error is plain text, so the
    // database's message is never read as markup.
    EXPECT_TRUE(placeholder->isHidden()) << placeholder->text().toStdString();
    auto *error = view.list().findChild<QLabel *>(QStringLiteral("loadError"));
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("The batches could not be read: "))) << error->text().toStdString();
    EXPECT_TRUE(error->text().contains(QStringLiteral("beans"))) << "the database's own message";

    // Once the table name is restored, a reload lists both batches and hides the error.
    exec("ALTER TABLE beans_elsewhere RENAME TO beans");
    wait(store().loadSessions());
    EXPECT_EQ(store().sessions().size(), 2);
    EXPECT_TRUE(error->isHidden());
}

// A batch whose own row cannot be read shows why, and refuses a save: its product link (which the
// list does not read) is unknown, and saving would clear it.
TEST_F(HistoryScreens, ABatchThatCannotBeReadSaysWhyAndKeepsItsProductOnSave)
{
    add_batch({.id = "b1", .name = "Guji"});
    // The product link is set only in the row, which the list does not read.
    exec("UPDATE roast_sessions SET product_id = 'p-1', product_name = 'House' WHERE id = 'b1'");
    HistoryView &view = open(1);
    // Dropping the column after the list has loaded makes only the detail read fail.
    exec("ALTER TABLE roast_sessions DROP COLUMN data_points_json");
    store().selectSession(store().sessions().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().detailError().has_value() && !store().isDetailLoading(); }, 5000));
    auto *error = view.detail().findChild<QLabel *>(QStringLiteral("detailError"));
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isHidden());
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(error->text().startsWith(QStringLiteral("This batch could not be read in full: "))) << error->text().toStdString();
    EXPECT_TRUE(error->text().contains(QStringLiteral("data_points_json"))) << error->text().toStdString();

    auto *notes = view.detail().findChild<QPlainTextEdit *>(QStringLiteral("notes"));
    notes->setPlainText(QStringLiteral("sweet"));
    // The save is refused. product_id keeps "p-1", notes stays empty in the database, the typed
    // text stays in the editor, and the error explains why.
    EXPECT_FALSE(wait(view.detail().save()));
    const Json row = select("SELECT notes, product_id, product_name FROM roast_sessions")[0];
    EXPECT_EQ(row["product_id"], "p-1");
    EXPECT_EQ(row["notes"], "");
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("sweet"));
    EXPECT_EQ(error->text(), QStringLiteral("This batch is not fully read yet, so it cannot be saved. Your changes are kept."));
}

// A save that stores nothing says why, never "Saved", and keeps what was typed for another try.
TEST_F(HistoryScreens, ASaveThatStoresNothingSaysWhyAndKeepsTheTypedText)
{
    // One way a save can store nothing: the batch id, the SQL run between opening and saving, and
    // the start of the error it must show.
    struct Case
    {
        const char *id;
        const char *meanwhile;  // done to the batch while it is open
        const char *says;
    };
    // A trigger abort gives "Changes not saved: " followed by the database message. A soft delete
    // and a hard delete both give the "deleted in the meantime" message.
    const Case cases[] = {
        {"b0", "CREATE TRIGGER keep_b0 BEFORE UPDATE ON roast_sessions WHEN OLD.id = 'b0' "
               "BEGIN SELECT RAISE(ABORT, 'b0 is locked'); END",
         "Changes not saved: "},
        {"b1", "UPDATE roast_sessions SET deleted_at = '2026-01-01T00:00:00.000Z' WHERE id = 'b1'",
         "This batch was deleted in the meantime; your changes were not saved."},
        {"b2", "DELETE FROM roast_sessions WHERE id = 'b2'",
         "This batch was deleted in the meantime; your changes were not saved."},
    };
    add_batches(3);
    HistoryView &view = open(3);
    BatchDetail &detail = view.detail();
    auto *notes = detail.findChild<QPlainTextEdit *>(QStringLiteral("notes"));
    auto *save = detail.findChild<QPushButton *>(QStringLiteral("saveChanges"));
    auto *saved = detail.findChild<QLabel *>(QStringLiteral("savedNote"));
    auto *error = detail.findChild<QLabel *>(QStringLiteral("detailError"));
    ASSERT_TRUE(notes && save && saved && error);
    // For each case: select the batch, wait for its data, type, then change the row under it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        store().selectSession(store().find(QString::fromLatin1(c.id)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty() && !store().isDetailLoading(); }, 5000));
        notes->setPlainText(QStringLiteral("sweet"));
        exec(c.meanwhile);

        // Each failed save hides "Saved", shows the error, keeps the text and the save button, and
        // writes "sweet" to no row.
        EXPECT_FALSE(wait(detail.save()));
        EXPECT_TRUE(saved->isHidden());
        EXPECT_FALSE(error->isHidden());
        EXPECT_TRUE(error->text().startsWith(QLatin1String(c.says))) << error->text().toStdString();
        EXPECT_EQ(notes->toPlainText(), QStringLiteral("sweet"));
        EXPECT_FALSE(save->isHidden());
        EXPECT_TRUE(select("SELECT id FROM roast_sessions WHERE notes = 'sweet'").empty());
    }
    // Once the database takes it again, the same typed text is saved.
    store().selectSession(store().find(QStringLiteral("b0")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty() && !store().isDetailLoading(); }, 5000));
    notes->setPlainText(QStringLiteral("sweet"));
    EXPECT_FALSE(wait(detail.save()));
    EXPECT_TRUE(error->text().contains(QStringLiteral("b0 is locked"))) << error->text().toStdString();
    exec("DROP TRIGGER keep_b0");
    EXPECT_TRUE(wait(detail.save()));
    EXPECT_TRUE(error->isHidden());
    EXPECT_EQ(select("SELECT notes FROM roast_sessions WHERE id = 'b0'")[0]["notes"], "sweet");
}

TEST_F(HistoryScreens, StoredColumnsDropUnknownKeysAndTheChoiceIsWrittenBack)
{
    // Stores one known key and one unknown key, then builds a new shell so the choice is read back
    // from storage.
    shell->context().listPreferences->setBatchColumns(QStringList{QStringLiteral("name"), QStringLiteral("colour")});
    shell = make_shell();  // a new window reads the stored choice
    add_batches(1);
    HistoryView &view = open(1);
    // "colour" is dropped, leaving "name" as the only visible column. The model still reports two
    // columns, and the cleaned list is written back to the stored preferences.
    EXPECT_EQ(view.list().model().visibleColumns(), QStringList{QStringLiteral("name")});
    EXPECT_EQ(view.list().model().columnCount(), 2);
    EXPECT_EQ(shell->context().listPreferences->preferences().batchList.visibleColumns, QStringList{QStringLiteral("name")});
}

TEST_F(HistoryScreens, TheDetailDrawsInTheDisplayUnitWithRorOnlyAfterTheTurningPoint)
{
    shell->context().settings.set(Json{{"temperatureUnit", "fahrenheit"}});
    add_batch({.id = "tp", .name = "With TP"});
    add_batch({.id = "notp", .name = "Without TP", .created_at = "2025-02-01T09:00:00Z", .with_tp = false});
    HistoryView &view = open(2);
    store().selectSession(store().find(QStringLiteral("tp")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty() && !store().isDetailLoading(); }, 5000));
    RoastChart &chart = view.detail().chart()->chart();
    EXPECT_EQ(chart.plot().yAxis->label(), QStringLiteral("°F"));
    // 392°F is 200°C shown in the display unit.
    EXPECT_EQ(view.detail().findChild<QLabel *>(QStringLiteral("chargeTemp"))->text(), QStringLiteral("392°F"));

    // x is seconds from charge (2 s); the turning point is at 60 s.
    const auto ror = chart.graph(ChartSeries::ror)->data();
    int before = 0;
    int after = 0;
    // The chart's x axis counts from charge at 2 s, so the turning point at 60 s lies at x = 58.
    // Before it every RoR value must be NaN. Past x = 120, more than 300 values must be finite.
    for (auto it = ror->constBegin(); it != ror->constEnd(); ++it) {
        if (it->key < 58)
            before += std::isnan(it->value) ? 0 : 1;
        else if (it->key > 120 && std::isfinite(it->value))
            ++after;
    }
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 300);
    EXPECT_NEAR(ror->at(400)->value, 12, 0.5);  // 0.2 °C/s

    store().selectSession(store().find(QStringLiteral("notp")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty() && !store().isDetailLoading(); }, 5000));
    const auto none = view.detail().chart()->chart().graph(ChartSeries::ror)->data();
    // Without a turning point all 600 RoR values stay NaN.
    ASSERT_EQ(none->size(), 600);
    for (auto it = none->constBegin(); it != none->constEnd(); ++it)
        ASSERT_TRUE(std::isnan(it->value));
}

TEST_F(HistoryScreens, UserTextShowsAsPlainTextAndSavingKeepsTheNames)
{
    // Markup in the name and a profile id that points at no stored profile.
    add_batch({.id = "b1", .name = "<b>Guji</b> <img src=x>"});
    exec("UPDATE roast_sessions SET profile_id = 'gone', profile_name = 'Light City' WHERE id = 'b1'");
    HistoryView &view = open(1);
    store().selectSession(store().sessions().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty(); }, 5000));
    auto *title = view.detail().findChild<QLabel *>(QStringLiteral("detailTitle"));
    // Plain text, so the title shows the tags literally instead of rendering them.
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(title->text(), QStringLiteral("<b>Guji</b> <img src=x>"));

    auto *save = view.detail().findChild<QPushButton *>(QStringLiteral("saveChanges"));
    // The save button is shown only after an edit.
    EXPECT_TRUE(save->isHidden());
    view.detail().findChild<QPlainTextEdit *>(QStringLiteral("notes"))->setPlainText(QStringLiteral("sweet"));
    EXPECT_FALSE(save->isHidden());
    EXPECT_TRUE(wait(view.detail().save()));
    // Saving the notes must leave the name and the stored profile id and name untouched.
    const Json row = select("SELECT notes, name, profile_id, profile_name FROM roast_sessions")[0];
    EXPECT_EQ(row["notes"], "sweet");
    EXPECT_EQ(row["name"], "<b>Guji</b> <img src=x>");
    EXPECT_EQ(row["profile_id"], "gone");
    EXPECT_EQ(row["profile_name"], "Light City");
    EXPECT_TRUE(save->isHidden());
}

TEST_F(HistoryScreens, TheDetailNamesTheBatchsBeanAndKeepsABeanNoLongerStocked)
{
    Bean bean;
    bean.name = QStringLiteral("Huila");
    bean.origin = QStringLiteral("Colombia");
    const auto huila = wait(shell->context().library->beans.createBean(bean));
    ASSERT_TRUE(huila.ok());
    add_batch({.id = "b1", .name = "Morning"});
    // Roasted with a lot that has since been used up and deleted.
    exec("UPDATE roast_sessions SET bean_id = 'gone', bean_name = 'Kochere' WHERE id = 'b1'");
    HistoryView &view = open(1);
    store().selectSession(store().sessions().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().detailRowRead(); }, 5000));
    auto *chooser = view.detail().findChild<BeanChooser *>();
    ASSERT_NE(chooser, nullptr);
    // The chooser still shows the stored id and name, and showing them does not count as an edit.
    EXPECT_EQ(chooser->beanId(), QStringLiteral("gone"));
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Kochere"));
    auto *save = view.detail().findChild<QPushButton *>(QStringLiteral("saveChanges"));
    EXPECT_TRUE(save->isHidden()) << "showing the batch changed nothing";

    // Choosing a stocked bean is an edit. The save writes its id and name, and the store's list
    // entry takes the new name.
    chooser->setCurrentIndex(chooser->findData(huila.value().id));
    EXPECT_FALSE(save->isHidden());
    EXPECT_TRUE(wait(view.detail().save()));
    const Json row = select("SELECT bean_id, bean_name FROM roast_sessions")[0];
    EXPECT_EQ(row["bean_id"], huila.value().id.toStdString());
    EXPECT_EQ(row["bean_name"], "Huila");
    // The list's "Bean Type" column reads the name.
    EXPECT_EQ(store().sessions().front().beanName, QStringLiteral("Huila"));
}

TEST_F(HistoryScreens, ARoastBeingRecordedTopsTheListUntilItIsStored)
{
    // With no roast recording, the row is hidden.
    HistoryView &view = open(0);
    auto *row = view.list().findChild<RecordingRow *>();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isVisible());

    RoastingStore &roasting = *shell->context().roasting;
    roasting.startRoasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return roasting.state().is_roasting(); }, 5000));
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("recordingTitle"))->text(), QStringLiteral("Recording…"));
    // Thirty samples at one-second steps, with bt rising from 150 to 179.
    for (int t = 0; t < 30; ++t) {
        RoastDataEvent sample;
        sample.session_id = "live";
        sample.timestamp = 100 + t;
        sample.bt = 150 + t;
        sample.et = 220;
        roasting.receive(sample);
    }
    roasting.stopRoasting();
    SaveDialog *dialog = shell->session()->saveDialog();
    ASSERT_NE(dialog, nullptr);
    // Stopping opens the save dialog, but the row stays until the roast is stored.
    EXPECT_TRUE(row->isVisible()) << "not stored yet";
    dialog->findChild<QPushButton *>(QStringLiteral("saveButton"))->click();
    // Stored: the row gives way to the batch itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().sessions().size() == 1; }, 5000));
    // After the save the store holds the batch, and the row hides.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !row->isVisible(); }, 5000));

    // Clicking the row while a roast records goes back to the roasting screen.
    roasting.startStandby();
    roasting.startRoasting();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row->isVisible(); }, 5000));
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(shell->context().navigator.current(), Navigator::roasting);
}

TEST_F(HistoryScreens, TypedEditsSurviveTheScreensBeingDrawnAgainInAnotherLanguage)
{
    add_batch({.id = "b1", .name = "Morning"});
    HistoryView &view = open(1);
    store().selectSession(store().sessions().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return store().detailRowRead(); }, 5000));
    view.detail().findChild<QPlainTextEdit *>(QStringLiteral("notes"))->setPlainText(QStringLiteral("sweet, typed before the switch"));
    view.detail().findChild<QLineEdit *>(QStringLiteral("name"))->setText(QStringLiteral("Morning lot 2"));

    QPointer<HistoryView> old(&view);
    // Switching language rebuilds the screens. The QPointer becomes null once the old view is
    // destroyed.
    shell->context().translator.set_language(QStringLiteral("ja"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !old; }, 5000));
    auto *again = shell->window().findChild<HistoryView *>();
    ASSERT_NE(again, nullptr);
    // The new view refills the fields asynchronously, so wait for the name rather than read it at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return again->detail().findChild<QLineEdit *>(QStringLiteral("name"))->text() == QStringLiteral("Morning lot 2");
    }, 5000));
    EXPECT_EQ(again->detail().findChild<QPlainTextEdit *>(QStringLiteral("notes"))->toPlainText(),
              QStringLiteral("sweet, typed before the switch"));
    // The edits are still unsaved: the button shows, and the database keeps "Morning".
    EXPECT_FALSE(again->detail().findChild<QPushButton *>(QStringLiteral("saveChanges"))->isHidden()) << "still to be saved";
    EXPECT_EQ(select("SELECT name FROM roast_sessions")[0]["name"], "Morning");
}

TEST_F(HistoryScreens, TypedEditsSurviveASettingsChangeWhichOnlyRewritesTheirUnits)
{
    add_batch({.id = "b1", .name = "Guji"});
    HistoryView &view = open(1);
    store().selectSession(store().sessions().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty(); }, 5000));
    BatchDetail &detail = view.detail();
    auto *notes = detail.findChild<QPlainTextEdit *>(QStringLiteral("notes"));
    auto *start = detail.findChild<QLineEdit *>(QStringLiteral("startWeight"));
    auto *end = detail.findChild<QLineEdit *>(QStringLiteral("endWeight"));
    auto *save = detail.findChild<QPushButton *>(QStringLiteral("saveChanges"));
    ASSERT_TRUE(notes && start && end && save);
    notes->setPlainText(QStringLiteral("sweet"));
    // 1.2 is in kilograms, since it is stored as 1200 g below.
    start->setText(QStringLiteral("1.2"));

    // A change that touches no unit, made while the batch view is off screen.
    shell->window().hide();
    shell->context().settings.set(Json{{"themeMode", "light"}});
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("sweet"));
    EXPECT_EQ(start->text(), QStringLiteral("1.2"));
    EXPECT_FALSE(save->isHidden());
    shell->window().show();

    shell->context().settings.set(Json{{"weightUnit", "lb"}});
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("sweet"));
    // In pounds, the typed 1.2 kg becomes 1200 / grams_per_pound, and the stored 860 g drop
    // becomes 860 / grams_per_pound. The save converts both back to 1200 and 860 g.
    EXPECT_NEAR(parse_number(start->text()).value_or(0), 1200 / grams_per_pound, 1e-9);
    EXPECT_NEAR(parse_number(end->text()).value_or(0), 860 / grams_per_pound, 1e-9);
    EXPECT_FALSE(save->isHidden());

    EXPECT_TRUE(wait(detail.save()));
    const Json row = select("SELECT notes, charge_weight, drop_weight FROM roast_sessions")[0];
    EXPECT_EQ(row["notes"], "sweet");
    EXPECT_NEAR(row["charge_weight"].get<double>(), 1200, 1e-6);
    EXPECT_NEAR(row["drop_weight"].get<double>(), 860, 1e-6);
}

TEST_F(HistoryScreens, BackgroundLoadsTheBatchAndASecondPressRemovesIt)
{
    // With an empty name, the background curve is named from the first eight characters of the id:
    // "Batch 01234567".
    add_batch({.id = "0123456789ab", .name = ""});
    HistoryView &view = open(1);
    store().selectSession(store().sessions().front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store().sessionDataPoints().empty() && !store().isDetailLoading(); }, 5000));
    auto *button = view.detail().findChild<QPushButton *>(QStringLiteral("background"));
    ASSERT_TRUE(button->isEnabled());
    BackgroundCurveStore &background = *shell->context().background;
    // The first click loads all 600 points and checks the button. The second click removes the
    // curve and unchecks it.
    button->click();
    ASSERT_TRUE(background.curve().has_value());
    EXPECT_EQ(background.curve()->id, "0123456789ab");
    EXPECT_EQ(background.curve()->name, "Batch 01234567");
    EXPECT_EQ(background.curve()->timeSeries.size(), 600u);
    EXPECT_TRUE(button->isChecked());
    button->click();
    EXPECT_FALSE(background.curve().has_value());
    EXPECT_FALSE(button->isChecked());
}

TEST_F(HistoryScreens, ExportWritesAnArtisanLogAndACsvPerBatchUnderUniqueNames)
{
    // The slashes are stripped from the file name, "Guji/../x" becomes "Guji..x", and the files
    // stay inside the folder.
    add_batch({.id = "b1", .name = "Guji/../x"});
    add_batch({.id = "b2", .name = "Kenya", .created_at = "2025-02-01T09:00:00Z"});
    HistoryView &view = open(2);
    quelvane::test::TempDir out;
    const QDir folder(QString::fromStdString(out.path().string()));
    // The plain Kenya .alog name is already taken. Both Kenya files become _2, even though the
    // plain .csv name was free, so the suffix is picked once per batch.
    QFile taken(folder.filePath(QStringLiteral("Kenya 2025-03-01 0930.alog")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    view.list().model().setPageSelected(true);
    view.list().setChooseFolder([&] { return folder.path(); });
    wait(view.list().exportSelected());

    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{QStringLiteral("Guji..x 2025-03-01 0930.alog"), QStringLiteral("Guji..x 2025-03-01 0930.csv"),
                                  QStringLiteral("Kenya 2025-03-01 0930.alog"), QStringLiteral("Kenya 2025-03-01 0930_2.alog"),
                                  QStringLiteral("Kenya 2025-03-01 0930_2.csv")}));
    const QString status = view.list().statusText();
    // Four files are counted; the empty pre-existing file is not one of them.
    EXPECT_TRUE(status.contains(QStringLiteral("4 files written"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("Kenya 2025-03-01 0930_2.alog"))) << status.toStdString();

    QFile csv(folder.filePath(QStringLiteral("Kenya 2025-03-01 0930_2.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // 601 lines for 600 points.
    EXPECT_EQ(csv.readAll().count('\n'), 601);
    // The Artisan log is expected to carry a 'timex' key and the batch id as its 'roastUUID'.
    QFile log(folder.filePath(QStringLiteral("Guji..x 2025-03-01 0930.alog")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("'timex'"));
    EXPECT_TRUE(text.contains("'roastUUID': 'b1'"));
}

TEST_F(HistoryScreens, ExportingMoreThanThreeBatchesWithItsProgressDialogFinishes)
{
    add_batches(4);
    HistoryView &view = open(4);
    quelvane::test::TempDir out;
    const QDir folder(QString::fromStdString(out.path().string()));
    view.list().model().setPageSelected(true);
    view.list().setChooseFolder([&] { return folder.path(); });
    // More than three batches goes through the progress dialog; wait() must still return. Two
    // files for each of the four batches make 8.
    wait(view.list().exportSelected());
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 8);
    EXPECT_TRUE(view.list().statusText().startsWith(QStringLiteral("8 files written"))) << view.list().statusText().toStdString();
}

TEST_F(HistoryScreens, CompareOverlaysUpToThreeBatchesAlignedAtCharge)
{
    for (int i = 0; i < 4; ++i)
        add_batch({.id = "b" + std::to_string(i), .name = "Lot " + std::to_string(i), .points = 300 + 100 * i});
    HistoryView &view = open(4);
    // Given four sessions, the compare view keeps three.
    wait(view.compare().compare(store().sessions()));
    EXPECT_EQ(view.compare().batchCount(), 3);
    QCustomPlot &plot = view.compare().chart().plot();
    int added = 0;
    // Only graphs tagged with the "compare" property belong to the overlaid batches. Each must
    // start at x = -2, because charge at 2 s is x = 0.
    for (int i = 0; i < plot.graphCount(); ++i) {
        if (!plot.graph(i)->property("compare").toBool())
            continue;
        ++added;
        EXPECT_EQ(plot.graph(i)->data()->constBegin()->key, -2);  // charge at 2 s is 0 on the chart
    }
    // Three batches with three graphs each.
    EXPECT_EQ(added, 9);
    EXPECT_GT(plot.itemCount(), 6);
}

// The summary covers every page of what the search matches, and follows the search, the stored
// batches and the display units.
TEST_F(HistoryScreens, TheProductionSummaryFollowsTheSearchTheBatchesAndTheUnits)
{
    add_batch({.id = "s1", .name = "Sidamo early", .start_time = "2025-03-01T09:00:00Z", .roasting_time = 600,
               .charge_weight = 5000, .drop_weight = 4300.0});
    add_batch({.id = "s2", .name = "Sidamo late", .start_time = "2025-03-01T10:00:00Z", .roasting_time = 660,
               .charge_weight = 4000, .drop_weight = 3400.0});
    add_batch({.id = "k1", .name = "Kenya AA", .start_time = "2025-03-01T11:00:00Z", .charge_weight = 3000,
               .drop_weight = 2500.0});
    exec("UPDATE roast_sessions SET weight_loss = 14, development_ratio = 20 WHERE id = 's1'");
    exec("UPDATE roast_sessions SET development_ratio = 24 WHERE id = 's2'");
    HistoryView &view = open(3);
    BatchListScreen &list = view.list();
    ProductionSummaryPanel &panel = list.summary();
    const auto shown = [&](const char *name) { return panel.findChild<QLabel *>(QString::fromLatin1(name)); };
    EXPECT_EQ(shown("summaryCount")->text(), QStringLiteral("3"));

    // With a page size of 1 only one row shows, but the summary must count both Sidamo matches.
    list.model().setPageSize(1);
    list.findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("sidamo"));
    list.applySearch();
    EXPECT_EQ(list.model().rowCount(), 1);
    EXPECT_EQ(shown("summaryCount")->text(), QStringLiteral("2"));
    // Green is 5000 + 4000 = 9000 g, shown as 9.0 kg; roasted is 4300 + 3400 = 7700 g, shown as
    // 7.7 kg. Only s1 has a stored weight loss (14), hence "1 of 2 batches". The development ratio
    // is (20 + 24) / 2 = 22 from both batches, so its coverage line is hidden.
    EXPECT_EQ(shown("summaryGreen")->text(), QStringLiteral("9.0 kg"));
    EXPECT_EQ(shown("summaryRoasted")->text(), QStringLiteral("7.7 kg"));
    EXPECT_EQ(shown("summaryWeightLoss")->text(), QStringLiteral("14.0%"));
    EXPECT_FALSE(shown("summaryWeightLossCovered")->isHidden());
    EXPECT_EQ(shown("summaryWeightLossCovered")->text(), QStringLiteral("1 of 2 batches"));
    EXPECT_EQ(shown("summaryDevelopmentRatio")->text(), QStringLiteral("22.0%"));
    EXPECT_TRUE(shown("summaryDevelopmentRatioCovered")->isHidden());
    // Roast order, minutes on one axis and the drop temperature on the other.
    const auto times = panel.chart().graph(0)->data();
    ASSERT_EQ(times->size(), 2);
    EXPECT_DOUBLE_EQ(times->at(0)->value, 10);
    EXPECT_DOUBLE_EQ(times->at(1)->value, 11);
    EXPECT_DOUBLE_EQ(panel.chart().graph(1)->data()->at(0)->value, 212.5);

    // Changing the units converts 9000 g to 19.8 lb and 7700 g to 17.0 lb. 212.5°C becomes 212.5 ×
    // 1.8 + 32 = 414.5°F.
    shell->context().settings.set(Json{{"weightUnit", "lb"}, {"temperatureUnit", "fahrenheit"}});
    EXPECT_EQ(shown("summaryGreen")->text(), QStringLiteral("19.8 lb"));
    EXPECT_EQ(shown("summaryRoasted")->text(), QStringLiteral("17.0 lb"));
    EXPECT_DOUBLE_EQ(panel.chart().graph(1)->data()->at(0)->value, 414.5);
    EXPECT_TRUE(shown("summaryTemperatureLegend")->text().contains(QStringLiteral("°F")));

    // s3 has no drop weight. Green rises to 11000 g, shown as 24.3 lb, while roasted covers only 2
    // of 3 batches.
    add_batch({.id = "s3", .name = "Sidamo third", .charge_weight = 2000, .drop_weight = Json()});
    wait(store().loadSessions());
    EXPECT_EQ(shown("summaryCount")->text(), QStringLiteral("3"));
    EXPECT_EQ(shown("summaryGreen")->text(), QStringLiteral("24.3 lb"));
    EXPECT_EQ(shown("summaryRoastedCovered")->text(), QStringLiteral("2 of 3 batches"));

    // With no matches the count is 0, the figures show "-", the empty note appears and the chart
    // is hidden.
    list.findChild<QLineEdit *>(QStringLiteral("search"))->setText(QStringLiteral("no such bean"));
    list.applySearch();
    EXPECT_EQ(shown("summaryCount")->text(), QStringLiteral("0"));
    EXPECT_EQ(shown("summaryGreen")->text(), QStringLiteral("-"));
    EXPECT_FALSE(shown("summaryEmpty")->isHidden());
    EXPECT_TRUE(panel.chart().isHidden());
}

}  // namespace
}  // namespace quelvane::ui
