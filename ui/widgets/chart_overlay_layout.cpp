/*
 * Computes in pixels where each chart overlay goes, without painting anything. A PlotFrame maps
 * chart x, °C and control values linearly onto the plot rectangle. The overlay functions turn
 * phase boxes, phase ranges, roast events, reference marks and control steps into rectangles,
 * points and polygons, which the drawing item paints. Every fixed size is given in pixels and
 * multiplied by the frame's ratio. The colour helpers compute WCAG luminance and darken pale
 * series colours for the light theme.
 */
#include "widgets/chart_overlay_layout.h"

#include <algorithm>
#include <cmath>

namespace quelvane::ui {
namespace {

QColor with_alpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

// A linear map from [lower, upper] onto [from, to]; an empty range maps every value onto from. For
// example, 480 on 0 to 960 mapped onto pixels 100 to 900 gives 500.
double scale(double value, double lower, double upper, double from, double to)
{
    if (upper == lower)
        return from;
    return from + (value - lower) / (upper - lower) * (to - from);
}

std::size_t phase_index(PhaseKind kind)
{
    // The phase kind's value is used directly as the index into the phase colours and the strip
    // names.
    return static_cast<std::size_t>(kind);
}

QString time_text(double seconds)
{
    return QString::fromStdString(format_roast_time(seconds));
}

}  // namespace

double relative_luminance(const QColor &colour)
{
    // Each sRGB channel (0 to 1) is linearised before weighting, so 0.5 becomes about 0.214.
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor themed_series_colour(const QColor &colour, bool dark)
{
    if (dark)
        return colour;
    // 3 : 1 against white means a luminance of at most 0.3.
    QColor out = colour;
    // Each step divides the colour's value by 1.1. The 20-step cap ends the loop for a colour that
    // never gets dark enough.
    for (int i = 0; i < 20 && relative_luminance(out) > 0.3; ++i)
        out = out.darker(110);
    out.setAlpha(colour.alpha());
    return out;
}

double PlotFrame::x_pixel(double x) const
{
    return scale(x, x_lower, x_upper, rect.left(), rect.right());
}

double PlotFrame::y_pixel(double celsius) const
{
    // Lower and upper are swapped, so higher temperatures map to smaller y, which is higher on
    // screen.
    return scale(celsius, y_lower, y_upper, rect.bottom(), rect.top());
}

double PlotFrame::control_pixel(double value) const
{
    return scale(value, control_lower, control_upper, rect.bottom(), rect.top());
}

std::vector<OverlayBox> phase_box_overlays(const std::vector<ChartPhaseBox> &boxes, double charge_time,
                                           const PhaseColours &colours, const PlotFrame &frame, bool with_text)
{
    std::vector<OverlayBox> out;
    const double top = frame.rect.top() + 4 * frame.ratio;
    const double height = 22 * frame.ratio;
    for (const auto &box : boxes) {
        // Box times are absolute; subtracting charge_time puts them on the chart's x. Each side is
        // clamped to the plot, and a box wholly outside it gives right ≤ left and is dropped.
        const double left = std::max(frame.rect.left(), frame.x_pixel(box.start_time - charge_time));
        const double right = std::min(frame.rect.right(), frame.x_pixel(box.end_time - charge_time));
        if (right <= left)
            continue;
        const QColor colour = colours[phase_index(box.color)];
        OverlayBox shape{QRectF(left, top, right - left, height), with_alpha(colour, 0x25), with_alpha(colour, 0x60), {}};
        if (with_text && shape.rect.width() > 50 * frame.ratio) {
            // The first line is the duration text, two spaces, then the share to one decimal with
            // a percent sign; for example, 42.35 shows as 42.4%.
            shape.lines << time_text(box.duration) + QStringLiteral("  ") + QString::number(box.percent, 'f', 1) + QLatin1Char('%');
            // The rise is a °C difference whatever the display unit; it says so.
            shape.lines << QString::number(box.bt_rise, 'f', 1) + QStringLiteral("°C");
        }
        out.push_back(std::move(shape));
    }
    return out;
}

std::vector<OverlayBox> strip_overlays(const std::array<quelvane::PhaseRange, 3> &ranges, const PhaseColours &colours,
                                       const std::array<QString, 3> &names, const PlotFrame &frame, bool with_text)
{
    std::vector<OverlayBox> out;
    const double height = 6 * frame.ratio;
    const double top = frame.rect.bottom() - height;
    for (const auto &share : temperature_strip(ranges)) {
        // Shares are used as fractions of the plot width. For example, start 0.25 and width 0.5 on
        // an 800 px plot give a box from left + 200 to left + 600.
        const double left = frame.rect.left() + share.start * frame.rect.width();
        const double width = share.width * frame.rect.width();
        if (width <= 0)
            continue;
        const auto index = phase_index(share.phase);
        OverlayBox shape{QRectF(left, top, width, height), with_alpha(colours[index], 0x60), QColor(), {}};
        if (with_text && width > 30 * frame.ratio)
            shape.lines << names[index];
        out.push_back(std::move(shape));
    }
    return out;
}

std::vector<OverlayBox> phase_band_overlays(const std::array<quelvane::PhaseRange, 3> &ranges, const PhaseColours &colours,
                                            const PlotFrame &frame)
{
    std::vector<OverlayBox> out;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // A phase's min and max may come in either order; the larger one maps to the top. Each
        // band is clamped to the plot, and a band outside it is dropped.
        const double top = std::max(frame.rect.top(), frame.y_pixel(std::max(ranges[i].min, ranges[i].max)));
        const double bottom = std::min(frame.rect.bottom(), frame.y_pixel(std::min(ranges[i].min, ranges[i].max)));
        if (bottom <= top)
            continue;
        QColor fill = colours[i];
        // The bands are filled at 20% opacity so the curves drawn over them stay readable.
        fill.setAlphaF(0.2f);
        out.push_back({QRectF(frame.rect.left(), top, frame.rect.width(), bottom - top), fill, QColor(), {}});
    }
    return out;
}

std::vector<EventMarker> event_markers(const std::vector<RoastEvent> &events, double charge_time, TemperatureUnit unit,
                                       const PlotFrame &frame, const QFontMetricsF &title_metrics,
                                       const QFontMetricsF &detail_metrics)
{
    std::vector<EventMarker> out;
    const double gap = 6 * frame.ratio;
    for (const auto &event : events) {
        const double chart_x = event.time - charge_time;
        // Events outside the visible x range get no marker, so later labels only avoid the labels
        // that are shown.
        if (chart_x < frame.x_lower || chart_x > frame.x_upper)
            continue;
        const auto &info = event_type_info(event.type);
        EventMarker marker;
        marker.type = event.type;
        marker.x = frame.x_pixel(chart_x);
        marker.title = QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size()));
        const auto since_charge = time_text(std::abs(chart_x));
        // A BT of zero or below counts as none. The time shows a minus sign for events before
        // charge, with the magnitude taken from abs.
        marker.detail = QString::fromStdString(format_temperature(event.bt > 0 ? std::optional(event.bt) : std::nullopt, unit))
                        + QStringLiteral(", ") + (chart_x < 0 ? QStringLiteral("-") : QStringLiteral("+")) + since_charge;

        const double width = std::max(title_metrics.horizontalAdvance(marker.title),
                                      detail_metrics.horizontalAdvance(marker.detail));
        // The height matches how the label is drawn: the title height plus 1.3 detail heights.
        const double height = title_metrics.height() + detail_metrics.height() * 1.3;
        double top = 0;
        if (event.bt > 0) {
            marker.dot = QPointF(marker.x, frame.y_pixel(event.bt));
            top = marker.dot->y() + 8 * frame.ratio;
        } else {
            // Without a dot, the label's bottom sits 30 px above the plot's bottom edge.
            top = frame.rect.bottom() - 30 * frame.ratio - height;
        }
        // When the label would run past the right edge, it is placed to the marker's left instead
        // and right-aligned.
        marker.label_right_aligned = marker.x + gap + width > frame.rect.right();
        const double left = marker.label_right_aligned ? marker.x - gap - width : marker.x + gap;
        QRectF label(left, top, width, height);
        // Events close together (dry end and first crack on a fast roast) would print over each other.
        for (bool moved = true; moved;) {
            moved = false;
            for (const auto &earlier : out) {
                if (earlier.label.intersects(label)) {
                    label.moveTop(earlier.label.bottom() + 2 * frame.ratio);
                    moved = true;
                }
            }
        }
        // A label whose bottom comes within 8 px of the plot's bottom is moved so that it ends 8
        // px above its dot, or above the bottom edge when it has no dot.
        if (label.bottom() > frame.rect.bottom() - 8 * frame.ratio) {
            // No room below: above the dot instead.
            const double anchor = marker.dot ? marker.dot->y() : frame.rect.bottom();
            label.moveBottom(anchor - 8 * frame.ratio);
        }
        marker.label = label;
        out.push_back(std::move(marker));
    }
    return out;
}

std::vector<ReferenceMarker> reference_markers(const ReferenceMarks &marks, const PlotFrame &frame)
{
    std::vector<ReferenceMarker> out;
    const struct
    {
        const char *label;
        const char *colour;
        std::optional<double> time;
    } kinds[] = {{"TP", "#60a5fa", marks.turning_point}, {"FC", "#f59e0b", marks.first_crack}, {"DROP", "#ef4444", marks.drop}};
    const double half = 5 * frame.ratio;
    const double centre_y = frame.rect.top() + 36 * frame.ratio;  // below the phase boxes
    for (const auto &kind : kinds) {
        if (!kind.time || *kind.time < frame.x_lower || *kind.time > frame.x_upper)
            continue;
        ReferenceMarker marker;
        marker.label = QString::fromLatin1(kind.label);
        marker.colour = QColor(QString::fromLatin1(kind.colour));
        marker.x = frame.x_pixel(*kind.time);
        // The diamond's points are top, right, bottom and left, each 5 px from the centre.
        marker.diamond << QPointF(marker.x, centre_y - half) << QPointF(marker.x + half, centre_y)
                       << QPointF(marker.x, centre_y + half) << QPointF(marker.x - half, centre_y);
        out.push_back(std::move(marker));
    }
    return out;
}

QPolygonF stepped_line(const std::vector<ControlStep> &steps, double end, const PlotFrame &frame)
{
    QPolygonF line;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const double y = frame.control_pixel(steps[i].value);
        line << QPointF(frame.x_pixel(steps[i].time), y);
        // Each step adds two points: its start, and the next step's time at the same value, which
        // gives the stair shape. The last step runs to end, or stays a single point when end is
        // earlier. For example, steps (0, 60) and (300, 80) with end 600 give x 0, 300, 300, 600
        // with values 60, 60, 80, 80.
        const double next = i + 1 < steps.size() ? steps[i + 1].time : std::max(end, steps[i].time);
        line << QPointF(frame.x_pixel(next), y);
    }
    return line;
}

}  // namespace quelvane::ui
