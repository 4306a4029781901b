#pragma once

class QBoxLayout;
class QDialog;
class QScrollArea;
class QWidget;

namespace quelvane::ui {

/// Adds to `layout` a frameless scroll area for the part of a dialog that may be taller than the
/// screen, and returns the widget inside it to lay that part on. The dialog's buttons go below it,
/// outside, so they stay on screen however small it is.
QWidget *add_scrolling_body(QBoxLayout &layout, QWidget *owner);

/// Whenever `dialog` is shown it takes the size its contents ask for (the scrolling body whole), but
/// never more than the available area of its screen, and it is moved inside that area: on a
/// 1280×720 laptop its body scrolls and its buttons are within reach.
void keep_on_screen(QDialog &dialog);

}  // namespace quelvane::ui
