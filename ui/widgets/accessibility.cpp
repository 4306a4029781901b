#include "widgets/accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

namespace quelvane::ui {
namespace {

constexpr const char *decorative_property = "quelvaneDecorative";
constexpr const char *press_role_property = "quelvaneAccessiblePress";

// Qt has no flag that takes a widget out of the accessible tree; the AT-SPI bridge reports a node
// whose state is invisible as not showing, and screen readers pass over it.
class DecorativeAccessible : public QAccessibleWidget
{
public:
    explicit DecorativeAccessible(QWidget *widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}

    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
};

class PressButtonAccessible : public QAccessibleWidget
{
public:
    PressButtonAccessible(QAbstractButton *button, PressRole role)
        : QAccessibleWidget(button, role == PressRole::Tab ? QAccessible::PageTab : QAccessible::CheckBox), m_role(role)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = m_role == PressRole::Toggle;
        state.checked = m_role == PressRole::Toggle && button()->isChecked();
        state.selectable = m_role == PressRole::Tab;
        state.selected = m_role == PressRole::Tab && button()->isChecked();
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        QString value = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && value.isEmpty())
            value = button()->text();
        return value;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    PressRole m_role;
};

QAccessibleInterface *decorative_interface(const QString &, QObject *object)
{
    if (object != nullptr && object->isWidgetType() && object->property(decorative_property).toBool())
        return new DecorativeAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

QAccessibleInterface *press_button_interface(const QString &, QObject *object)
{
    auto *button = qobject_cast<QAbstractButton *>(object);
    if (button == nullptr)
        return nullptr;
    const QVariant role = button->property(press_role_property);
    return role.isValid() ? new PressButtonAccessible(button, static_cast<PressRole>(role.toInt())) : nullptr;
}

}  // namespace

void mark_decorative(QWidget *widget)
{
    // Once for the application; factories installed later are asked first, so Qt's own widget
    // interfaces never answer for a decorative widget.
    static const bool installed = [] {
        QAccessible::installFactory(decorative_interface);
        return true;
    }();
    (void)installed;
    widget->setProperty(decorative_property, true);
    // A label made with its text announced that text, and Qt keeps the interface it made for it then:
    // that one goes, so the next question gets the decorative answer.
    QAccessibleInterface *known = QAccessible::queryAccessibleInterface(widget);
    if (known != nullptr && dynamic_cast<DecorativeAccessible *>(known) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(known));
        QAccessible::queryAccessibleInterface(widget);
    }
}

bool is_decorative(const QWidget *widget)
{
    return widget->property(decorative_property).toBool();
}

void act_on_press(QAbstractButton *button, PressRole role)
{
    static const bool installed = [] {
        QAccessible::installFactory(press_button_interface);
        return true;
    }();
    (void)installed;
    button->setProperty(press_role_property, static_cast<int>(role));
}

}  // namespace quelvane::ui
