/*
 * Checks that each AppIcon, from the first enumerator through monitoring, has a glyph in the font
 * icon_font returns and that app_icon actually paints it in the requested colour at 24 px.
 */
#include "widgets/icons.h"

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

TEST(AppIcons, EveryIconIsAGlyphOfTheBuiltInFontAndDrawsInItsColour)
{
    const QFont font = icon_font(24);
    ASSERT_FALSE(font.family().isEmpty()) << "the icon font is not in the program's resources";
    const QFontMetrics metrics(font);
    for (int i = 0; i <= static_cast<int>(AppIcon::monitoring); ++i) {
        const auto icon = static_cast<AppIcon>(i);
        EXPECT_TRUE(metrics.inFontUcs4(icon_codepoint(icon))) << "icon " << i << " has no glyph";

        // Drawn, the glyph leaves pixels of the asked colour (a missing font draws nothing).
        const QImage image = app_icon(icon, QColor(0xd9, 0x77, 0x06)).pixmap(24, 24).toImage();
        // The asked colour has red 217 and blue 6, so nearly opaque pixels with red above 150 and
        // blue below 60 count as drawn in it, while faint anti-aliased edges do not.
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor pixel = image.pixelColor(x, y); pixel.alpha() > 200 && pixel.red() > 150 && pixel.blue() < 60)
                    ++coloured;
        EXPECT_GT(coloured, 10) << "icon " << i << " draws nothing";
    }
}

}  // namespace
}  // namespace quelvane::ui
