#pragma once

// What a screen reader and a keyboard user meet in a window: the accessible tree as Qt hands it to
// the AT-SPI bridge, and the focus as Tab moves it.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace quelvane::ui::test {

/// A widget as a failure names it: the named widgets from the window down, and its own class.
inline QString widget_path(const QObject *object)
{
    QStringList parts;
    for (const QObject *o = object; o != nullptr; o = o->parent()) {
        if (o->isWidgetType() && static_cast<const QWidget *>(o)->isWindow())
            break;
        if (o == object)
            parts.prepend(QString::fromLatin1(o->metaObject()->className()).section(QStringLiteral("::"), -1) +
                          (o->objectName().isEmpty() ? QString() : QLatin1Char('#') + o->objectName()));
        else if (!o->objectName().isEmpty() && !o->objectName().startsWith(QStringLiteral("qt_")))
            parts.prepend(o->objectName());
    }
    return parts.join(QLatin1Char('/'));
}

/// The icon font's glyphs sit in the private use area: read out, they are noise.
inline bool has_icon_glyph(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff; });
}

/// The roles a user works with, which a screen reader announces by their name.
inline bool is_control(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::Table:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

/// What a screen reader finds wrong under a window.
struct ReaderFindings
{
    QStringList unnamed;  ///< controls without a name
    QStringList glyphs;   ///< shown nodes whose name holds an icon glyph
};

inline bool named(QAccessibleInterface *node)
{
    // On Linux a combo box's name is its current text; its label reaches the screen reader as a
    // "labelled by" relation, so a combo box needs that relation or a name of its own.
    if (node->role() == QAccessible::ComboBox) {
        const auto *widget = qobject_cast<const QWidget *>(node->object());
        return (widget && !widget->accessibleName().trimmed().isEmpty()) || !node->relations(QAccessible::Label).isEmpty();
    }
    return !node->text(QAccessible::Name).trimmed().isEmpty();
}

inline void walk_accessible(QAccessibleInterface *node, ReaderFindings &findings, int depth = 0)
{
    // A node reported invisible is not showing for the AT-SPI bridge, nor is anything under it.
    if (node == nullptr || !node->isValid() || depth > 60 || node->state().invisible)
        return;
    const QAccessible::Role role = node->role();
    const QString where = widget_path(node->object()) + QStringLiteral(" (role 0x%1)").arg(static_cast<int>(role), 0, 16);
    if (const QString name = node->text(QAccessible::Name); has_icon_glyph(name))
        findings.glyphs << where + QStringLiteral(" reads \"") + name + QLatin1Char('"');
    if (is_control(role) && !named(node))
        findings.unnamed << where;
    // Cells, a combo box's list and a spin box's field belong to the control named above.
    if (role == QAccessible::Table || role == QAccessible::List || role == QAccessible::Tree ||
        role == QAccessible::ComboBox || role == QAccessible::SpinBox)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        walk_accessible(node->child(i), findings, depth + 1);
}

/// The findings for everything `window` shows now.
inline ReaderFindings read_window(QWidget *window)
{
    ReaderFindings findings;
    walk_accessible(QAccessible::queryAccessibleInterface(window), findings);
    return findings;
}

/// Whether Tab passes `widget` by for a checked sibling: in an exclusive group, as among radio
/// buttons, Tab stops at the checked one and the arrows move between them.
inline bool reached_by_arrows(const QWidget *widget)
{
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    if (button == nullptr || button->isChecked())
        return false;
    const QButtonGroup *group = button->group();
    return group != nullptr && group->exclusive() && group->checkedButton() != nullptr;
}

/// The widgets Tab should stop at in `window`: shown, enabled, taking focus by Tab, not handing it on.
inline QList<QWidget *> tab_stops(QWidget *window)
{
    QList<QWidget *> stops;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->window() != window || !widget->isVisible() || !widget->isEnabled() || widget->focusProxy() ||
            reached_by_arrows(widget))
            continue;
        if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            stops << widget;
    }
    return stops;
}

/// The first widget Tab stops at in `window`'s focus chain.
inline QWidget *first_stop(QWidget *window)
{
    const QList<QWidget *> stops = tab_stops(window);
    for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain())
        if (stops.contains(w))
            return w;
    return nullptr;
}

/// The focus as Tab moves it from `start` around the window until it comes back (or `limit` presses).
/// Each press goes to the focused widget, as a keyboard's would, so a field that keeps Tab shows.
inline QList<QWidget *> tab_cycle(QWidget *start, int limit = 300)
{
    QList<QWidget *> cycle;
    start->setFocus(Qt::TabFocusReason);
    QWidget *focus = QApplication::focusWidget();
    if (focus == nullptr)
        return cycle;
    cycle << focus;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(focus, Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        if (next == nullptr || next == cycle.front())
            break;
        cycle << next;
        if (next == focus)  // Tab stayed: the widget keeps it
            break;
        focus = next;
    }
    return cycle;
}

/// What is wrong with the way Tab goes around `window` from its first stop: a control it never
/// reaches, one it reaches twice, or a step that goes back up the screen within a column. Tab may
/// go on to the top of a column further right (the gauges beside the chart, a form beside a list).
/// Whatever `floats` says floats over the window (notifications) comes last wherever it shows.
inline QStringList tab_problems(QWidget *window, const std::function<bool(const QWidget *)> &floats = {})
{
    QStringList problems;
    QWidget *start = first_stop(window);
    if (start == nullptr)
        return {QStringLiteral("nothing takes the focus")};
    const QList<QWidget *> cycle = tab_cycle(start);
    const QList<QWidget *> stops = tab_stops(window);
    for (QWidget *stop : stops) {
        const auto times = cycle.count(stop);
        if (times != 1)
            problems << widget_path(stop) + QStringLiteral(" reached %1 times").arg(times);
    }
    const auto rect = [window](QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    for (qsizetype i = 1; i < cycle.size(); ++i) {
        if (floats && (floats(cycle[i - 1]) || floats(cycle[i])))
            continue;
        const QRect a = rect(cycle[i - 1]);
        const QRect b = rect(cycle[i]);
        // A few pixels of slack: a row's controls are not all of one height.
        if (b.top() < a.top() - 8 && b.left() < a.right())
            problems << QStringLiteral("from %1 back up to %2").arg(widget_path(cycle[i - 1]), widget_path(cycle[i]));
    }
    return problems;
}

}  // namespace quelvane::ui::test
