// The window without a mouse and without sight: every control named for screen readers, icon glyphs
// kept out of what they read, Tab through every screen in reading order, the keyboard's place marked,
// and dialogs that answer Enter and Escape.
#include "screens/beans/beans_screen.h"
#include "screens/profiles/profile_create_dialog.h"
#include "screens/profiles/profiles_screen.h"
#include "screens/profiles/suggest_profile_dialog.h"
#include "screens/profiles/trigger_dialog.h"
#include "screens/roasting/recovery_prompt.h"
#include "screens/roasting/save_dialog.h"
#include "screens/settings/preset_editor_dialog.h"
#include "screens/settings/roaster_form_dialog.h"
#include "services/translator.h"
#include "shell/main_layout.h"
#include "stores/background_curve_store.h"
#include "stores/batch_store.h"
#include "stores/bean_store.h"
#include "stores/general_settings_store.h"
#include "stores/preset_store.h"
#include "stores/profile_store.h"
#include "stores/reference_curve_store.h"
#include "stores/replay_store.h"
#include "stores/roaster_store.h"
#include "support/accessibility_walk.h"
#include "support/simulator_shell.h"
#include "widgets/app_events.h"
#include "widgets/navigator.h"
#include "widgets/trigger_options.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

namespace quelvane::ui {
namespace {

using test::wait;

// The log path is built from a compile-time macro. seeded_window opens this log as the reference
// curve, and the sign-in test replays it.
const QString roast_log = QStringLiteral(QUELVANE_ANALYZE_LOGS "/roast_c.alog");

/// One place to look at: how to get there, and what to call it in a failure.
struct Place
{
    // Put in front of every finding, so a failure says which place it came from.
    QString name;
    // Navigates there. It is called before settle and before the window is inspected.
    std::function<void()> show;
};

// Uses shell, client, connected_shell, start_shell and run unqualified, from the SimulatorShell
// base.
class AccessibilityTest : public test::SimulatorShell
{
protected:
    /// The connected simulator, a bean, a profile, a stored batch, and both overlay curves loaded:
    /// every screen shows its lists, chips and controls.
    QWidget &seeded_window()
    {
        UiContext &context = connected_shell();
        Bean bean;
        bean.name = QStringLiteral("Kochere");
        bean.origin = QStringLiteral("Ethiopia");
        bean.process = QStringLiteral("washed");
        // EXPECT rather than ASSERT, because ASSERT_* returns void and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(wait(context.library->beans.createBean(bean)).ok());
        Profile draft;
        draft.name = QStringLiteral("House");
        draft.content = ProfileContent::loaded;
        EXPECT_TRUE(wait(context.profiles->createProfile(draft)).ok());
        // The batch is written straight into the database with id "b1", the id places() opens
        // through openBatch. Two data points are enough for the detail view to draw.
        run("INSERT INTO roast_sessions (id, start_time, name, roasting_time, created_at, updated_at, data_points_json) "
            "VALUES ('b1', '2025-03-01T09:30:00Z', 'Morning', 600, '2025-03-01T09:30:00Z', '2025-03-01T09:30:00Z', "
            "'[[0,200,230,8,70,40,60,null],[1,199,230,8,70,40,60,null]]')");
        // The log is opened through the application's event bus. The reference store fills in
        // later, so this waits up to 10 s before the curve is dereferenced.
        Q_EMIT AppEvents::instance().openFileRequested(roast_log);
        EXPECT_TRUE(QTest::qWaitFor([&] { return context.reference->referenceCurve().has_value(); }, 10000));
        // The same curve also becomes the background curve, so both overlay chips appear.
        context.background->loadCurve(*context.reference->referenceCurve());
        QWidget &window = shell->window();
        // The window must be active for keyboard focus, Tab and the focus ring to act on it.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return window;
    }

    template <class T>
    T *find(const char *name) const
    {
        // Searches by objectName anywhere under the main window and returns null when there is no
        // match.
        return shell->window().findChild<T *>(QString::fromLatin1(name));
    }

    void settle() const
    {
        // Built contents, the queued tab order, a batch read from the database.
        for (int i = 0; i < 5; ++i)
            QTest::qWait(20);
    }

    /// Every screen, every settings section, a batch open, each tab of the profile editor and of the
    /// roasting screen's drawer.
    std::vector<Place> places()
    {
        // Each show lambda captures the navigator by reference, so the Places must only run while
        // this shell's context lives.
        Navigator &navigator = shell->context().navigator;
        std::vector<Place> all;
        // The settings view itself is skipped because each of its sections is added separately
        // below.
        for (const QString &view : Navigator::views())
            if (view != Navigator::settings)
                all.push_back({view, [&navigator, view] { navigator.navigate(view); }});
        for (const QString &section : MainLayout::settings_sections())
            all.push_back({QStringLiteral("settings/") + section, [&navigator, section] { navigator.openSettings(section); }});
        all.push_back({QStringLiteral("batch detail"), [&navigator] { navigator.openBatch(QStringLiteral("b1")); }});
        // One place per profile-editor tab. If the editor is not showing, it opens the first
        // profile, the one seeded_window created; front() needs at least one profile to exist.
        for (int tab = 0; tab < 4; ++tab)
            all.push_back({QStringLiteral("profile editor tab %1").arg(tab), [this, &navigator, tab] {
                               navigator.navigate(Navigator::profiles);
                               auto *tabs = find<QTabWidget>("profileTabs");
                               // isHidden catches an explicit hide; isVisible also requires every
                               // ancestor to be shown. Either one means the editor is not on
                               // screen.
                               if (tabs->isHidden() || !tabs->isVisible())
                                   shell->window().findChild<ProfilesScreen *>()->openProfile(
                                       shell->context().profiles->profiles().front().id);
                               // Waits up to 5 s for the editor to appear after openProfile,
                               // before the tab index is changed.
                               EXPECT_TRUE(QTest::qWaitFor([tabs] { return tabs->isVisible(); }, 5000));
                               tabs->setCurrentIndex(tab);
                           }});
        for (int tab = 0; tab < 3; ++tab)
            all.push_back({QStringLiteral("drawer tab %1").arg(tab), [this, &navigator, tab] {
                               navigator.navigate(Navigator::roasting);
                               auto *tabs = find<QTabWidget>("drawerTabs");
                               // Clicks the drawer button only while the tabs are not visible.
                               if (!tabs->isVisible())
                                   find<QAbstractButton>("drawerButton")->click();
                               tabs->setCurrentIndex(tab);
                           }});
        return all;
    }
};

/// A dialog to open from the keyboard: how to make it, which button is its default, and whether
/// Escape may close it.
struct DialogCase
{
    // Used in SCOPED_TRACE and as the prefix of each finding.
    const char *name;
    // Builds a fresh dialog on every call, because one test opens the same case several times and
    // each check must start untouched.
    std::function<std::unique_ptr<QDialog>()> make;
    // objectName of the QPushButton that must be the dialog's default.
    const char *default_button;
    // False only for the save dialog, where Escape must leave it open.
    bool escape_closes;
};

std::vector<DialogCase> dialog_cases(UiContext &context, BackendClient &client, QWidget *window)
{
    // Looks the roaster up when the dialog is made; front() needs at least one roaster to exist at
    // that moment.
    const auto roaster = [&context] { return context.library->roasters.roasters().front(); };
    return {
        {"save dialog",
         [&context, window] {
             // A start weight and one phase give the save dialog figures to show.
             SaveDialogModel model;
             model.default_name = QStringLiteral("Roast");
             model.start_weight = 1000;
             model.figures.phases.push_back({"drying", 0, 100, 100, 40});
             // Both callbacks do nothing, so a button press has no effect outside the dialog.
             return std::make_unique<SaveDialog>(context.translator, model, [](const SaveDetails &) {}, [] {}, window);
         },
         "saveButton", false},
        {"roaster form", [&context, window, roaster] { return std::make_unique<RoasterFormDialog>(context, roaster(), window); },
         "saveRoaster", true},
        {"bean form", [&context, window] { return std::make_unique<BeanFormDialog>(context, std::nullopt, window); },
         "saveBean", true},
        {"profile create", [&context, window] { return std::make_unique<ProfileCreateDialog>(context, window); },
         "createProfile", true},
        {"suggest a profile", [&context, window] { return std::make_unique<SuggestProfileDialog>(context, window); },
         "suggestButton", true},
        {"preset editor",
         [&context, window] {
             return std::make_unique<PresetEditorDialog>(
                 context, context.library->presets.find(QStringLiteral("builtin-simulator-modbus")), window);
         },
         "savePreset", true},
        {"trigger",
         [&context, window] {
             // Two conditions and two actions, so the dialog shows more than one row of each.
             ProfileTrigger trigger;
             trigger.name = "Burner down";
             trigger.conditions.push_back({"c", "time", "gte", "00:30"});
             trigger.conditions.push_back({"d", "bt", "gte", "150"});
             trigger.actions.push_back({"a", "notification", 2, false, 0});
             trigger.actions.push_back({"b", "buzzer", 2, true, 5});
             return std::make_unique<TriggerDialog>(context, trigger_options(context, std::nullopt, AutoDetect{}), trigger,
                                                    false, window);
         },
         "saveTrigger", true},
        // Escape is "Later": the recordings are offered again at the next start.
        {"recovery prompt",
         [&context, &client, window] {
             // Two unfinished recordings, so the prompt lists more than one row.
             std::vector<UnfinishedRecordingRow> rows{{QStringLiteral("r1"), QStringLiteral("2026-12-15T08:12:03Z"), 500, 499.0},
                                                      {QStringLiteral("r2"), QStringLiteral("2026-12-15T09:40:11Z"), 320, 318.0}};
             return std::make_unique<RecoveryPrompt>(client, context.toasts, context.translator, std::move(rows),
                                                     [](const QString &, const QString &) { return false; }, window);
         },
         "recoveryRecover", true},
    };
}

/// Shows `dialog` with the keyboard in it, its fields laid out and its tab order set.
void open_with_keyboard(QDialog &dialog)
{
    // The dialog is shown and exposed, then activated and confirmed active; only then does
    // QApplication::focusWidget point inside it.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // A few rounds of events for layout and the queued tab order.
    for (int i = 0; i < 3; ++i)
        QTest::qWait(10);
}

QLineEdit *first_field(QDialog &dialog)
{
    // Returns the first visible, enabled, editable line edit in findChildren order. Line edits
    // whose parent is a spin box or combo box are skipped as editors inside those controls.
    // Returns null when there is none, which callers read as nothing to type into.
    for (QLineEdit *field : dialog.findChildren<QLineEdit *>())
        if (field->isVisible() && field->isEnabled() && !field->isReadOnly() &&
            !qobject_cast<QAbstractSpinBox *>(field->parentWidget()) && !qobject_cast<QComboBox *>(field->parentWidget()))
            return field;
    return nullptr;
}

/// Answers the question a guarded Escape asks, once it shows.
void answer_discard_question(QMessageBox::StandardButton answer, bool &asked)
{
    // A zero-delay single shot fires on the next pass of whatever event loop runs, including one
    // opened by the question itself. It checks the active modal widget's objectName, so an
    // unrelated modal is left alone and asked stays false. asked is captured by reference and must
    // outlive the timer.
    QTimer::singleShot(0, [answer, &asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr || box->objectName() != QStringLiteral("discardEditsQuestion"))
            return;
        asked = true;
        box->button(answer)->click();
    });
}

TEST_F(AccessibilityTest, EveryControlOnEveryScreenAndDialogHasANameAndNoIconGlyphIsReadOut)
{
    QWidget &window = seeded_window();
    QStringList unnamed;
    QStringList glyphs;
    // Runs read_window on one root and prefixes each finding with the place or dialog name.
    // Findings pile up across all places, so one run lists every problem before the final checks.
    const auto look = [&](QWidget *root, const QString &where) {
        const test::ReaderFindings found = test::read_window(root);
        for (const QString &path : found.unnamed)
            unnamed << where + QStringLiteral(": ") + path;
        for (const QString &path : found.glyphs)
            glyphs << where + QStringLiteral(": ") + path;
    };
    for (const Place &place : places()) {
        place.show();
        settle();
        look(&window, place.name);
    }
    // Dialogs are separate windows, so each is read from its own root rather than from the main
    // window.
    for (const DialogCase &dialog_case : dialog_cases(shell->context(), *client, &window)) {
        // The unique_ptr destroys the dialog at the end of each iteration, so dialogs do not pile
        // up.
        const auto dialog = dialog_case.make();
        open_with_keyboard(*dialog);
        look(dialog.get(), QString::fromLatin1(dialog_case.name));
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "without a name:\n" << unnamed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(glyphs.isEmpty()) << "glyphs read out:\n" << glyphs.join(QLatin1Char('\n')).toStdString();

    // Named after what they are, where no label stands beside them.
    const auto name_of = [this](const char *object) {
        // Reads the accessible Name of a widget found by objectName under the main window.
        return QAccessible::queryAccessibleInterface(find<QWidget>(object))->text(QAccessible::Name);
    };
    shell->context().navigator.navigate(Navigator::batch);
    settle();
    EXPECT_EQ(name_of("batchTable"), QStringLiteral("Batches"));
    EXPECT_EQ(name_of("firstPage"), QStringLiteral("First page"));
    shell->context().navigator.navigate(Navigator::roasting);
    settle();
    // The chip's remove button is named with the chip's label before the action.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QWidget>("referenceChip")->findChild<QWidget *>(QStringLiteral("chipRemove")))
                  ->text(QAccessible::Name),
              QStringLiteral("Reference: Remove"));
    EXPECT_EQ(name_of("editable_burner"), QStringLiteral("Burner (%)"));
}

TEST_F(AccessibilityTest, TheSignInScreensAndTheReplayBarNameTheirControls)
{
    // A remote service that is configured but never reached: the sign-in screens show.
    QWidget &window = start_shell(RemoteConfig{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("key")}).window();
    auto *pages = find<QStackedWidget>("shellView");
    QStringList unnamed;
    const auto look = [&](const QString &where) {
        // Processes events once so the screen just switched to is laid out before it is read.
        QApplication::processEvents();
        for (const QString &path : test::read_window(&window).unnamed)
            unnamed << where + QStringLiteral(": ") + path;
    };
    look(QStringLiteral("log in"));
    find<QAbstractButton>("toSignUp")->click();
    look(QStringLiteral("sign up"));
    find<QAbstractButton>("toLogin")->click();
    find<QAbstractButton>("toForgot")->click();
    // The code field's container is shown directly, so its controls are included in the reading.
    find<QWidget>("forgotCode")->parentWidget()->show();
    look(QStringLiteral("forgotten password"));
    // The new-password screen is made current directly on the stacked widget.
    pages->setCurrentWidget(find<QWidget>("setPasswordScreen"));
    look(QStringLiteral("new password"));

    // Offline, with log replay on and no roaster: the replay bar, first choosing a log, then playing it.
    shell->context().gate.continue_offline();
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QWidget>("recordButton") && find<QWidget>("recordButton")->isVisible(); }, 5000));
    // Turning replay on through the settings store brings up the replay bar.
    shell->context().settings.set(Json{{"replayEnabled", true}});
    look(QStringLiteral("replay bar"));
    ReplayStore &replay = *shell->context().replay;
    // Playback begins asynchronously, so the phase is polled for up to 10 s.
    wait(replay.start(roast_log));
    ASSERT_TRUE(QTest::qWaitFor([&] { return replay.phase() == ReplayStore::Phase::playing; }, 10000));
    look(QStringLiteral("replay playing"));
    // Stopped before the final checks so playback does not run on after the test.
    replay.stop();
    EXPECT_TRUE(unnamed.isEmpty()) << "without a name:\n" << unnamed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(find<QWidget>("replayPosition"))->text(QAccessible::Name),
              QStringLiteral("Replay position"));
}

TEST_F(AccessibilityTest, TabGoesOnceToEveryControlOfEveryScreenAndDialogInReadingOrder)
{
    QWidget &window = seeded_window();
    // Toasts come last, wherever they float.
    const auto toast = [](const QWidget *widget) {
        // Walks from the widget up through its ancestors until parent() is null, looking for the
        // toast overlay.
        for (const QObject *o = widget; o != nullptr; o = o->parent())
            if (o->objectName() == QStringLiteral("toastOverlay"))
                return true;
        return false;
    };
    QStringList problems;
    for (const Place &place : places()) {
        place.show();
        settle();
        for (const QString &problem : test::tab_problems(&window, toast))
            problems << place.name + QStringLiteral(": ") + problem;
    }
    for (const DialogCase &dialog_case : dialog_cases(shell->context(), *client, &window)) {
        const auto dialog = dialog_case.make();
        open_with_keyboard(*dialog);
        // Dialogs hold no toasts, so no predicate is passed.
        for (const QString &problem : test::tab_problems(dialog.get()))
            problems << QString::fromLatin1(dialog_case.name) + QStringLiteral(": ") + problem;
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST_F(AccessibilityTest, TheKeyboardsPlaceIsRingedUntilAClickMovesIt)
{
    QWidget &window = seeded_window();
    shell->context().navigator.navigate(Navigator::beans);
    settle();
    auto *search = find<QLineEdit>("beanSearch");
    // TabFocusReason makes this count as keyboard focus, the kind the ring marks.
    search->setFocus(Qt::TabFocusReason);
    QTest::keyClick(search, Qt::Key_Tab);
    QWidget *focused = QApplication::focusWidget();
    ASSERT_NE(focused, search);
    // Returns the first visible QFocusFrame under the window, or null if none is visible.
    const auto ring = [&window] {
        for (auto *frame : window.findChildren<QFocusFrame *>())
            if (frame->isVisible())
                return frame;
        return static_cast<QFocusFrame *>(nullptr);
    };
    ASSERT_NE(ring(), nullptr) << "Tab left no mark";
    EXPECT_EQ(ring()->widget(), focused);
    // Outside the control, all round it: nothing the control draws covers it.
    const QRect around(ring()->mapTo(&window, QPoint(0, 0)), ring()->size());
    const QRect control(focused->mapTo(&window, QPoint(0, 0)), focused->size());
    // The ring's rectangle must contain the control's rectangle and differ from it, so it sits
    // strictly outside.
    EXPECT_TRUE(around.contains(control) && around != control);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(ring())->state().invisible) << "a frame is nothing to read out";

    // A mouse click moves focus, so the ring must disappear.
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), search);
    EXPECT_EQ(ring(), nullptr) << "the pointer shows where it is";
}

TEST_F(AccessibilityTest, TheRoastingDrawerTakesTheKeyboardInAndGivesItBackToItsButton)
{
    seeded_window();
    shell->context().navigator.navigate(Navigator::roasting);
    settle();
    auto *button = find<QAbstractButton>("drawerButton");
    button->setFocus(Qt::TabFocusReason);
    // Space activates the button from the keyboard, as a user would.
    QTest::keyClick(button, Qt::Key_Space);
    auto *tabs = find<QTabWidget>("drawerTabs");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tabs->isVisible(); }, 2000));
    // Opening the drawer moves focus onto its tab bar; Escape from there must close it and return
    // focus to the button.
    EXPECT_EQ(QApplication::focusWidget(), tabs->tabBar());
    QTest::keyClick(tabs->tabBar(), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), button);
}

// Qt offers assistive technology "Toggle" on any checkable button, which flips the mark without the
// click the application acts on; and it selects a list entry without making it the current one. Each
// control here must do through its accessible actions what a click does.
TEST_F(AccessibilityTest, AssistiveTechnologyActionsDoWhatAClickDoes)
{
    UiContext &context = connected_shell();
    QWidget &window = shell->window();
    const auto interface_of = [](QObject *object) { return QAccessible::queryAccessibleInterface(object); };
    const auto press = [&](QWidget *widget) {
        // Inside this lambda, ASSERT_NE returns only from the lambda, not from the test.
        QAccessibleActionInterface *actions = interface_of(widget)->actionInterface();
        ASSERT_NE(actions, nullptr);
        // Toggle must not be offered at all; Press is the action that stands for a click.
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    };

    // A navigation entry is a page tab, selected while its screen shows.
    auto *history = window.findChild<QAbstractButton *>(QStringLiteral("nav_batch"));
    EXPECT_EQ(interface_of(history)->role(), QAccessible::PageTab);
    press(history);
    EXPECT_EQ(context.navigator.current(), QStringLiteral("batch"));
    EXPECT_TRUE(interface_of(history)->state().selected);

    // A settings section chosen through the list's selection opens.
    context.navigator.openSettings(QStringLiteral("general"));
    auto *sections = window.findChild<QWidget *>(QStringLiteral("sectionList"));
    const int connections = static_cast<int>(MainLayout::settings_sections().indexOf(QStringLiteral("connections")));
    // Selects, through the accessible table interface, the row at the index of "connections" in
    // settings_sections order; the navigator must follow the selection.
    interface_of(sections)->tableInterface()->selectRow(connections);
    EXPECT_EQ(context.navigator.settingsSection(), QStringLiteral("connections"));

    // The roaster's switch, pressed, switches it off as a click does.
    auto *roaster_switch = window.findChild<QAbstractButton *>(QStringLiteral("roasterSwitch"));
    ASSERT_NE(roaster_switch, nullptr);
    // Starts checked because the connected shell has an active roaster.
    EXPECT_TRUE(interface_of(roaster_switch)->state().checked);
    press(roaster_switch);
    // Switching off takes effect asynchronously, so this waits up to 5 s for the active roaster to
    // clear.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !context.library->roasters.activeRoaster().has_value(); }, 5000));
}

TEST_F(AccessibilityTest, EnterOnAListRowDoesWhatAClickOnItDoes)
{
    seeded_window();
    Navigator &navigator = shell->context().navigator;
    struct Case
    {
        const char *view;
        const char *table;
        std::function<bool()> opened;
    };
    // For each view: its table, and how to tell that the row opened — the batch detail or profile
    // editor is shown, or a bean form dialog exists.
    const Case cases[] = {
        {"batch", "batchTable", [this] { return find<QWidget>("batchDetail")->isVisible(); }},
        {"profiles", "profileTable", [this] { return find<QWidget>("profileEditor")->isVisible(); }},
        {"beans", "beanTable", [this] { return shell->window().findChild<BeanFormDialog *>() != nullptr; }},
    };
    for (const Case &c : cases) {
        navigator.navigate(QString::fromLatin1(c.view));
        auto *table = find<QAbstractItemView>(c.table);
        // Rows load asynchronously; this waits for at least one row.
        ASSERT_TRUE(QTest::qWaitFor([&] { return table->model()->rowCount() > 0; }, 5000)) << c.view;
        table->setFocus(Qt::TabFocusReason);
        table->setCurrentIndex(table->model()->index(0, 2));  // past the tick and favourite columns
        QTest::keyClick(table, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor(c.opened, 5000)) << c.view;
        // Only the bean case opens a dialog. It is rejected so it does not linger into the next
        // case.
        for (auto *form : shell->window().findChildren<BeanFormDialog *>())
            form->reject();
    }
}

TEST_F(AccessibilityTest, ALanguageChosenWithEnterRedrawsTheScreensWithTheKeyboardStillOnTheList)
{
    seeded_window();
    shell->context().navigator.openSettings(QStringLiteral("general"));
    settle();
    auto *languages = find<QAbstractItemView>("languageList");
    languages->setFocus(Qt::TabFocusReason);
    languages->setCurrentIndex(languages->model()->index(2, 0));  // 日本語
    QTest::keyClick(languages, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->context().translator.language() == QStringLiteral("ja"); }, 2000));
    // The screens are drawn anew in Japanese; the keyboard is on the new list, not lost with the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<QAbstractItemView>("languageList") != languages; }, 5000));
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("languageList"));
}

TEST_F(AccessibilityTest, DialogsAnswerEnterWithTheirDefaultAndEscapeWithoutLosingWork)
{
    QWidget &window = seeded_window();
    for (const DialogCase &c : dialog_cases(shell->context(), *client, &window)) {
        // Adds the case name to every failure inside this iteration.
        SCOPED_TRACE(c.name);
        // Enter, from a field or wherever the keyboard starts, is the default button.
        {
            const auto dialog = c.make();
            open_with_keyboard(*dialog);
            auto *button = dialog->findChild<QPushButton *>(QString::fromLatin1(c.default_button));
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->isDefault());
            // May be null; then Enter goes to wherever the dialog put the focus.
            QLineEdit *field = first_field(*dialog);
            if (field) {
                field->setFocus(Qt::TabFocusReason);
                if (!button->isEnabled())  // Create waits for a name
                    QTest::keyClicks(field, QStringLiteral("Kenya"));
            }
            ASSERT_TRUE(button->isEnabled());
            QSignalSpy pressed(button, &QAbstractButton::clicked);
            // Return is sent to whatever holds focus, field or not; it must trigger the default
            // button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            // Exactly one click: neither missed nor doubled.
            EXPECT_EQ(pressed.size(), 1);
        }
        // Escape on what was never touched closes, unless closing would lose a roast.
        {
            const auto dialog = c.make();
            open_with_keyboard(*dialog);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            // The dialog stays visible exactly when Escape must not close it.
            EXPECT_EQ(dialog->isVisible(), !c.escape_closes);
        }
        // Escape on typed work asks first: kept, the dialog stays; thrown away, it closes.
        if (QLineEdit *field = nullptr; c.escape_closes) {
            const auto dialog = c.make();
            open_with_keyboard(*dialog);
            if ((field = first_field(*dialog)) == nullptr)
                continue;  // nothing to type into: nothing to lose
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field, QStringLiteral(" typed"));
            bool asked = false;
            // Armed before Escape, so it is waiting when the question opens; Cancel keeps the
            // typed work.
            answer_discard_question(QMessageBox::Cancel, asked);
            QTest::keyClick(field, Qt::Key_Escape);
            EXPECT_TRUE(asked);
            EXPECT_TRUE(dialog->isVisible());
            // Reset, because the first answer already set it to true.
            asked = false;
            answer_discard_question(QMessageBox::Discard, asked);
            QTest::keyClick(field, Qt::Key_Escape);
            EXPECT_TRUE(asked);
            EXPECT_FALSE(dialog->isVisible());
        }
    }
}

}  // namespace
}  // namespace quelvane::ui
