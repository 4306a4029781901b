#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace quelvane::ui {

class RoastingStore;

/// Keyboard-first roasting while `scope` (the roasting screen) is shown in the active window: Space
/// presses and releases the record button (so holding it leaves standby as the button does) and
/// the digit keys mark their events. A key never fires while a text field has focus; Space also
/// stays with a focused button, list or box, which take it as their own.
class RoastingKeys : public QObject
{
    Q_OBJECT

public:
    RoastingKeys(QWidget &scope, RoastingStore &roasting, std::function<void()> after_event = {});
    ~RoastingKeys() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The key event was sent to the widget that has the keyboard in the screen's active window.
    bool reaches_scope(QObject *receiver) const;

    QPointer<QWidget> m_scope;
    RoastingStore &m_roasting;
    std::function<void()> m_after_event;
    bool m_record_pressed = false;
};

}  // namespace quelvane::ui
