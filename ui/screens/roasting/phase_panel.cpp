/*
 * Shows the live roast's phase split as a painted bar, with one legend line per phase below it and
 * the development time and ratio readout above it. The constructor builds the labels and leaves a
 * gap in the column where paintEvent draws the bar. display stores the bar and the readout,
 * rewrites every label and schedules a repaint. setColours reruns display with the stored values
 * so the dots and the bar take the new colours. The test accessors read the labels back, with the
 * markup stripped from the legend.
 */
#include "screens/roasting/phase_panel.h"

#include "roasting/units.h"
#include "screens/roasting/figure_font.h"
#include "screens/roasting/readout_text.h"
#include "services/translator.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include <cmath>

namespace quelvane::ui {
namespace {

// Clamps negatives to zero, floors the rest, then splits it into minutes and seconds without
// wrapping at the hour: 125.7 s gives 02:05, 3725 s gives 62:05 and -3 s gives 00:00.
QString two_digit_time(double seconds)
{
    const auto whole = static_cast<long long>(std::floor(std::max(0.0, seconds)));
    return QStringLiteral("%1:%2").arg(whole / 60, 2, 10, QLatin1Char('0')).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Height of the painted bar in pixels; the constructor reserves it plus 8 px of spacing in the
// column.
constexpr int bar_height = 26;

}  // namespace

PhasePanel::PhasePanel(const Translator &translator, QWidget *parent) : QWidget(parent), m_translator(translator)
{
    setObjectName(QStringLiteral("phasePanel"));
    // Default dot and fill colours, indexed by a segment's colour value, and by legend position
    // for placeholders.
    m_colours = {QColor(0x4a, 0xde, 0x80), QColor(0xd4, 0xa0, 0x17), QColor(0xf9, 0x73, 0x16)};
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *readout = new QGridLayout;
    const auto caption = [&](const QString &text, int col) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("gaugeCaption"));
        readout->addWidget(label, 0, col);
    };
    caption(m_translator.t(QStringLiteral("roasting:phase.develop")), 0);
    caption(m_translator.t(QStringLiteral("roasting:phase.dtr")), 1);
    m_development = new QLabel(QStringLiteral("00:00"), this);
    m_development->setObjectName(QStringLiteral("developmentTime"));
    m_ratio = new QLabel(QStringLiteral("-%"), this);
    m_ratio->setObjectName(QStringLiteral("developmentRatio"));
    for (auto *label : {m_development, m_ratio})
        label->setFont(figure_font(24));
    readout->addWidget(m_development, 1, 0);
    readout->addWidget(m_ratio, 1, 1);
    column->addLayout(readout);
    column->addSpacing(bar_height + 8);  // the bar is painted here
    for (auto &line : m_legend) {
        line = new QLabel(this);
        line->setTextFormat(Qt::RichText);
        column->addWidget(line);
    }
    // Starts from an empty bar and no readout, so both figures show the no-reading dash until the
    // first update.
    display({}, {});
}

void PhasePanel::setColours(const std::array<QColor, 3> &colours)
{
    m_colours = colours;
    // Reruns display with the stored bar and readout so the legend dots take the new colours; the
    // update() inside display repaints the bar.
    display(m_bar, m_readout);
}

QString PhasePanel::segmentLabel(LivePhaseLabel label) const
{
    switch (label) {
    case LivePhaseLabel::drying: return m_translator.t(QStringLiteral("roasting:phase.drying"));
    case LivePhaseLabel::maillard: return m_translator.t(QStringLiteral("roasting:phase.maillard"));
    case LivePhaseLabel::dev: return m_translator.t(QStringLiteral("roasting:phase.dev"));
    case LivePhaseLabel::drying_maillard: return m_translator.t(QStringLiteral("roasting:phase.dryingMaillard"));
    }
    // Reached only for a value outside the four named labels; such a segment is drawn and listed
    // with no name.
    return {};
}

void PhasePanel::display(const LivePhaseBar &bar, const std::optional<DevelopmentReadout> &development)
{
    m_bar = bar;
    m_readout = development;
    // A readout without a development time shows 00:00 and one without a ratio shows -%, unlike no
    // readout at all, which shows the dash in both; a ratio of 23.46 reads 23.5%.
    if (development) {
        m_development->setText(two_digit_time(development->development.value_or(0)));
        m_ratio->setText(development->ratio ? QString::number(*development->ratio, 'f', 1) + QLatin1Char('%')
                                            : QStringLiteral("-%"));
    } else {
        m_development->setText(no_reading());
        m_ratio->setText(no_reading());
    }
    const auto dot = [](const QColor &colour) {
        return QStringLiteral("<span style=\"color:%1\">&#9679;</span> ").arg(colour.name());
    };
    // While there is only a placeholder, all three legend lines show the fixed phase names with a
    // dash instead of figures, coloured in the default order.
    if (bar.placeholder != LivePhaseBar::Placeholder::none) {
        const LivePhaseLabel labels[] = {LivePhaseLabel::drying, LivePhaseLabel::maillard, LivePhaseLabel::dev};
        for (std::size_t i = 0; i < m_legend.size(); ++i)
            m_legend[i]->setText(dot(m_colours[i]) + segmentLabel(labels[i]).toHtmlEscaped() + QStringLiteral(" -"));
    } else {
        for (std::size_t i = 0; i < m_legend.size(); ++i) {
            // With fewer segments than lines, the spare lines are emptied, and legendLines then
            // skips them.
            if (i >= bar.segments.size()) {
                m_legend[i]->clear();
                continue;
            }
            const auto &segment = bar.segments[i];
            // Each line is a coloured dot, the escaped name, the duration floored to whole
            // seconds, and the share to one decimal; a share of 31.26 ends in (31.3%).
            m_legend[i]->setText(dot(m_colours[static_cast<std::size_t>(segment.color)]) + segmentLabel(segment.label).toHtmlEscaped()
                                 + QStringLiteral(" ") + QString::fromStdString(format_roast_time(std::floor(segment.duration)))
                                 + QStringLiteral(" (") + QString::number(segment.percent, 'f', 1) + QStringLiteral("%)"));
        }
    }
    update();
}

QString PhasePanel::developmentText() const
{
    return m_development->text();
}

QString PhasePanel::ratioText() const
{
    return m_ratio->text();
}

QStringList PhasePanel::legendLines() const
{
    QStringList lines;
    for (auto *line : m_legend)
        if (!line->text().isEmpty())
            lines << QTextDocumentFragment::fromHtml(line->text()).toPlainText();
    return lines;
}

void PhasePanel::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The bar sits 6 px under the development figure, inside the spacing the constructor reserved;
    // the half-pixel offset keeps the 1 px dashed outline sharp under antialiasing.
    const int top = m_development->geometry().bottom() + 6;
    const QRectF rect(0.5, top + 0.5, width() - 1, bar_height);
    const QColor text = palette().color(QPalette::WindowText);
    if (m_bar.placeholder != LivePhaseBar::Placeholder::none) {
        QPen dashed(palette().color(QPalette::Mid), 1, Qt::DashLine);
        painter.setPen(dashed);
        painter.drawRoundedRect(rect, 4, 4);
        painter.setPen(text);
        // The placeholder text says whether the roast is waiting for the charge or already
        // running.
        painter.drawText(rect, Qt::AlignCenter,
                         m_translator.t(m_bar.placeholder == LivePhaseBar::Placeholder::waiting_for_charge
                                            ? QStringLiteral("roasting:phase.waitingForCharge")
                                            : QStringLiteral("roasting:phase.roasting")));
        return;
    }
    double left = rect.left();
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    for (const auto &segment : m_bar.segments) {
        // Each segment's width is its percent of the bar, so shares that sum to less than 100
        // leave the right end empty.
        const double width = rect.width() * segment.percent / 100;
        const QRectF piece(left, rect.top(), width, rect.height());
        QColor fill = m_colours[static_cast<std::size_t>(segment.color)];
        // The fill is partly transparent over the widget background.
        fill.setAlpha(0xaa);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRect(piece);
        const QString label = segmentLabel(segment.label);
        // Written inside only where it fits whole: a clipped "Maillar" reads as a fault.
        if (segment.percent > 15 && painter.fontMetrics().horizontalAdvance(label) + 6 <= width) {
            painter.setPen(QColor(QStringLiteral("#09090b")));
            painter.drawText(piece, Qt::AlignCenter, label);
        }
        // Segments are laid side by side, starting from the left edge.
        left += width;
    }
}

}  // namespace quelvane::ui
