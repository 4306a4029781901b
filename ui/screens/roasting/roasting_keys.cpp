#include "screens/roasting/roasting_keys.h"

#include "stores/roasting_store.h"
#include "widgets/roasting_shortcuts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quelvane::ui {
namespace {

bool takes_text(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget) ||
        qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget))
        return true;
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

/// Widgets that Space works on for a keyboard user: it must stay theirs.
bool takes_space(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QAbstractSlider *>(widget);
}

}  // namespace

RoastingKeys::RoastingKeys(QWidget &scope, RoastingStore &roasting, std::function<void()> after_event)
    : QObject(&scope), m_scope(&scope), m_roasting(roasting), m_after_event(std::move(after_event))
{
    qApp->installEventFilter(this);
}

RoastingKeys::~RoastingKeys()
{
    // A press whose release the screen will never see (the screen is rebuilt under a held Space)
    // must not leave the record button held.
    if (m_record_pressed)
        m_roasting.recordRelease();
}

bool RoastingKeys::reaches_scope(QObject *receiver) const
{
    if (!m_scope || !m_scope->isVisible())
        return false;
    QWidget *window = m_scope->window();
    if (!window->isActiveWindow() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    // A key travels from the focused widget up to its parents; it is ours once, where it starts.
    QWidget *focus = QApplication::focusWidget();
    return receiver == (focus ? focus : window);
}

bool RoastingKeys::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && event->type() != QEvent::KeyRelease)
        return false;
    auto *key_event = static_cast<QKeyEvent *>(event);
    if (!press && key_event->key() == record_shortcut_key && m_record_pressed && !key_event->isAutoRepeat()) {
        // The release of a press that was ours ends it wherever the keyboard went meanwhile; as the
        // button does: the release, then the click (which a completed hold swallows).
        m_record_pressed = false;
        m_roasting.recordRelease();
        m_roasting.recordClick();
        return true;
    }
    // Held modifiers make another command (Control-1, Shift-Space), not a roasting key.
    if (key_event->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int key = key_event->key();
    const auto marked = event_for_shortcut(key);
    if (key != record_shortcut_key && !marked)
        return false;
    if (!reaches_scope(watched))
        return false;
    const QWidget *focus = QApplication::focusWidget();
    if (focus && takes_text(focus))
        return false;

    if (key == record_shortcut_key) {
        if (focus && focus != m_scope && takes_space(focus))
            return false;
        if (press && !key_event->isAutoRepeat()) {
            m_record_pressed = true;
            m_roasting.recordPress();
        }
        return true;
    }

    // A key marks its event and never takes it back: a second press by mistake keeps the mark.
    if (press && !key_event->isAutoRepeat() && !m_roasting.state().events().has(*marked) &&
        m_roasting.state().can_toggle_event(*marked) && m_roasting.toggleEvent(*marked) && m_after_event)
        m_after_event();
    return true;
}

}  // namespace quelvane::ui
