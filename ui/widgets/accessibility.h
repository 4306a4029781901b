#pragma once

class QAbstractButton;
class QWidget;

namespace quelvane::ui {

/// Keeps `widget` out of what screen readers read: an icon glyph or mark beside words that say the
/// same. It stays on screen; assistive technology sees a node without a role, a name or children,
/// reported as not showing. Call it when the widget is made, before anything asks about it.
void mark_decorative(QWidget *widget);

/// Whether `widget` was marked decorative.
bool is_decorative(const QWidget *widget);

/// Checkable buttons that show state the application keeps (the screen on show, a marked roast
/// event, a roaster switched on) change it only through a click. Assistive technology is offered a
/// "Toggle" action on any checkable button, and that flips the check mark without a click: a screen
/// reader would announce "checked" while nothing happened. A button marked here offers "Press"
/// instead, which clicks as a pointer does, and reads as what it is.
enum class PressRole {
    Tab,     // one of a set of places to go: selected when it is the current one
    Toggle,  // an on/off mark that a press sets or takes back
};

/// Call it when the button is made, before anything asks about it.
void act_on_press(QAbstractButton *button, PressRole role);

}  // namespace quelvane::ui
