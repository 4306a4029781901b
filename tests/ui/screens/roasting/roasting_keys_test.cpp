/*
 * Tests RoastingKeys, which maps keys pressed on a visible screen widget to the roasting store.
 * Digits mark the events of event_shortcuts, and Space acts as the record button, including its
 * hold. The fixture puts the screen, a text field and a button in a shown, active window and
 * starts with the screen focused. key() sends to whichever widget has focus, as a real press
 * would. A FakeClock times the hold, and roast_with feeds one sample per call.
 */
#include "screens/roasting/roasting_keys.h"
#include "screens/settings/shortcuts_section.h"
#include "services/local_storage.h"
#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "stores/roasting_store.h"
#include "support/temp_dir.h"
#include "widgets/roasting_shortcuts.h"

#include "roasting/fake_clock.h"  // tests/roasting

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

using namespace std::chrono_literals;

/// A window with a stand-in for the roasting screen holding a text field and a button.
class RoastingKeysTest : public ::testing::Test
{
protected:
    // ClickFocus lets the plain screen widget take focus, so keys can reach it while no child is
    // focused.
    RoastingKeysTest()
    {
        auto *column = new QVBoxLayout(&window);
        column->addWidget(&screen);
        auto *inner = new QVBoxLayout(&screen);
        field = new QLineEdit(&screen);
        button = new QPushButton(QStringLiteral("Other"), &screen);
        inner->addWidget(field);
        inner->addWidget(button);
        screen.setFocusPolicy(Qt::ClickFocus);
        new RoastingKeys(screen, store);
        window.show();
        window.activateWindow();
        // Focus and key delivery need an active window, so the fixture waits for it before
        // focusing the screen.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        screen.setFocus();
    }

    void roast_with(double bt)
    {
        RoastDataEvent sample;
        sample.session_id = "live";
        // Timestamps run 1000, 1001, … with one per call, taken from the samples counter.
        sample.timestamp = 1000 + samples++;
        sample.bt = bt;
        sample.et = bt + 20;
        store.receive(sample);
    }
    bool marked(EventType type) const { return store.state().events().has(type); }
    /// The key as it reaches the widget that has the keyboard.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With nothing focused, the key goes to the window.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    quelvane::test::TempDir dir;
    LocalStorage storage{QString::fromStdString(dir.path().string())};
    GeneralSettingsStore general{storage};
    quelvane::test::FakeClock clock;
    RoastingStore store{general, storage, nullptr, &clock};
    QWidget window;
    QWidget screen;
    QLineEdit *field = nullptr;
    QPushButton *button = nullptr;
    int samples = 0;
};

TEST_F(RoastingKeysTest, EachDigitMarksItsEventOnceInRoastOrder)
{
    store.startRoasting();
    roast_with(200);
    key(Qt::Key_3);  // first crack before charge: refused, as the button is
    EXPECT_FALSE(marked(EventType::fc_start));
    key(Qt::Key_1);
    ASSERT_TRUE(marked(EventType::charge));
    key(Qt::Key_1);  // a second press keeps the mark
    EXPECT_TRUE(marked(EventType::charge));
    ASSERT_TRUE(store.toggleEvent(EventType::tp));  // found by the detector in a real roast

    for (const auto &shortcut : event_shortcuts()) {
        if (shortcut.event == EventType::charge)
            continue;
        // Each digit gets a new sample first, with BT rising by the count so far, so every mark
        // has a fresh point.
        roast_with(200 + samples);
        key(shortcut.key);
        EXPECT_TRUE(marked(shortcut.event)) << to_string(shortcut.event);
    }
    // Drop, the last event, sits on 6.
    EXPECT_EQ(shortcut_for_event(EventType::drop), Qt::Key_6);
}

TEST_F(RoastingKeysTest, KeysStayWithATextFieldAModifierOrAHiddenScreen)
{
    store.startRoasting();
    roast_with(200);

    field->setFocus();
    // Typed into the field, the digit and the space stay as text: they neither mark charge nor
    // stop the roast.
    QTest::keyClicks(field, QStringLiteral("1 "));
    EXPECT_EQ(field->text(), QStringLiteral("1 "));
    EXPECT_FALSE(marked(EventType::charge));
    EXPECT_TRUE(store.state().is_roasting());

    screen.setFocus();
    // Ctrl+1 is not the shortcut, so a modified digit marks nothing.
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_FALSE(marked(EventType::charge));

    // A hidden screen ignores the key; once shown and focused again, the same key marks charge.
    screen.hide();
    key(Qt::Key_1);
    EXPECT_FALSE(marked(EventType::charge));
    screen.show();
    screen.setFocus();
    key(Qt::Key_1);
    EXPECT_TRUE(marked(EventType::charge));
}

TEST_F(RoastingKeysTest, SpaceIsTheRecordButtonWithItsHold)
{
    const auto press = [&] { QTest::keyPress(QApplication::focusWidget(), Qt::Key_Space); };
    const auto release = [&] { QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Space); };

    // From idle, one Space click enters standby.
    key(Qt::Key_Space);
    ASSERT_TRUE(store.state().is_standby());
    // Held past the hold time, Space leaves standby and its release starts nothing.
    press();
    clock.advance(RecordButton::hold_time + 100ms);
    release();
    EXPECT_FALSE(store.state().is_standby());
    EXPECT_FALSE(store.state().is_roasting());

    key(Qt::Key_Space);  // standby
    press();
    clock.advance(300ms);  // a short press is a click
    release();
    ASSERT_TRUE(store.state().is_counting_down());  // the start delay, as the button has it
    key(Qt::Key_Space);  // cancels it
    EXPECT_TRUE(store.state().is_standby());
    EXPECT_FALSE(store.state().is_counting_down());
    // With the start delay off, a click starts the roast at once instead of counting down.
    general.set(Json{{"startDelayEnabled", false}});
    key(Qt::Key_Space);
    EXPECT_TRUE(store.state().is_roasting());

    // A focused button takes Space as its own click.
    QSignalSpy clicked(button, &QPushButton::clicked);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    // The button took the Space as its own click, so the roast keeps running.
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(store.state().is_roasting());

    screen.setFocus();
    // Back on the screen, Space stops the roast.
    key(Qt::Key_Space);
    EXPECT_FALSE(store.state().is_roasting());
}

TEST_F(RoastingKeysTest, TheShortcutsListNamesEveryKey)
{
    Translator translator;
    ShortcutsSection section(translator);
    QStringList keys;
    // The settings section's key labels, in layout order: Space, then the six digits.
    for (auto *label : section.findChildren<QLabel *>(QStringLiteral("shortcutKey")))
        keys << label->text();
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Space"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                 QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_EQ(section.findChild<QGroupBox *>()->title(), QStringLiteral("Keyboard shortcuts"));
}

}  // namespace
}  // namespace quelvane::ui
