/*
 * Two QCustomPlot tickers that work out their own tick positions and labels. The time ticker asks
 * tick_spacing for a spacing from its step, the visible span and the axis length in pixels. It
 * then lists every multiple of that spacing inside the range and labels each as roast time. The
 * value ticker takes positions held in °C from temperature_ticks or ror_ticks and labels each one
 * converted into the display unit. Both leave the sub-ticks empty.
 */
#include "widgets/chart_tickers.h"

#include "roasting/chart_axes.h"

#include <cmath>

namespace quelvane::ui {

void RoastTimeTicker::generate(const QCPRange &range, const QLocale &, QChar, int, QVector<double> &ticks,
                               QVector<double> *subTicks, QVector<QString> *tickLabels)
{
    ticks.clear();
    const double spacing = tick_spacing(m_step, range.size(), m_pixels, 50);
    // The first tick is the smallest multiple of spacing at or above range.lower; the 1e-9 slack
    // keeps a bound that sits on a multiple from being skipped through rounding. For example,
    // lower 61 with spacing 60 gives ceil(1.0167) = 2, so the first tick is 120.
    for (double t = std::ceil(range.lower / spacing - 1e-9) * spacing; t <= range.upper + 1e-9; t += spacing)
        ticks.append(std::abs(t) < 1e-9 ? 0.0 : t);
    if (subTicks)
        subTicks->clear();
    if (tickLabels) {
        tickLabels->clear();
        for (const double t : ticks)
            tickLabels->append(QString::fromStdString(format_roast_time(t)));
    }
}

void DisplayUnitTicker::generate(const QCPRange &range, const QLocale &locale, QChar, int, QVector<double> &ticks,
                                 QVector<double> *subTicks, QVector<QString> *tickLabels)
{
    const auto values = m_kind == Kind::temperature
                            ? temperature_ticks(range.lower, range.upper, m_step, m_unit, m_pixels, m_min_pixels)
                            : ror_ticks(range.lower, range.upper, m_step, m_unit, m_pixels, m_min_pixels);
    ticks = QVector<double>(values.begin(), values.end());
    if (subTicks)
        subTicks->clear();
    if (tickLabels) {
        tickLabels->clear();
        for (const double v : ticks) {
            const double shown = m_kind == Kind::temperature ? to_display_temperature(v, m_unit)
                                                             : to_display_delta(v, m_unit);
            // Labels are rounded to whole display units and written in the axis locale.
            tickLabels->append(locale.toString(std::round(shown), 'f', 0));
        }
    }
}

}  // namespace quelvane::ui
