#pragma once

#include <QFont>

namespace quelvane::ui {

/// Bold fixed-width figures at `pixels`: readings keep their width as they change and can be read
/// from a few steps away.
QFont figure_font(int pixels);

}  // namespace quelvane::ui
