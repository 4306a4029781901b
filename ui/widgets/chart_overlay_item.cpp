/*
 * Paints the chart's overlays onto a plot layer on every redraw. draw reads the current plot area
 * and axis ranges through frame, then branches on its part. The behind part draws the phase bands;
 * the above part draws the phase boxes, the temperature strip, the reference marks and control
 * lines, and the event markers. The layout functions compute every rectangle and point in pixels;
 * this code only chooses pens, brushes and fonts and paints them. The model is replaced as a whole
 * through setModel and is only read while drawing.
 */
#include "widgets/chart_overlay_item.h"

namespace quelvane::ui {
namespace {

QColor with_alpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// The event type's colour is stored as text and parsed here; a name QColor cannot parse gives an
// invalid colour.
QColor event_colour(EventType type)
{
    const auto &info = event_type_info(type);
    return QColor(QString::fromUtf8(info.color.data(), static_cast<qsizetype>(info.color.size())));
}

}  // namespace

ChartOverlayItem::ChartOverlayItem(QCustomPlot *plot, const QString &layer, Part part, QCPAxis *control_axis)
    : QCPLayerable(plot, layer), m_part(part), m_control_axis(control_axis)
{
}

// ratio is left at 1, so the layout's pixel sizes apply as given. Without a control axis, the
// control range keeps its 0 to 100 default.
PlotFrame ChartOverlayItem::frame() const
{
    auto *plot = parentPlot();
    PlotFrame frame;
    frame.rect = plot->axisRect()->rect();
    frame.x_lower = plot->xAxis->range().lower;
    frame.x_upper = plot->xAxis->range().upper;
    frame.y_lower = plot->yAxis->range().lower;
    frame.y_upper = plot->yAxis->range().upper;
    if (m_control_axis) {
        frame.control_lower = m_control_axis->range().lower;
        frame.control_upper = m_control_axis->range().upper;
    }
    return frame;
}

// drawEvents measures the labels with these same fonts before painting them, so changing a size
// here also resizes the label boxes.
QFont ChartOverlayItem::titleFont() const
{
    QFont font = parentPlot()->font();
    font.setPixelSize(12);
    font.setBold(true);
    return font;
}

QFont ChartOverlayItem::detailFont() const
{
    QFont font = parentPlot()->font();
    font.setPixelSize(11);
    return font;
}

// Clipping to the axis rect keeps anything the layout places past the plot's edges inside the plot
// area.
QRect ChartOverlayItem::clipRect() const
{
    return parentPlot()->axisRect()->rect();
}

void ChartOverlayItem::applyDefaultAntialiasingHint(QCPPainter *painter) const
{
    applyAntialiasingHint(painter, true, QCP::aeItems);
}

void ChartOverlayItem::drawBoxes(QCPPainter *painter, const std::vector<OverlayBox> &boxes, int pixel_size,
                                 bool bold_first) const
{
    QFont font = parentPlot()->font();
    font.setPixelSize(pixel_size);
    QFont bold = font;
    // With bold_first false, bold is the same as font, so both lines look alike.
    bold.setBold(bold_first);
    for (const auto &box : boxes) {
        // An invalid outline, as the strip and band boxes use, draws no border.
        painter->setPen(box.outline.isValid() ? QPen(box.outline, 1) : QPen(Qt::NoPen));
        painter->setBrush(box.fill);
        painter->drawRect(box.rect);
        if (box.lines.isEmpty())
            continue;
        // A pale tint of the phase colour lies under the text: the theme's own text colour reads on it.
        painter->setPen(m_model.dark ? QColor(QStringLiteral("#fafafa")) : QColor(QStringLiteral("#18181b")));
        // A single line is centred in the whole box. Two lines split the box into halves, with the
        // first line on top.
        if (box.lines.size() == 1) {
            painter->setFont(font);
            painter->drawText(box.rect, Qt::AlignCenter, box.lines.front());
            continue;
        }
        const QRectF upper(box.rect.left(), box.rect.top(), box.rect.width(), box.rect.height() / 2);
        const QRectF lower(box.rect.left(), box.rect.center().y(), box.rect.width(), box.rect.height() / 2);
        painter->setFont(bold);
        painter->drawText(upper, Qt::AlignCenter, box.lines[0]);
        painter->setFont(font);
        painter->drawText(lower, Qt::AlignCenter, box.lines[1]);
    }
}

void ChartOverlayItem::draw(QCPPainter *painter)
{
    const PlotFrame f = frame();
    // A plot area with no width or height draws nothing.
    if (f.rect.width() <= 0 || f.rect.height() <= 0)
        return;
    // The behind part only ever draws the phase bands. The above part paints boxes, strip,
    // reference and then events, so the event labels end up on top.
    if (m_part == Part::behind) {
        if (m_model.phase_background)
            drawBoxes(painter, phase_band_overlays(m_model.ranges, m_model.colours, f), 11, false);
        return;
    }
    if (m_model.phase_bar) {
        const auto boxes = chart_phase_boxes(
            [&] {
                // chart_phase_boxes takes a RoastEventList, so one is built from the model's
                // events on each draw.
                RoastEventList list;
                for (const auto &event : m_model.events)
                    list.add(event);
                return list;
            }(),
            m_model.curve_end);
        drawBoxes(painter, phase_box_overlays(boxes, m_model.charge_time, m_model.colours, f, m_model.phase_bar_text), 10, true);
        drawBoxes(painter, strip_overlays(m_model.ranges, m_model.colours, m_model.strip_names, f, m_model.phase_bar_text), 8, false);
    }
    if (m_model.reference_shown)
        drawReference(painter, f);
    drawEvents(painter, f);
}

void ChartOverlayItem::drawEvents(QCPPainter *painter, const PlotFrame &f) const
{
    const QFont title = titleFont();
    const QFont detail = detailFont();
    const auto markers = event_markers(m_model.events, m_model.charge_time, m_model.unit, f, QFontMetricsF(title),
                                       QFontMetricsF(detail));
    const QColor dot_fill(m_model.dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000"));
    const QColor dot_outline(m_model.dark ? QStringLiteral("#1a1a1a") : QStringLiteral("#ffffff"));
    for (const auto &marker : markers) {
        const QColor colour = event_colour(marker.type);
        // At alpha 0x50 the full-height line stays faint, so the curves can be read through it.
        QPen dashed(with_alpha(colour, 0x50), 1);
        dashed.setDashPattern({4, 3});
        painter->setPen(dashed);
        painter->drawLine(QPointF(marker.x, f.rect.top()), QPointF(marker.x, f.rect.bottom()));
        if (marker.dot) {
            painter->setPen(QPen(dot_outline, 1.5));
            painter->setBrush(dot_fill);
            // A 3.5 px dot with a contrasting outline marks the event's BT on the curve.
            painter->drawEllipse(*marker.dot, 3.5, 3.5);
        }
        // A curve may still cross the label (the RoR falls through it): a veil of the plot's own
        // background keeps the text readable over it.
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_model.dark ? QColor(9, 9, 11, 0xb0) : QColor(255, 255, 255, 0xc0));
        // The veil reaches 2 px beyond the label box left and right and 1 px above and below, with
        // rounded corners.
        painter->drawRoundedRect(marker.label.adjusted(-2, -1, 2, 1), 3, 3);
        const auto align = (marker.label_right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop;
        const double title_height = QFontMetricsF(title).height();
        // The pale event colours (dry end's yellow) need the same darkening as the curves on white.
        painter->setPen(themed_series_colour(colour, m_model.dark));
        painter->setFont(title);
        painter->drawText(QRectF(marker.label.left(), marker.label.top(), marker.label.width(), title_height), align, marker.title);
        painter->setPen(m_model.dark ? QColor(QStringLiteral("#d4d4d8")) : QColor(QStringLiteral("#3f3f46")));
        painter->setFont(detail);
        // The detail's top works out to the label top plus one title height (1.3 − 0.3 = 1.0). For
        // example, a 15 px title puts the detail 15 px lower, and the detail gets the label's
        // remaining height.
        painter->drawText(QRectF(marker.label.left(), marker.label.top() + title_height * 1.3 - title_height * 0.3,
                                 marker.label.width(), marker.label.height() - title_height),
                          align, marker.detail);
    }
}

void ChartOverlayItem::drawReference(QCPPainter *painter, const PlotFrame &f) const
{
    QFont label = parentPlot()->font();
    label.setPixelSize(10);
    for (const auto &marker : reference_markers(m_model.reference_marks, f)) {
        painter->setPen(QPen(with_alpha(marker.colour, 0x60), 1));
        // The faint line runs from the diamond's bottom tip down to the plot's bottom edge.
        painter->drawLine(QPointF(marker.x, marker.diamond.boundingRect().bottom()), QPointF(marker.x, f.rect.bottom()));
        painter->setPen(QPen(marker.colour, 1.5));
        painter->setBrush(with_alpha(marker.colour, 0x30));
        painter->drawPolygon(marker.diamond);
        painter->setFont(label);
        painter->setPen(marker.colour);
        // The label is a 60 px wide box centred on the marker. It spans from 30 px to 16 px above
        // the plot's bottom edge.
        painter->drawText(QRectF(marker.x - 30, f.rect.bottom() - 18 - 12, 60, 14), Qt::AlignCenter, marker.label);
    }
    QFont name = parentPlot()->font();
    name.setPixelSize(8);
    name.setBold(true);
    painter->setBrush(Qt::NoBrush);
    for (const auto &control : m_model.reference_controls) {
        const QPolygonF line = stepped_line(control.steps, control.end, f);
        // A channel with no steps gives an empty line and is skipped together with its name.
        if (line.isEmpty())
            continue;
        painter->setPen(QPen(control.colour, 1.5));
        painter->drawPolyline(line);
        if (!control.name.isEmpty()) {
            painter->setFont(name);
            // The name sits 3 px to the right of and 3 px above the first step's start.
            painter->drawText(line.front() + QPointF(3, -3), control.name);
        }
    }
}

}  // namespace quelvane::ui
