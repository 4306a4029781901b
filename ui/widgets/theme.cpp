/*
 * Builds the application's light and dark colour sets and installs them. theme_colors fills a
 * QPalette plus named colour strings for roles a palette has no slot for, and changes nothing
 * itself. apply_theme switches to the Fusion style, sets that palette, records the choice as an
 * application property and fills the named colours into one style sheet keyed by object names and
 * dynamic properties.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QStyleFactory>

namespace quelvane::ui {

// An exact, case-sensitive match: "Light" or " light" fall to the dark theme.
bool is_light_theme(const QString &themeMode)
{
    return themeMode == QStringLiteral("light");
}

ThemeColors theme_colors(bool light)
{
    ThemeColors colors;
    QPalette &p = colors.palette;
    // Window and text colours swap between the themes: each theme's text colour is the other's
    // window colour.
    const QColor window = light ? QColor(0xf5, 0xf5, 0xf4) : QColor(0x1c, 0x19, 0x17);
    const QColor base = light ? QColor(0xff, 0xff, 0xff) : QColor(0x29, 0x25, 0x24);
    const QColor text = light ? QColor(0x1c, 0x19, 0x17) : QColor(0xf5, 0xf5, 0xf4);
    const QColor button = light ? QColor(0xe7, 0xe5, 0xe4) : QColor(0x44, 0x40, 0x3c);
    // Dark enough that white text on it reads as body text does (WCAG AA, 4.5:1).
    const QColor highlight(0xb4, 0x53, 0x09);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    // Alternate rows take the window colour, so striped views alternate between base and window.
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    // Tool tips take the field colours of the theme rather than the platform's own.
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, light ? QColor(0x57, 0x53, 0x4e) : QColor(0xa8, 0xa2, 0x9e));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    // In the light theme links share the accent; the dark theme gives them a colour of their own.
    p.setColor(QPalette::Link, light ? highlight : QColor(0xf5, 0x9e, 0x0b));
    // Only text and button text get a disabled colour of their own here.
    p.setColor(QPalette::Disabled, QPalette::Text, light ? QColor(0xa8, 0xa2, 0x9e) : QColor(0x78, 0x71, 0x6c));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, light ? QColor(0xa8, 0xa2, 0x9e) : QColor(0x78, 0x71, 0x6c));
    // The accent is the highlight as a "#rrggbb" string, so the style sheet and the palette use
    // one colour.
    colors.accent = highlight.name();
    // The four status colours are the same in both themes.
    colors.connected = QStringLiteral("#22c55e");
    colors.error = QStringLiteral("#ef4444");
    colors.warning = QStringLiteral("#f59e0b");
    colors.info = QStringLiteral("#3b82f6");
    colors.panel = light ? QStringLiteral("#e7e5e4") : QStringLiteral("#0c0a09");
    colors.muted = light ? QStringLiteral("#57534e") : QStringLiteral("#a8a29e");
    // Red and amber as text, readable on the window and on fields; the brighter ones above are for
    // borders, dots and marks.
    colors.errorText = light ? QStringLiteral("#b91c1c") : QStringLiteral("#f87171");
    colors.warningText = light ? QStringLiteral("#92400e") : QStringLiteral("#f59e0b");
    colors.line = light ? QStringLiteral("#d6d3d1") : QStringLiteral("#44403c");
    return colors;
}

void apply_theme(bool light)
{
    const ThemeColors colors = theme_colors(light);
    // create returns null when the style is not available; the current style is then kept.
    if (auto *style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setPalette(colors.palette);
    // The palette is already set at this point; the property and the style sheet need a
    // QApplication and are skipped when the core application is not one.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (app == nullptr)
        return;
    // Records the chosen theme on the application object, where any widget can read it.
    app->setProperty("quelvaneLightTheme", light);
    // The placeholders are filled in argument order: %1 panel, %2 accent, %3 muted, %4 error, %5
    // connected, %6 warning, %7 info, %8 line, %9 errorText, %10 warningText. A new colour is
    // appended as %11 with its argument at the end. White text on the accent matches the palette's
    // highlighted text.
    app->setStyleSheet(QStringLiteral(
        "#navBar { background: %1; }"
        "#navBar QToolButton { border: none; border-radius: 8px; padding: 6px; font-size: 11px; }"
        "#navBar QToolButton:checked { background: %2; color: white; }"
        "#appMark { color: %2; font-weight: bold; font-size: 18px; }"
        "#userBadge { background: %2; color: white; border-radius: 16px; font-weight: bold; }"
        "#viewHeading { font-size: 22px; font-weight: bold; }"
        "#authCard { background: palette(base); border-radius: 12px; }"
        "#authTitle { font-size: 24px; font-weight: bold; }"
        "#authTagline, #mutedText { color: %3; }"
        "#errorText { color: %9; }"
        "QLabel[warningText=\"true\"] { color: %10; font-weight: 600; }"
        "#toast { background: palette(base); border: 1px solid %3; border-radius: 8px; }"
        "#toast[variant=\"success\"] { border-left: 4px solid %5; }"
        "#toast[variant=\"warning\"] { border-left: 4px solid %6; }"
        "#toast[variant=\"error\"] { border-left: 4px solid %4; }"
        "#toast[variant=\"info\"] { border-left: 4px solid %7; }"
        "#sectionList { background: %1; border: none; padding: 16px 10px; outline: 0; }"
        "#sectionList::item { padding: 9px 12px; border-radius: 6px; }"
        "#sectionList::item:hover { background: %8; }"
        "#sectionList::item:selected { background: %2; color: white; }"
        "QGroupBox { font-weight: bold; border: 1px solid %8; border-radius: 8px; margin-top: 14px; padding: 14px 12px 10px 12px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0 4px; }"
        "QPushButton[segment=\"true\"] { border: 1px solid %8; padding: 5px 14px; background: palette(base); }"
        "QPushButton[segment=\"true\"]:checked { background: %2; border-color: %2; color: white; }"
        "#shortcutKey { border: 1px solid %8; border-bottom-width: 2px; border-radius: 4px; padding: 2px 8px;"
        " background: palette(base); font-weight: bold; }"
        "#betaBadge { color: white; background: %2; border-radius: 4px; padding: 1px 6px; font-size: 10px; font-weight: bold; }")
                          .arg(colors.panel, colors.accent, colors.muted, colors.error, colors.connected, colors.warning,
                               colors.info, colors.line, colors.errorText, colors.warningText));
}

}  // namespace quelvane::ui
