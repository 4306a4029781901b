#pragma once

class QWidget;

namespace quelvane::ui {

/// Orders Tab through `widget`'s window as the window's layouts place its widgets: a box layout's
/// items in turn (a row left to right, a column top to bottom), a form by its rows, a grid by rows;
/// the widgets placed by hand over another one (a chart's buttons) right after it. Qt keeps the order
/// in which widgets were made, and a widget made after its window joins the end of the chain, so a
/// widget that builds its contents anew calls this after each build. The order is set from the event
/// loop, once for any number of calls in a row.
void follow_layout_in_tab_order(QWidget *widget);

/// Tab reaches `overlay` (a panel placed by hand, not in a layout) right after `opener`, the button
/// that shows it, instead of after everything its parent's layout holds.
void tab_after(QWidget *overlay, QWidget *opener);

}  // namespace quelvane::ui
