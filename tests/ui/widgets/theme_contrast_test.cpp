// Text against its background in both themes, by the WCAG contrast ratio: 4.5:1 for body text,
// 3:1 for large figures and marks.
#include "widgets/keyboard_focus.h"
#include "widgets/theme.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {
namespace {

double relative_luminance(const QColor &colour)
{
    // Each 0–1 channel is linearised from sRGB, small values by a straight divide and the rest by
    // the 2.4 power curve; the weights then make green count far more than blue.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    // The lighter colour always goes on top, so argument order does not matter; black on white
    // gives 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(ThemeContrast, TextIsReadableOnItsBackgroundInBothThemes)
{
    constexpr double body = 4.5;
    constexpr double large = 3.0;
    // Every pair is checked with the dark theme's colours and then the light theme's.
    for (const bool light : {false, true}) {
        const ThemeColors c = theme_colors(light);
        const QPalette &p = c.palette;
        struct Pair
        {
            const char *what;
            QColor text;
            QColor background;
            double least;
        };
        // The accent is held only to the large-mark ratio as a mark on the window, but white text
        // on it must meet the body-text ratio.
        const Pair pairs[] = {
            {"text on window", p.color(QPalette::WindowText), p.color(QPalette::Window), body},
            {"text in fields", p.color(QPalette::Text), p.color(QPalette::Base), body},
            {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), body},
            {"text on panels", p.color(QPalette::WindowText), QColor(c.panel), body},
            {"muted text on window", QColor(c.muted), p.color(QPalette::Window), body},
            {"muted text in fields", QColor(c.muted), p.color(QPalette::Base), body},
            {"muted text on panels", QColor(c.muted), QColor(c.panel), body},
            {"placeholder", p.color(QPalette::PlaceholderText), p.color(QPalette::Base), body},
            {"error text on window", QColor(c.errorText), p.color(QPalette::Window), body},
            {"error text in fields", QColor(c.errorText), p.color(QPalette::Base), body},
            {"warning text on window", QColor(c.warningText), p.color(QPalette::Window), body},
            {"selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), body},
            {"chosen navigation and segments", QColor(Qt::white), QColor(c.accent), body},
            {"links", p.color(QPalette::Link), p.color(QPalette::Window), body},
            {"the accent mark", QColor(c.accent), p.color(QPalette::Window), large},
        };
        // A failure prints the theme, the pair's name and both colours' hex names.
        for (const Pair &pair : pairs)
            EXPECT_GE(contrast(pair.text, pair.background), pair.least)
                << (light ? "light: " : "dark: ") << pair.what << " " << pair.text.name().toStdString() << " on "
                << pair.background.name().toStdString();
    }
}

// The ring around the control the keyboard is on lies outside the control, on whatever the control
// sits on: the window, a field's white or dark grey, the navigation panel.
TEST(ThemeContrast, TheKeyboardsRingStandsOutFromEveryBackgroundInBothThemes)
{
    for (const bool light : {false, true}) {
        const ThemeColors c = theme_colors(light);
        // The ring colour and each background are taken per theme, and 3:1 is required against
        // each one.
        const QColor ring(focus_ring_colour(light));
        const std::pair<const char *, QColor> backgrounds[] = {{"window", c.palette.color(QPalette::Window)},
                                                               {"fields", c.palette.color(QPalette::Base)},
                                                               {"panels", QColor(c.panel)}};
        for (const auto &[what, background] : backgrounds)
            EXPECT_GE(contrast(ring, background), 3.0)
                << (light ? "light: " : "dark: ") << "ring " << ring.name().toStdString() << " on " << what << " "
                << background.name().toStdString();
    }
}

}  // namespace
}  // namespace quelvane::ui
