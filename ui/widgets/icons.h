#pragma once

#include "roasting/roast_event.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace quelvane::ui {

/// The application's icons, one glyph each of the built-in icon font (Material Icons), so every
/// screen draws from one consistent set.
enum class AppIcon {
    // navigation
    roasting, batch, profiles, beans, settings,
    // record and playback
    record, stop, play, pause, fastForward, standby, timer,
    // roast events
    charge, turningPoint, dryEnd, firstCrack, secondCrack, drop, coolingEnd,
    // control channels
    burner, air, drum, damper, pressure, temperature,
    // toasts and generic actions
    info, success, warning, error, close, sync, reset, folder, add, remove, edit, trash, palette,
    language, darkMode, lightMode, visible, hidden, dragHandle, tune, power, science,
    // live handoff
    monitoring,
};

/// The icon of a roast event's button and marker.
AppIcon event_icon(EventType type);
/// The icon of a control channel by its control type code (0 damper/pressure, 1 drum speed, 2 air,
/// 3 burner); a thermometer for anything else.
AppIcon control_icon(int control_type);

/// The glyph's code point in the icon font.
char32_t icon_codepoint(AppIcon icon);

/// The icon font at a pixel size, loaded from the program's resources on first use. Its family is
/// empty when the font could not be loaded (the icons then come out blank, never as other glyphs).
QFont icon_font(int pixel_size);

/// The glyph as text, for labels that set `icon_font`.
QString icon_text(AppIcon icon);

/// The glyph drawn in `color`, sharp at the common sizes (16 to 48 px) and at the screen's pixel ratio.
QIcon app_icon(AppIcon icon, const QColor &color);
/// As above, with a second colour for the checked (selected) state, as on the navigation bar.
QIcon app_icon(AppIcon icon, const QColor &color, const QColor &checked_color);

}  // namespace quelvane::ui
