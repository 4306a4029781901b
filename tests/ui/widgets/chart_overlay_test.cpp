/*
 * Checks the overlay layout functions that turn roast events, phase ranges, reference times and
 * control steps into pixel rectangles, points and label text, and the theme-dependent darkening of
 * series colours. Every layout call gets the same PlotFrame from frame(), so each expected pixel
 * follows from seconds and degrees by plain arithmetic. events() builds the RoastEventList inputs
 * from (type, time, BT) triples. The phase-box test passes each case through chart_phase_boxes and
 * then phase_box_overlays, giving the latter the charge time found among the events.
 */
#include "widgets/chart_overlay_layout.h"

#include <QFont>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// A plot area of 900 × 500 px at (50, 20): one pixel per second from 0:00, two per °C from 0 to 250.
PlotFrame frame(double x_lower = 0)
{
    PlotFrame f;
    f.rect = QRectF(50, 20, 900, 500);
    f.x_lower = x_lower;
    // x_upper follows x_lower so the window always spans 900 s on 900 px; with x_lower 60 the
    // plot's left edge is 1:00 after charge.
    f.x_upper = x_lower + 900;
    f.y_lower = 0;
    f.y_upper = 250;
    return f;
}

const PhaseColours colours{QColor(0x4a, 0xde, 0x80), QColor(0xd4, 0xa0, 0x17), QColor(0xf9, 0x73, 0x16)};

RoastEventList events(std::initializer_list<std::tuple<EventType, double, double>> marks)
{
    RoastEventList list;
    for (const auto &[type, time, bt] : marks)
        list.add(make_event(type, time, bt, 0, false));
    return list;
}

TEST(ChartOverlayLayout, PhaseBoxesSpanTheirEventsFromChargeAndClipToThePlot)
{
    struct Case
    {
        const char *what;
        RoastEventList events;
        CurveEnd end;
        double x_lower;
        std::vector<std::pair<double, double>> spans;  // left and right pixel of each box
        std::vector<QStringList> texts;
    };
    // Times are measured from charge: in the first case dry end at 270 s is 240 s after charge, so
    // x = 50 + 240 = 290, and its box reads 4:00 and 240 / 570 = 42.1% of the time up to the curve
    // end, with BT change 150 − 200 = −50 °C; the first-crack box runs to the curve end, 570 s → x
    // 620, with 205 − 196 = 9 °C.
    const Case cases[] = {
        {"charge at 30 s, dry end, first crack, recording at 600 s",
         events({{EventType::charge, 30, 200}, {EventType::dry_end, 270, 150}, {EventType::fc_start, 480, 196}}),
         {600, 205}, 0, {{50, 290}, {290, 500}, {500, 620}},
         {{QStringLiteral("4:00  42.1%"), QStringLiteral("-50.0°C")},
          {QStringLiteral("3:30  36.8%"), QStringLiteral("46.0°C")},
          {QStringLiteral("2:00  21.1%"), QStringLiteral("9.0°C")}}},
        {"first crack without dry end; the window starts a minute after charge",
         events({{EventType::charge, 0, 200}, {EventType::fc_start, 400, 196}, {EventType::drop, 430, 205}}),
         {500, 210}, 60, {{50, 390}, {390, 420}},
         {{QStringLiteral("6:40  93.0%"), QStringLiteral("-4.0°C")}, {}}},
        {"no charge: no boxes", events({{EventType::dry_end, 270, 150}}), {600, 205}, 0, {}, {}},
    };
    for (const auto &c : cases) {
        // In the second case the window starts at 60 s, so charge would sit at x −10 and its box
        // is clipped to the left edge 50; with a drop the share is 400 / 430 = 93.0%, and the 30
        // px box from first crack to drop carries no text.
        const auto boxes = phase_box_overlays(chart_phase_boxes(c.events, c.end), c.events.has(EventType::charge) ? c.events.find(EventType::charge)->time : 0,
                                              colours, frame(c.x_lower), true);
        ASSERT_EQ(boxes.size(), c.spans.size()) << c.what;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].rect.left(), c.spans[i].first) << c.what << " box " << i;
            EXPECT_EQ(boxes[i].rect.right(), c.spans[i].second) << c.what << " box " << i;
            EXPECT_EQ(boxes[i].rect.top(), 24) << c.what;  // 4 px below the plot's top
            EXPECT_EQ(boxes[i].rect.height(), 22) << c.what;
            EXPECT_EQ(boxes[i].lines, c.texts[i]) << c.what << " box " << i;  // none in a box of 50 px or less
            EXPECT_EQ(boxes[i].fill.alpha(), 0x25) << c.what;
        }
    }
}

TEST(ChartOverlayLayout, StripAndBandsFollowThePhaseTemperatures)
{
    const std::array<quelvane::PhaseRange, 3> ranges{{{30, 160}, {160, 190}, {190, 300}}};
    const std::array<QString, 3> names{QStringLiteral("Drying"), QStringLiteral("Maillard"), QStringLiteral("Development")};
    const auto strip = strip_overlays(ranges, colours, names, frame(), true);
    ASSERT_EQ(strip.size(), 3u);
    // 270 °C of range over 900 px: drying 130 °C, Maillard 30 °C, development 110 °C.
    EXPECT_NEAR(strip[0].rect.width(), 433.3, 0.1);
    EXPECT_NEAR(strip[1].rect.left(), 483.3, 0.1);
    EXPECT_NEAR(strip[1].rect.width(), 100, 1e-9);
    EXPECT_EQ(strip[0].rect.bottom(), 520);
    EXPECT_EQ(strip[0].rect.height(), 6);
    EXPECT_EQ(strip[1].lines, QStringList{QStringLiteral("Maillard")});

    // Bands use the y scale of 2 px per °C across the full plot width and are clipped to the plot,
    // not dropped, when a range leaves it.
    const auto bands = phase_band_overlays(ranges, colours, frame());
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0].rect, QRectF(50, 200, 900, 260));  // 160 °C at y 200, 30 °C at y 460
    EXPECT_EQ(bands[2].rect.top(), 20);                     // 300 °C is above the axis: clipped
    EXPECT_NEAR(bands[2].fill.alphaF(), 0.2, 0.01);
}

TEST(ChartOverlayLayout, EventLabelsHangBesideTheirDotsAndNeverOverlap)
{
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const auto list = events({{EventType::charge, 30, 200},
                              {EventType::tp, 120, 95},
                              {EventType::dry_end, 300, 150},
                              {EventType::fc_start, 310, 152},
                              {EventType::drop, 925, 0},
                              {EventType::sc_start, 2000, 220}});
    // With charge at 30 s each marker's x is 50 + time − 30; temperatures go in as °C and only the
    // text is converted, so TP's 95 °C reads 203.0 °F while its dot sits at y 20 + (250 − 95) × 2
    // = 330.
    const auto markers = event_markers(list.events(), 30, TemperatureUnit::fahrenheit, frame(), metrics, metrics);
    ASSERT_EQ(markers.size(), 5u);  // second crack lies beyond the window

    const auto &tp = markers[1];
    EXPECT_EQ(tp.x, 140);
    ASSERT_TRUE(tp.dot);
    EXPECT_EQ(*tp.dot, QPointF(140, 330));
    // Below and right of the dot, where a rising bean curve has already passed.
    EXPECT_EQ(tp.label.topLeft(), QPointF(146, 338));
    EXPECT_EQ(tp.title, QStringLiteral("TP"));
    EXPECT_EQ(tp.detail, QStringLiteral("203.0 °F, +1:30"));

    const auto &dry = markers[2];
    const auto &fc = markers[3];
    EXPECT_FALSE(dry.label.intersects(fc.label));
    EXPECT_GE(fc.label.top(), dry.label.bottom());

    // Drop at 925 s lands at x 945, 5 px from the right edge, so its label flips to the left of
    // the line; a BT of 0 gives no dot and a dash in the text, and 895 s after charge reads
    // +14:55.
    const auto &drop = markers[4];  // at the right edge and without a BT
    EXPECT_FALSE(drop.dot);
    EXPECT_TRUE(drop.label_right_aligned);
    EXPECT_EQ(drop.label.right(), drop.x - 6);
    EXPECT_EQ(drop.label.bottom(), 520 - 30);
    EXPECT_EQ(drop.detail, QStringLiteral("-, +14:55"));
}

TEST(ChartOverlayLayout, ReferenceMarksAndStepLinesSitOnTheirTimes)
{
    const auto marks = reference_markers({60.0, 480.0, std::nullopt}, frame());
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[1].label, QStringLiteral("FC"));
    EXPECT_EQ(marks[1].x, 530);
    EXPECT_EQ(marks[1].diamond.boundingRect().width(), 10);

    // Burner 80 % from 0:30, 60 % from 4:00, held to the drop at 10:00 (control axis 0-100 %).
    const auto line = stepped_line({{30, 80}, {240, 60}}, 600, frame());
    const QPolygonF expected{QPointF(80, 120), QPointF(290, 120), QPointF(290, 220), QPointF(650, 220)};
    EXPECT_EQ(line, expected);
}

TEST(ChartOverlayLayout, PaleSeriesColoursAreDarkenedOnlyOnTheLightTheme)
{
    const QColor ror(QStringLiteral("#e8c840"));
    // Passing true leaves the colour untouched; on the light theme luminance 0.3 gives (1 + 0.05)
    // / (0.3 + 0.05) = 3 against white.
    EXPECT_EQ(themed_series_colour(ror, true), ror);
    const QColor light = themed_series_colour(ror, false);
    EXPECT_LE(relative_luminance(light), 0.3);  // at least 3 : 1 against white
    EXPECT_GT(light.hue() - ror.hue(), -10);     // still the RoR's yellow, darker
    const QColor strong(QStringLiteral("#6b21a8"));
    EXPECT_EQ(themed_series_colour(strong, false), strong);
}

}  // namespace
}  // namespace quelvane::ui
