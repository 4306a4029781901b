/*
 * Builds the system's fixed-width font, bold, at the given pixel size, for numeric readouts.
 */
#include "screens/roasting/figure_font.h"

#include <QFontDatabase>

namespace quelvane::ui {

QFont figure_font(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    font.setBold(true);
    return font;
}

}  // namespace quelvane::ui
