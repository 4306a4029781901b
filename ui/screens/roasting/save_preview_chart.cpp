/*
 * Turns the chart settings into a SavePreviewScale and draws a small, static chart of a recorded
 * roast: BT, ET and a smoothed rate of rise over a dashed temperature grid, with time labels below
 * and a legend above. The smoothed rate of rise and the time range are worked out once in the
 * constructor; paintEvent only maps the stored values to pixels. The time range grows to cover the
 * whole recording, while the temperature and rate-of-rise ranges are taken from the settings as
 * they are.
 */
#include "screens/roasting/save_preview_chart.h"

#include "roasting/units.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {

namespace {

// Number of samples in the trailing average, the current one included.
constexpr int ror_window = 15;

// Half opacity for ET and rate of rise, so the full-colour BT curve stands out.
QColor at_half(QColor colour)
{
    colour.setAlphaF(0.5);
    return colour;
}

// A settings colour is used only when its key is present and names a valid colour; otherwise the
// default stays.
QColor colour_of(const ChartSettings &settings, const char *key, const QColor &fallback)
{
    const auto found = settings.colors.find(QLatin1String(key));
    return found != settings.colors.end() && QColor::isValidColorName(found->second) ? QColor(found->second) : fallback;
}

}  // namespace

// Time settings that do not parse keep the scale's own defaults; the axis ranges and steps are
// copied without checks.
SavePreviewScale save_preview_scale(const ChartSettings &settings)
{
    SavePreviewScale scale;
    scale.time_min = parse_time_setting(settings.timeAxis.min.toStdString()).value_or(scale.time_min);
    scale.time_max = parse_time_setting(settings.timeAxis.max.toStdString()).value_or(scale.time_max);
    scale.time_step = parse_time_setting(settings.timeAxis.step.toStdString()).value_or(scale.time_step);
    scale.temperature_min = settings.measurementAxis.min;
    scale.temperature_max = settings.measurementAxis.max;
    scale.temperature_step = settings.measurementAxis.step;
    scale.ror_min = settings.rorAxis.min;
    scale.ror_max = settings.rorAxis.max;
    scale.bt = colour_of(settings, "beans", scale.bt);
    scale.et = colour_of(settings, "air", scale.et);
    scale.ror = colour_of(settings, "ror", scale.ror);
    return scale;
}

// Each point gets the mean of the finite rates among itself and up to 14 points before it, clamped
// to the axis range; e.g. point 3 averages points 0 to 3, point 20 averages 6 to 20. A window with
// no finite rate leaves the point empty, which breaks the curve there.
std::vector<std::optional<double>> preview_ror(const std::vector<DataPoint> &points, double ror_min, double ror_max)
{
    std::vector<std::optional<double>> averaged(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        double sum = 0;
        int count = 0;
        // Written this way so the unsigned start index cannot wrap below zero for the first
        // points.
        for (std::size_t j = i + 1 > ror_window ? i + 1 - ror_window : 0; j <= i; ++j)
            if (std::isfinite(points[j].ror)) {
                sum += points[j].ror;
                ++count;
            }
        if (count > 0)
            averaged[i] = std::clamp(sum / count, ror_min, ror_max);
    }
    return averaged;
}

SavePreviewChart::SavePreviewChart(std::vector<DataPoint> points, SavePreviewScale scale, QString no_data_text,
                                   QWidget *parent)
    : QWidget(parent), m_points(std::move(points)), m_scale(scale), m_no_data(std::move(no_data_text))
{
    m_ror = preview_ror(m_points, m_scale.ror_min, m_scale.ror_max);
    m_time_min = m_scale.time_min;
    m_time_max = m_scale.time_max;
    // Front and back are taken as the first and last timestamps, widening the configured range
    // when the roast runs past it.
    if (!m_points.empty()) {
        m_time_min = std::min(m_time_min, m_points.front().timestamp);
        m_time_max = std::max(m_time_max, m_points.back().timestamp);
    }
    setMinimumSize(sizeHint());
}

void SavePreviewChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    painter.fillRect(rect(), palette().color(QPalette::Base));

    if (m_points.size() < 2) {
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, m_no_data);
        return;
    }

    const QFontMetrics metrics(font());
    const QRectF plot = QRectF(rect()).adjusted(6, metrics.height() + 6, -6, -(metrics.height() + 4));
    // Each span is at least 1 so a range whose min equals its max cannot divide by zero.
    const double time_span = std::max(m_time_max - m_time_min, 1.0);
    const double temperature_span = std::max(m_scale.temperature_max - m_scale.temperature_min, 1.0);
    const double ror_span = std::max(m_scale.ror_max - m_scale.ror_min, 1.0);
    auto x = [&](double time) { return plot.left() + (time - m_time_min) / time_span * plot.width(); };
    auto y_temperature = [&](double celsius) {
        return plot.bottom() - (celsius - m_scale.temperature_min) / temperature_span * plot.height();
    };
    auto y_ror = [&](double ror) { return plot.bottom() - (ror - m_scale.ror_min) / ror_span * plot.height(); };

    // Dashed grid lines at each temperature step.
    QColor grid = text;
    grid.setAlphaF(0.2);
    painter.setPen(QPen(grid, 0.5, Qt::DashLine));
    // A zero or negative step would never end the loop; the small tolerance keeps the last line at
    // the maximum despite floating-point sums.
    if (m_scale.temperature_step > 0)
        for (double t = m_scale.temperature_min; t <= m_scale.temperature_max + 1e-9; t += m_scale.temperature_step)
            painter.drawLine(QPointF(plot.left(), y_temperature(t)), QPointF(plot.right(), y_temperature(t)));

    // Time labels at each step of the time axis, as minutes and seconds; a label that would run into
    // the one before it is left out, so a long roast in a small drawing stays readable.
    painter.setPen(text);
    if (m_scale.time_step > 0) {
        // Labels start at the first multiple of the step at or after the start, e.g. a start of
        // -20 s with a 60 s step gives 0:00 first.
        const double first = std::ceil(m_time_min / m_scale.time_step) * m_scale.time_step;
        double last_right = -1e9;
        for (double t = first; t <= m_time_max + 1e-9; t += m_scale.time_step) {
            const QString label = QString::fromStdString(format_roast_time(t));
            const double width = metrics.horizontalAdvance(label);
            // Centred under its time, but moved to stay inside the widget at either edge.
            const double left = std::clamp(x(t) - width / 2, 0.0, static_cast<double>(this->width()) - width);
            if (left < last_right + metrics.horizontalAdvance(QLatin1Char(' ')))
                continue;
            painter.drawText(QPointF(left, height() - 3), label);
            last_right = left + width;
        }
    }

    // Builds one path, starting a new segment after any empty value so gaps are not bridged.
    auto curve = [&](auto value_of, auto y_of) {
        QPainterPath path;
        bool open = false;
        for (std::size_t i = 0; i < m_points.size(); ++i) {
            const std::optional<double> value = value_of(i);
            if (!value) {
                open = false;
                continue;
            }
            const QPointF point(x(m_points[i].timestamp), y_of(*value));
            if (open)
                path.lineTo(point);
            else
                path.moveTo(point);
            open = true;
        }
        return path;
    };
    painter.save();
    // Clipping keeps temperatures outside the axis range from drawing over the legend and time
    // labels.
    painter.setClipRect(plot);
    // Drawn in this order so BT lies on top of ET and the rate of rise.
    painter.setPen(QPen(at_half(m_scale.ror), 0.8));
    painter.drawPath(curve([&](std::size_t i) { return m_ror[i]; }, y_ror));
    painter.setPen(QPen(at_half(m_scale.et), 1.0));
    painter.drawPath(curve([&](std::size_t i) { return std::optional(m_points[i].et); }, y_temperature));
    painter.setPen(QPen(m_scale.bt, 1.5));
    painter.drawPath(curve([&](std::size_t i) { return std::optional(m_points[i].bt); }, y_temperature));
    painter.restore();

    // The legend, top left.
    double left = plot.left();
    const double baseline = metrics.ascent() + 2;
    for (const auto &[label, colour] : {std::pair{QStringLiteral("BT"), m_scale.bt},
                                        std::pair{QStringLiteral("ET"), at_half(m_scale.et)},
                                        std::pair{QStringLiteral("RoR"), at_half(m_scale.ror)}}) {
        painter.setPen(QPen(colour, 2));
        painter.drawLine(QPointF(left, baseline - metrics.ascent() / 3.0), QPointF(left + 12, baseline - metrics.ascent() / 3.0));
        painter.setPen(text);
        painter.drawText(QPointF(left + 15, baseline), label);
        // Moves past the 12-pixel swatch, its 3-pixel gap, the label and a 12-pixel space before
        // the next entry.
        left += 15 + metrics.horizontalAdvance(label) + 12;
    }
}

}  // namespace quelvane::ui
