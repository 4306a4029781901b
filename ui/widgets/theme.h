#pragma once

#include <QPalette>
#include <QString>

namespace quelvane::ui {

/// "light" selects the light theme; every other value ("system", "dark", unknown) the dark one.
bool is_light_theme(const QString &themeMode);

/// The colours of one theme.
struct ThemeColors
{
    QPalette palette;
    QString accent;
    QString connected;
    QString error;
    QString warning;
    QString errorText;    // error messages
    QString warningText;  // warnings in text
    QString info;
    QString panel;
    QString muted;
    QString line;  // borders of cards and hovered rows
};

ThemeColors theme_colors(bool light);

/// Applies the theme to the whole application (palette and the shell's style sheet).
void apply_theme(bool light);

}  // namespace quelvane::ui
