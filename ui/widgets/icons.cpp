/*
 * Turns the AppIcon set into glyphs of an icon font bundled as a resource, either as text for
 * labels or as drawn QIcons for buttons. The font is registered lazily on the first call that
 * needs its family, and every later call reuses the cached name. app_icon renders the glyph into
 * pixmaps at five sizes for the normal and disabled modes, with an optional second colour for the
 * checked state. event_icon and control_icon map roast events and control codes onto the set.
 */
#include "widgets/icons.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

namespace quelvane::ui {
namespace {

QString load_family()
{
    // addApplicationFont returns a negative id on failure, in which case no families are asked
    // for.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        // An empty family means icon_font gets no icon font and draw returns blank pixmaps.
        qWarning("[icons] the icon font could not be loaded");
        return {};
    }
    return families.first();
}

const QString &family()
{
    // As a function-local static, the load runs on the first call only, and C++11 makes that
    // initialisation thread-safe.
    static const QString loaded = load_family();
    return loaded;
}

QPixmap draw(AppIcon icon, const QColor &color, int size, qreal ratio)
{
    // The pixmap holds size × ratio device pixels but reports size logical pixels, so it stays
    // sharp on high-density screens; size 24 at ratio 2 is 48×48 pixels.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap's contents are undefined, so it is filled transparent before the early return
    // for a missing font.
    pixmap.fill(Qt::transparent);
    if (family().isEmpty())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(icon_font(size));
    painter.setPen(color);
    // The rectangle is in logical pixels because the device pixel ratio is already set.
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, icon_text(icon));
    return pixmap;
}

void add_sizes(QIcon &out, AppIcon icon, const QColor &color, QIcon::State state)
{
    // Without a QGuiApplication the ratio falls back to 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    for (const int size : {16, 20, 24, 32, 48}) {
        out.addPixmap(draw(icon, color, size, ratio), QIcon::Normal, state);
        QColor faded = color;
        // Disabled variants use the same colour at 38% opacity.
        faded.setAlphaF(0.38F);
        out.addPixmap(draw(icon, faded, size, ratio), QIcon::Disabled, state);
    }
}

}  // namespace

AppIcon event_icon(EventType type)
{
    switch (type) {
    case EventType::charge: return AppIcon::charge;
    case EventType::tp: return AppIcon::turningPoint;
    case EventType::dry_end: return AppIcon::dryEnd;
    case EventType::fc_start:
    case EventType::fc_end: return AppIcon::firstCrack;
    case EventType::sc_start:
    case EventType::sc_end: return AppIcon::secondCrack;
    case EventType::drop: return AppIcon::drop;
    case EventType::cooling_end: return AppIcon::coolingEnd;
    }
    // Any event type not listed above falls back to the info icon.
    return AppIcon::info;
}

AppIcon control_icon(int control_type)
{
    switch (control_type) {
    case 0: return AppIcon::damper;
    case 1: return AppIcon::drum;
    case 2: return AppIcon::air;
    case 3: return AppIcon::burner;
    // Any other code, negative ones included, maps to the thermometer.
    default: return AppIcon::temperature;
    }
}

char32_t icon_codepoint(AppIcon icon)
{
    // Several icons share a code point (roasting and burner, damper and tune, visible and
    // monitoring), so a code point does not identify a single icon.
    switch (icon) {
    case AppIcon::roasting: return 0xef55;      // local_fire_department
    case AppIcon::batch: return 0xe889;         // history
    case AppIcon::profiles: return 0xe922;      // timeline
    case AppIcon::beans: return 0xefef;         // coffee
    case AppIcon::settings: return 0xe8b8;      // settings
    case AppIcon::record: return 0xe061;        // fiber_manual_record
    case AppIcon::stop: return 0xe047;          // stop
    case AppIcon::play: return 0xe037;          // play_arrow
    case AppIcon::pause: return 0xe034;         // pause
    case AppIcon::fastForward: return 0xe01f;   // fast_forward
    case AppIcon::standby: return 0xf037;       // mode_standby
    case AppIcon::timer: return 0xe425;         // timer
    case AppIcon::charge: return 0xe5db;        // arrow_downward: the beans go in
    case AppIcon::turningPoint: return 0xe8e5;  // trending_up
    case AppIcon::dryEnd: return 0xe798;        // water_drop
    case AppIcon::firstCrack: return 0xe80e;    // whatshot
    case AppIcon::secondCrack: return 0xebda;   // volcano
    case AppIcon::drop: return 0xf1e3;          // south: the beans come out
    case AppIcon::coolingEnd: return 0xeb3b;    // ac_unit
    case AppIcon::burner: return 0xef55;        // local_fire_department
    case AppIcon::air: return 0xefd8;           // air
    case AppIcon::drum: return 0xe41a;          // rotate_right
    case AppIcon::damper: return 0xe429;        // tune
    case AppIcon::pressure: return 0xe9e4;      // speed
    case AppIcon::temperature: return 0xe1ff;   // device_thermostat
    case AppIcon::info: return 0xe88e;          // info
    case AppIcon::success: return 0xe86c;       // check_circle
    case AppIcon::warning: return 0xe002;       // warning
    case AppIcon::error: return 0xe000;         // error
    case AppIcon::close: return 0xe5cd;         // close
    case AppIcon::sync: return 0xe627;          // sync
    case AppIcon::reset: return 0xf053;         // restart_alt
    case AppIcon::folder: return 0xe2c8;        // folder_open
    case AppIcon::add: return 0xe145;           // add
    case AppIcon::remove: return 0xe15b;        // remove
    case AppIcon::edit: return 0xe3c9;          // edit
    case AppIcon::trash: return 0xe872;   // delete
    case AppIcon::palette: return 0xe40a;       // palette
    case AppIcon::language: return 0xe894;      // language
    case AppIcon::darkMode: return 0xe51c;      // dark_mode
    case AppIcon::lightMode: return 0xe518;     // light_mode
    case AppIcon::visible: return 0xe8f4;       // visibility
    case AppIcon::hidden: return 0xe8f5;        // visibility_off
    case AppIcon::dragHandle: return 0xe945;    // drag_indicator
    case AppIcon::tune: return 0xe429;          // tune
    case AppIcon::power: return 0xe8ac;         // power_settings_new
    case AppIcon::science: return 0xea4b;       // science
    case AppIcon::monitoring: return 0xe8f4;    // visibility (an eye)
    }
    // This fallback for a value outside the listed cases is the same code point as info.
    return 0xe88e;
}

QFont icon_font(int pixel_size)
{
    QFont font(family());
    font.setPixelSize(pixel_size);
    font.setStyleStrategy(QFont::NoFontMerging);  // a missing glyph stays blank instead of borrowing a letter
    return font;
}

QString icon_text(AppIcon icon)
{
    const char32_t codepoint = icon_codepoint(icon);
    // Every code point above is below 0x10000, so the string is a single QChar.
    return QString::fromUcs4(&codepoint, 1);
}

QIcon app_icon(AppIcon icon, const QColor &color)
{
    QIcon out;
    add_sizes(out, icon, color, QIcon::Off);
    return out;
}

QIcon app_icon(AppIcon icon, const QColor &color, const QColor &checked_color)
{
    QIcon out;
    add_sizes(out, icon, color, QIcon::Off);
    // The On pixmaps carry the checked colour, and the Off pixmaps keep the unchecked one.
    add_sizes(out, icon, checked_color, QIcon::On);
    return out;
}

}  // namespace quelvane::ui
