/*
 * Paints a finished roast's phase shares as adjoining coloured segments across the full width, and
 * writes the share inside each segment of at least 15 %.
 */
#include "screens/roasting/phase_share_bar.h"

#include <QPainter>

#include <cmath>

namespace quelvane::ui {

namespace {

constexpr double labelled_share = 15;

}  // namespace

PhaseShareBar::PhaseShareBar(std::vector<PhaseShare> phases, QWidget *parent)
    : QWidget(parent), m_phases(std::move(phases))
{
    // Keeps the bar at least as high as the 22 px of sizeHint.
    setMinimumHeight(sizeHint().height());
}

QString PhaseShareBar::segmentText(double percentage)
{
    return percentage >= labelled_share ? QString::number(std::lround(percentage)) + QLatin1Char('%') : QString();
}

void PhaseShareBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    double total = 0;
    for (const PhaseShare &phase : m_phases)
        total += std::max(phase.percentage, 0.0);
    // Negative shares count as zero, so when no share is positive nothing is painted.
    if (total <= 0)
        return;
    double left = 0;
    for (const PhaseShare &phase : m_phases) {
        // Widths are scaled by the total, not by 100: shares of 30, 50 and 20 on a 500 px bar give
        // 150, 250 and 100 px, and the bar fills even when the shares do not sum to 100.
        const double width = std::max(phase.percentage, 0.0) / total * this->width();
        const QRectF segment(left, 0, width, height());
        painter.fillRect(segment, phase.colour);
        // Dark text on the light phase colours, light text on dark ones.
        painter.setPen(phase.colour.lightnessF() > 0.55 ? QColor(Qt::black) : QColor(Qt::white));
        // The text uses the raw share, rounded: 14.9 shows nothing and 49.5 shows 50%.
        painter.drawText(segment, Qt::AlignCenter, segmentText(phase.percentage));
        left += width;
    }
}

}  // namespace quelvane::ui
