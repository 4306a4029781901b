// The profile screens in the running application: the list's columns, the editor's Roast Logs and
// Load, and user names shown as typed.
#include "screens/profiles/profile_editor.h"
#include "screens/profiles/profile_roast_logs_tab.h"
#include "screens/profiles/profile_table_model.h"
#include "screens/profiles/profiles_screen.h"
#include "screens/profiles/suggest_profile_dialog.h"
#include "services/local_storage.h"
#include "services/translator.h"
#include "stores/background_curve_store.h"
#include "stores/batch_store.h"
#include "stores/bean_store.h"
#include "stores/list_preferences_store.h"
#include "stores/playback_store.h"
#include "stores/profile_store.h"
#include "stores/roasting_store.h"
#include "stores/trigger_repository.h"
#include "support/await.h"
#include "support/backend_shell.h"
#include "widgets/bean_chooser.h"
#include "widgets/library_context.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "support/qt_printers.h"

namespace quelvane::ui {
namespace {

using test::wait;

// The fixture's helpers reach the screens and stores through the running shell's context, so the
// tests act on the same objects the application uses.
class ProfilesScreenTest : public test::BackendShell
{
protected:
    // Creates the profile through ProfileStore with loaded content and one burner setpoint, and
    // returns the stored profile with its assigned id.
    Profile create(const QString &name)
    {
        Profile draft;
        draft.name = name;
        draft.content = ProfileContent::loaded;
        draft.setpoints = SetpointSchedule::parse(Json{{"burner_set", {{{"time", 0}, {"value", 60}}}}});
        auto created = wait(shell->context().profiles->createProfile(draft));
        EXPECT_TRUE(created.ok());
        return created.value();
    }

    // Navigating first makes the profiles screen exist; it is then found in the main window.
    ProfilesScreen &screen()
    {
        shell->context().navigator.navigate(Navigator::profiles);
        auto *found = shell->window().findChild<ProfilesScreen *>();
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // Reads the display text of a cell, finding the column by its name with column_of, so checks
    // see what the table shows.
    QString cell(int row, const char *column)
    {
        ProfileTableModel &model = screen().model();
        return model.data(model.index(row, ProfileTableModel::column_of(QString::fromLatin1(column))), Qt::DisplayRole).toString();
    }
};

TEST_F(ProfilesScreenTest, ListShowsTriggerCountsSyncTimesAndNamesAsTyped)
{
    start_shell();
    const Profile markup = create(QStringLiteral("<b>Kenya</b> & co"));
    create(QStringLiteral("Brazil"));
    ProfileStore &store = *shell->context().profiles;
    // load(markup.id) ties the repository to that profile, so the trigger created next belongs to
    // it.
    TriggerRepository triggers(client.get(), store);
    ASSERT_TRUE(wait(triggers.load(markup.id)).ok());
    ProfileTrigger t;
    t.name = "<i>Charge</i>";
    t.conditions.push_back({"c", "time", "gte", "00:30"});
    t.actions.push_back({"a", "notification", 2, false, 0});
    ASSERT_TRUE(wait(triggers.create(t)).ok());
    // The profiles are reloaded so that triggerCount takes in the new trigger.
    wait(store.loadProfiles());

    ProfilesScreen &list = screen();
    ASSERT_EQ(list.model().rowCount(), 2);
    // The test does not fix the row order, so it finds the markup profile's row by its id.
    const int row = list.model().rows().at(0).id == markup.id ? 0 : 1;
    // The model hands the name back as plain text: the markup is neither stripped nor escaped.
    EXPECT_EQ(cell(row, "name"), QStringLiteral("<b>Kenya</b> & co"));
    EXPECT_EQ(cell(row, "triggerCount"), QStringLiteral("1"));
    // A profile that was never synced shows "—" in this column.
    EXPECT_EQ(cell(row, "syncedAt"), QStringLiteral("—")) << "never synced, whatever the update time";

    // The delete question names the profile as text: its markup is shown, not applied.
    QString asked;
    // Queued with a zero delay, this answer runs inside the modal box's own event loop once the
    // box is showing; deleteProfiles does not return until the box is closed.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        asked = box->text();
        box->reject();
    });
    // The name is escaped before it goes into the translated question.
    list.deleteProfiles({markup.id}, shell->context().translator.t(QStringLiteral("profiles:delete.confirm"),
                                                                   {{QStringLiteral("name"), markup.name.toHtmlEscaped()}}));
    // The escaped name sits inside bold tags, so the box treats the question as rich text and
    // shows the name's markup literally.
    EXPECT_TRUE(asked.contains(QStringLiteral("<b>&lt;b&gt;Kenya&lt;/b&gt; &amp; co</b>"))) << asked.toStdString();
    EXPECT_EQ(store.profiles().size(), 2) << "cancelled";

    // Columns and page size persist.
    list.setVisibleColumns({QStringLiteral("name"), QStringLiteral("triggerCount")});
    list.setPageSize(10);
    // A new store on the same storage already sees both choices, so the screen's setters wrote
    // them at once.
    const ListPreferencesStore reopened(shell->context().storage);
    const ListPreference &kept = reopened.preferences().profileList;
    EXPECT_EQ(kept.visibleColumns, (QStringList{QStringLiteral("name"), QStringLiteral("triggerCount")}));
    EXPECT_EQ(kept.pageSize, 10);
}

TEST_F(ProfilesScreenTest, RoastLogsShowStoredNamesAndHideDeletedBatches)
{
    start_shell();
    const Profile profile = create(QStringLiteral("Kenya"));
    const std::string id = profile.id.toStdString();
    // s2 has no name, so the list has to build one for it.
    run("INSERT INTO roast_sessions (id, profile_id, name, start_time) VALUES ('s1', '" + id +
        "', 'Morning batch', '2026-03-01T08:00:00Z'), ('s2', '" + id + "', NULL, '2026-03-02T09:10:11Z')");
    // s3 carries deleted_at, so the logs tab leaves it out.
    run("INSERT INTO roast_sessions (id, profile_id, name, start_time, deleted_at) VALUES ('s3', '" + id +
        "', 'Binned', '2026-03-03T08:00:00Z', '2026-03-03T09:00:00Z')");
    // A later rename of the profile must not rename the batches shown under it.
    run("UPDATE roast_profiles SET name = 'Renamed' WHERE id = '" + id + "'");
    wait(shell->context().profiles->loadProfiles());

    ProfilesScreen &list = screen();
    list.openProfile(profile.id);
    QListWidget *logs = list.editor()->findChild<ProfileRoastLogsTab *>()->list();
    // The logs load asynchronously; after up to 5 seconds, only s1 and s2 should be listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logs->count() == 2; }, 5000)) << logs->count();
    // s2, the newer batch, is listed first. Its missing name is built from its start time:
    // "2026-03-02T09:10:11Z" becomes "Roast_2026-03-02_09.10.11".
    EXPECT_TRUE(logs->item(0)->text().endsWith(QStringLiteral("Roast_2026-03-02_09.10.11"))) << logs->item(0)->text().toStdString();
    EXPECT_TRUE(logs->item(1)->text().endsWith(QStringLiteral("Morning batch")));

    // Picking one opens that batch in the history, on its detail.
    Q_EMIT logs->itemClicked(logs->item(1));
    EXPECT_EQ(shell->context().navigator.current(), Navigator::batch);
    BatchStore &batches = *shell->context().batches;
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches.selectedSession().has_value(); }, 5000));
    EXPECT_EQ(batches.selectedSession()->id, QStringLiteral("s1"));
}

TEST_F(ProfilesScreenTest, LoadHandsTheEditedProfileToPlaybackWithItsReferenceRoast)
{
    start_shell();
    Profile profile = create(QStringLiteral("Kenya"));
    // The reference batch stores three points; the first value of each (0, 1, 2) becomes the
    // background time series.
    run("INSERT INTO roast_sessions (id, profile_id, name, start_time, roasting_time, data_points_json) VALUES ('ref', '" +
        profile.id.toStdString() + "', 'Reference', '2026-03-01T08:00:00Z', 600, '[[0,200,220],[1,190,221],[2,185,222]]')");
    // This batch has no data_points_json, which the last part of the test relies on.
    run("INSERT INTO roast_sessions (id, profile_id, name, start_time) VALUES ('empty', '" + profile.id.toStdString() +
        "', 'Nothing kept', '2026-03-02T08:00:00Z')");
    BackgroundCurveStore &background = *shell->context().background;
    wait(shell->context().profiles->loadProfiles());

    ProfilesScreen &list = screen();
    list.openProfile(profile.id);
    ProfileEditor &editor = *list.editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.draft().id == profile.id; }, 5000));
    // The reference roast and the added air_set setpoint exist only in the draft;
    // loadIntoWorkspace works from the draft.
    editor.draft().referenceRoastId = QStringLiteral("ref");
    put_setpoint(editor.draft().setpoints, "air_set", 0, 40);  // edited, not saved
    editor.loadIntoWorkspace();

    PlaybackStore &playback = *shell->context().playback;
    // The background curve arrives asynchronously, so the test waits for it before checking
    // anything else.
    ASSERT_TRUE(QTest::qWaitFor([&] { return background.curve().has_value(); }, 5000));
    ASSERT_TRUE(playback.loadedProfile());
    EXPECT_EQ(playback.loadedProfile()->id, profile.id.toStdString());
    ASSERT_NE(playback.scheduler().schedule(), nullptr);
    // Two channels: burner_set from the stored profile, and air_set added to the draft but never
    // saved.
    EXPECT_EQ(playback.scheduler().schedule()->channels.size(), 2U) << "the editor's values, saved or not";
    EXPECT_EQ(background.curve()->name, "Reference");
    EXPECT_EQ(background.curve()->timeSeries, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(shell->context().roasting->loadedProfile()->id, profile.id.toStdString()) << "the batch will name it";
    // After the load, the app moves to the roasting screen on its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->context().navigator.current() == Navigator::roasting; }, 2000));

    // Unload stops playback.
    editor.findChild<QPushButton *>(QStringLiteral("unloadProfile"))->click();
    EXPECT_FALSE(playback.loadedProfile());
    EXPECT_FALSE(playback.scheduler().loaded());
    EXPECT_FALSE(shell->context().roasting->loadedProfile());

    // A reference batch without stored points brings no background, and the profile still loads.
    background.removeCurve();
    editor.draft().referenceRoastId = QStringLiteral("empty");
    editor.loadIntoWorkspace();
    ASSERT_TRUE(QTest::qWaitFor([&] { return playback.loadedProfile().has_value(); }, 5000));
    // The extra 200 ms gives any background load time to arrive before the test asserts that there
    // is none.
    QTest::qWait(200);
    EXPECT_FALSE(background.curve());
}

TEST_F(ProfilesScreenTest, TheEditorWillNotSaveOverACurveItCouldNotRead)
{
    start_shell();
    const Profile profile = create(QStringLiteral("Kenya"));
    wait(shell->context().profiles->loadProfiles());
    // The rename comes after the list load, so only the editor's later read of the curve fails;
    // with that read failed, the editor keeps Save disabled.
    run("ALTER TABLE roast_profiles RENAME COLUMN setpoints_json TO setpoints_hidden");
    ProfilesScreen &list = screen();
    list.openProfile(profile.id);
    ProfileEditor &editor = *list.editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.draft().id == profile.id; }, 5000));
    EXPECT_FALSE(editor.findChild<QToolButton *>(QStringLiteral("saveProfile"))->isEnabled());
}

TEST_F(ProfilesScreenTest, WhatIsTypedIsSavedWithoutLeavingTheFieldAndUnsavedChangesAreAskedAbout)
{
    start_shell();
    Bean kochere;
    kochere.name = QStringLiteral("Kochere");
    kochere.origin = QStringLiteral("Ethiopia");
    auto bean = wait(shell->context().library->beans.createBean(kochere));
    ASSERT_TRUE(bean.ok());
    const Profile profile = create(QStringLiteral("Kenya"));
    ProfilesScreen &list = screen();
    list.openProfile(profile.id);
    ProfileEditor &editor = *list.editor();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.draft().id == profile.id; }, 5000));

    // Typed and saved at once: the field never lost the keyboard, Save took no focus.
    shell->window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shell->window()));
    auto *name = editor.findChild<QLineEdit *>(QStringLiteral("detailsName"));
    name->setFocus();
    // Everything is selected first, so the typed text replaces "Kenya".
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Kenya AA"));
    auto *chooser = editor.findChild<BeanChooser *>(QStringLiteral("detailsBean"));
    ASSERT_NE(chooser, nullptr);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's pick
    // would emit it.
    chooser->setCurrentIndex(chooser->findData(bean.value().id));
    Q_EMIT chooser->activated(chooser->currentIndex());
    // Picking the bean left the keyboard focus in the name field.
    ASSERT_EQ(QApplication::focusWidget(), name);
    // The click lands inside the button; the save has to pick up the typed text even though the
    // field never lost focus.
    QTest::mouseClick(editor.findChild<QToolButton *>(QStringLiteral("saveProfile")), Qt::LeftButton, {}, QPoint(8, 8));
    ProfileStore &store = *shell->context().profiles;
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.find(profile.id)->name == QStringLiteral("Kenya AA"); }, 5000));
    EXPECT_EQ(store.find(profile.id)->beanId, bean.value().id);
    EXPECT_FALSE(editor.hasUnsavedChanges());

    // Profiles in the navigation closes the editor, asking first when something is not saved.
    QTest::keyClicks(name, QStringLiteral(" lot 2"));
    // The answers are used in order: first Cancel, which keeps editing, then Discard, which closes
    // the editor.
    QStringList answers{QStringLiteral("keep"), QStringLiteral("discard")};
    // Arms one answer for the next modal box. It has to be called before each navigate, because
    // navigate waits while the box is open.
    const auto answer_next = [&] {
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().contains(QStringLiteral("Kenya AA lot 2"))) << box->text().toStdString();
            box->button(answers.takeFirst() == QStringLiteral("keep") ? QMessageBox::Cancel : QMessageBox::Discard)->click();
        });
    };
    answer_next();
    shell->context().navigator.navigate(Navigator::profiles);
    EXPECT_EQ(list.editor()->isVisible(), true) << "kept editing";
    answer_next();
    shell->context().navigator.navigate(Navigator::profiles);
    EXPECT_FALSE(list.editor()->isVisible());
    EXPECT_TRUE(answers.isEmpty());
    // The discarded " lot 2" was never stored.
    EXPECT_EQ(store.find(profile.id)->name, QStringLiteral("Kenya AA"));
    // The list names the profile's bean, not its id.
    EXPECT_EQ(cell(0, "creator"), QStringLiteral("Kochere"));

    // Nothing unsaved: no question.
    list.openProfile(profile.id);
    // No answer is armed here; since nothing changed, navigating closes the editor without asking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.editor()->isVisible(); }, 5000));
    shell->context().navigator.navigate(Navigator::profiles);
    EXPECT_FALSE(list.editor()->isVisible());
}

TEST_F(ProfilesScreenTest, ASuggestedProfileIsCreatedFromTheEnginesAnswerReadyToEdit)
{
    start_shell();
    Bean bean;
    bean.name = QStringLiteral("Kochere");
    bean.origin = QStringLiteral("Ethiopia");
    bean.process = QStringLiteral("washed");
    const auto stored_bean = wait(shell->context().library->beans.createBean(bean));
    ASSERT_TRUE(stored_bean.ok());
    ProfilesScreen &list = screen();
    // The suggestProfile button opens a SuggestProfileDialog as a child of the list screen.
    QTest::mouseClick(list.findChild<QPushButton *>(QStringLiteral("suggestProfile")), Qt::LeftButton);
    auto *dialog = list.findChild<SuggestProfileDialog *>();
    ASSERT_NE(dialog, nullptr);
    auto *create = dialog->findChild<QPushButton *>(QStringLiteral("createSuggested"));
    EXPECT_FALSE(create->isEnabled()) << "nothing suggested yet";

    // With no bean chosen, suggest reports the error text and leaves Create disabled.
    wait(dialog->suggest());  // no bean chosen
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("errorText"))->text(),
              QStringLiteral("Choose the bean to suggest a profile for."));

    auto *chooser = dialog->findChild<BeanChooser *>(QStringLiteral("suggestBean"));
    chooser->setCurrentIndex(chooser->findData(stored_bean.value().id));
    auto *level = dialog->findChild<QComboBox *>(QStringLiteral("suggestLevel"));
    level->setCurrentIndex(level->findData(QStringLiteral("light")));
    dialog->findChild<QLineEdit *>(QStringLiteral("suggestWeight"))->setText(QStringLiteral("5"));
    // The suggested name is made from the bean name and the chosen level: "Kochere" and "light"
    // give "Kochere Light (suggested)".
    wait(dialog->suggest());
    ASSERT_TRUE(create->isEnabled());
    EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("suggestConfidence"))->text().startsWith(QStringLiteral("Confidence: ")));
    EXPECT_FALSE(dialog->findChild<QLabel *>(QStringLiteral("suggestReasoning"))->text().isEmpty());
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("suggestName"))->text(), QStringLiteral("Kochere Light (suggested)"));

    // Create stores the profile marked as AI-generated, with the chosen level, bean and start
    // weight of 5.
    wait(dialog->create());
    ProfileStore &store = *shell->context().profiles;
    ASSERT_EQ(store.profiles().size(), 1);
    Profile made = store.profiles().first();
    EXPECT_TRUE(made.isAiGenerated);
    EXPECT_EQ(made.targetRoastLevel, QStringLiteral("light"));
    EXPECT_EQ(made.beanId, stored_bean.value().id);
    EXPECT_EQ(made.startWeight, 5.0);
    // The curve and phase times are stored with it, and the editor opens on it.
    auto content = wait(store.loadProfileContent(made.id));
    ASSERT_TRUE(content.ok());
    EXPECT_FALSE(content.value().curvePoints.isEmpty());
    // The stored phase times match the profile's fields: the first phase ends at dryingPhaseEnd
    // and the last at totalTime.
    ASSERT_EQ(content.value().events.phases.size(), 3);
    EXPECT_EQ(content.value().events.phases[0].endTime, made.dryingPhaseEnd);
    EXPECT_EQ(content.value().events.phases[2].endTime, made.totalTime);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.editor()->isVisible() && list.editor()->draft().id == made.id; }, 5000));
    // The list marks it as suggested.
    shell->context().navigator.navigate(Navigator::profiles);
    // The name column marks a suggested profile with an "[AI]" suffix.
    EXPECT_TRUE(cell(0, "name").endsWith(QStringLiteral("[AI]"))) << cell(0, "name").toStdString();
}

TEST_F(ProfilesScreenTest, AnOpenEditorKeepsItsUnsavedEditsWhenTheLanguageChanges)
{
    start_shell();
    const Profile profile = create(QStringLiteral("Kenya"));
    ProfilesScreen &list = screen();
    list.openProfile(profile.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.editor()->isVisible() && list.editor()->draft().id == profile.id; }, 5000));
    list.editor()->findChild<QLineEdit *>(QStringLiteral("detailsName"))->setText(QStringLiteral("Kenya AA, not saved"));
    // A tab other than the first is chosen, so the check after the rebuild shows the tab was
    // restored.
    list.editor()->findChild<QTabWidget *>(QStringLiteral("profileTabs"))->setCurrentIndex(2);

    // The QPointer turns null when the old screen is deleted, which is how the test sees
    // set_language rebuild the screens.
    QPointer<ProfilesScreen> old(&list);
    shell->context().translator.set_language(QStringLiteral("ko"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !old; }, 5000)) << "the screens are drawn again";
    // The rebuilt screen is a new object, so it is looked up again in the window.
    ProfilesScreen *again = shell->window().findChild<ProfilesScreen *>();
    ASSERT_NE(again, nullptr);
    ProfileEditor *editor = again->editor();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->isVisible(); }, 5000));
    EXPECT_EQ(editor->draft().name, QStringLiteral("Kenya AA, not saved"));
    EXPECT_TRUE(editor->hasUnsavedChanges());
    EXPECT_EQ(editor->findChild<QTabWidget *>(QStringLiteral("profileTabs"))->currentIndex(), 2);
    // The name in the database is still "Kenya": the draft came back across the rebuild without
    // being saved.
    EXPECT_EQ(select("SELECT name FROM roast_profiles")[0]["name"], "Kenya") << "nothing stored";
}

}  // namespace
}  // namespace quelvane::ui
