#pragma once

#include <QString>

namespace quelvane::ui {

/// The colour of the ring around the widget the keyboard is on: 3:1 or more against the window, the
/// fields and the panels of its theme, as a focus mark must be.
QString focus_ring_colour(bool light);

/// From now on a ring (a focus frame the theme's style sheet draws) surrounds whichever control the
/// keyboard moved to, in every window of the application; a click that moves the focus hides it, as
/// the mouse shows where it is. Once for the application; later calls do nothing.
void show_keyboard_focus();

}  // namespace quelvane::ui
