/*
 * Shows a strip of production figures for the batch list: the batch count, green and roasted
 * weights, mean weight loss and development ratio. Beside them is a small two-line chart of roast
 * time and drop temperature per batch. showBatches computes a ProductionSummary, and render turns
 * it into text and chart data using the current weight unit, temperature unit and theme.
 * styleChart runs only when the theme's lightness changes, while fillChart refills the chart on
 * every render. m_shown records the units and theme last drawn, so a settings change triggers a
 * redraw only when one of them differs.
 */
#include "screens/history/production_summary.h"

#include "services/translator.h"
#include "stores/general_settings_store.h"
#include "widgets/qcustomplot_include.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelvane::ui {
namespace {

// The chart's fixed height in pixels.
constexpr int chart_height = 100;
/// The share of the chart's height each line's band takes when both are drawn (they overlap a little).
constexpr double band_share = 0.6;

/// Whole batch numbers only: "3.5" under a batch axis would mean nothing.
class BatchNumberTicker : public QCPAxisTicker
{
protected:
    // The step never drops below 1, so a short range of batches does not get fractional steps such
    // as 0.5.
    double getTickStep(const QCPRange &range) override { return std::max(1.0, QCPAxisTicker::getTickStep(range)); }
};

struct SeriesColours
{
    QColor time;
    QColor temperature;
};

// Amber and blue stay apart for colour-blind eyes; each theme gets the shade that reads on its base.
SeriesColours series_colours(bool light)
{
    if (light)
        return {QColor(0xb4, 0x53, 0x09), QColor(0x25, 0x63, 0xeb)};
    return {QColor(0xfb, 0xbf, 0x24), QColor(0x60, 0xa5, 0xfa)};
}

/// The span of the finite values with some air above and below, so that a flat run does not sit on
/// an edge; nothing when there is no value.
std::optional<QCPRange> padded_range(const QVector<double> &values, double least_pad)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (double v : values) {
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (!std::isfinite(low))
        return std::nullopt;
    const double pad = std::max((high - low) * 0.15, least_pad);
    return QCPRange(low - pad, high + pad);
}

QString percent_text(const ProductionMean &mean)
{
    // One decimal in the C locale; "-" when the mean has no value.
    return mean.value ? QLocale::c().toString(*mean.value, 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
}

}  // namespace

ProductionSummaryPanel::ProductionSummaryPanel(UiContext &context, QWidget *parent) : QFrame(parent), m_context(context)
{
    setObjectName(QStringLiteral("productionSummary"));
    const Translator &t = m_context.translator;
    setToolTip(t.t(QStringLiteral("history:summary.hint")));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(22);

    // Builds one tile: a translated label, a named value label and, if asked for, a "…Covered"
    // note. The labels are written back through `value` and `covered`, and their properties are
    // what styleChart's selectors match.
    const auto figure = [&](const char *label_key, const char *name, QLabel *&value, QLabel **covered) {
        auto *tile = new QVBoxLayout;
        tile->setSpacing(1);
        auto *label = new QLabel(t.t(QStringLiteral("history:summary.") + QString::fromLatin1(label_key)), this);
        label->setProperty("summaryLabel", true);
        tile->addWidget(label);
        value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(name));
        value->setProperty("summaryValue", true);
        tile->addWidget(value);
        if (covered) {
            *covered = new QLabel(this);
            (*covered)->setObjectName(QString::fromLatin1(name) + QStringLiteral("Covered"));
            (*covered)->setProperty("summaryNote", true);
            tile->addWidget(*covered);
        }
        tile->addStretch(1);
        row->addLayout(tile);
    };
    // The batch count is never partial, so it has no coverage note.
    figure("batches", "summaryCount", m_count, nullptr);
    figure("green", "summaryGreen", m_green, &m_green_covered);
    figure("roasted", "summaryRoasted", m_roasted, &m_roasted_covered);
    figure("weightLoss", "summaryWeightLoss", m_loss, &m_loss_covered);
    figure("developmentRatio", "summaryDevelopmentRatio", m_ratio, &m_ratio_covered);

    // The key beside the chart, not above it, so the chart gets the panel's whole height; time is on
    // top as its line is.
    m_legend = new QWidget(this);
    auto *legend = new QVBoxLayout(m_legend);
    legend->setContentsMargins(0, 0, 0, 0);
    legend->setSpacing(2);
    m_time_legend = new QLabel(m_legend);
    m_time_legend->setObjectName(QStringLiteral("summaryTimeLegend"));
    m_temperature_legend = new QLabel(m_legend);
    m_temperature_legend->setObjectName(QStringLiteral("summaryTemperatureLegend"));
    auto *order = new QLabel(t.t(QStringLiteral("history:summary.order")), m_legend);
    order->setProperty("summaryNote", true);
    legend->addWidget(m_time_legend);
    legend->addWidget(m_temperature_legend);
    legend->addStretch(1);
    legend->addWidget(order);
    row->addWidget(m_legend);

    m_chart = new QCustomPlot(this);
    m_chart->setObjectName(QStringLiteral("summaryChart"));
    m_chart->setFixedHeight(chart_height);
    m_chart->setMinimumWidth(240);
    // An empty interaction set makes the chart static: no dragging or zooming.
    m_chart->setInteractions({});
    // Graph 0 is roast time on the left axis and graph 1 is drop temperature on the right;
    // styleChart and fillChart rely on this order.
    m_chart->addGraph(m_chart->xAxis, m_chart->yAxis);
    m_chart->addGraph(m_chart->xAxis, m_chart->yAxis2);
    m_chart->xAxis->setTicker(QSharedPointer<BatchNumberTicker>::create());
    m_chart->yAxis2->setVisible(true);
    for (QCPAxis *axis : {m_chart->xAxis, m_chart->yAxis, m_chart->yAxis2}) {
        // The x axis asks for about 8 ticks and each y axis for 2, to suit the 100-pixel height.
        axis->ticker()->setTickCount(axis == m_chart->xAxis ? 8 : 2);
        axis->setSubTicks(false);
        axis->setTickLengthIn(0);
        axis->setTickLengthOut(3);
        axis->setPadding(2);
        axis->setTickLabelPadding(3);
    }
    row->addWidget(m_chart, 1);

    m_empty = new QLabel(t.t(QStringLiteral("history:summary.empty")), this);
    m_empty->setObjectName(QStringLiteral("summaryEmpty"));
    m_empty->setProperty("summaryNote", true);
    m_empty->setAlignment(Qt::AlignCenter);
    row->addWidget(m_empty, 1);

    // Most settings do not touch what the summary shows; only a unit or the theme redraws it.
    connect(&m_context.settings, &GeneralSettingsStore::changed, this, [this] {
        // A change in any other setting gives an equal Shown value and is ignored.
        if (shownAs() != m_shown)
            render();
    });
    // Renders once at construction so the labels and chart are set before any batches arrive.
    render();
}

void ProductionSummaryPanel::showBatches(const QList<RoastSession> &sessions, std::span<const int> matched)
{
    // Recomputes the whole summary from the sessions and `matched`, then redraws.
    m_summary = production_summary(sessions, matched);
    render();
}

ProductionSummaryPanel::Shown ProductionSummaryPanel::shownAs() const
{
    const GeneralSettings &settings = m_context.settings.settings();
    // Only weight unit, temperature unit and theme lightness are captured; these are the values
    // render depends on.
    return {weight_unit_from_setting(settings.weightUnit), temperature_unit_from_string(settings.temperatureUnit.toStdString()),
            is_light_theme(settings.themeMode)};
}

void ProductionSummaryPanel::render()
{
    const Shown now = shownAs();
    const Translator &t = m_context.translator;
    const ProductionSummary &s = m_summary;

    m_count->setText(QString::number(s.batches));
    // Grams are converted to the current unit with one decimal; when no batch contributed a weight
    // the figure is "-".
    const auto weight = [&](double grams, int covered) {
        return covered > 0 ? QLocale::c().toString(weight_in_unit(grams, now.weight), 'f', 1) + QLatin1Char(' ') +
                                 weight_unit_label(now.weight)
                           : QStringLiteral("-");
    };
    m_green->setText(weight(s.greenGrams, s.greenBatches));
    m_roasted->setText(weight(s.roastedGrams, s.roastedBatches));
    m_loss->setText(percent_text(s.weightLoss));
    m_ratio->setText(percent_text(s.developmentRatio));
    // A total over fewer batches than the list holds says so: it is not the day's whole production.
    const auto covered = [&](QLabel *label, int count) {
        label->setText(t.t(QStringLiteral("history:summary.covered"),
                           {{QStringLiteral("count"), QString::number(count)}, {QStringLiteral("total"), QString::number(s.batches)}}));
        label->setVisible(count > 0 && count < s.batches);
    };
    covered(m_green_covered, s.greenBatches);
    covered(m_roasted_covered, s.roastedBatches);
    covered(m_loss_covered, s.weightLoss.batches);
    covered(m_ratio_covered, s.developmentRatio.batches);

    const SeriesColours colours = series_colours(now.light);
    const QString unit = QString::fromUtf8(unit_label(now.temperature).data());
    m_time_legend->setText(QStringLiteral("● ") + t.t(QStringLiteral("history:summary.roastTime")));
    m_temperature_legend->setText(QStringLiteral("● ") +
                                  t.t(QStringLiteral("history:summary.dropTemp"), {{QStringLiteral("unit"), unit}}));
    m_time_legend->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(colours.time.name()));
    m_temperature_legend->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; font-weight: 600;").arg(colours.temperature.name()));

    // With no batches, the legend and chart give way to the empty note.
    const bool any = s.batches > 0;
    m_legend->setVisible(any);
    m_chart->setVisible(any);
    m_empty->setVisible(!any);
    // Restyling runs only when the lightness differs from the last styling, since the data refill
    // below does not need it.
    if (m_styled_light != now.light) {
        styleChart(now.light);
        m_styled_light = now.light;
    }
    fillChart(now.temperature);
    // m_shown is updated last, so the settings handler compares against what is actually drawn.
    m_shown = now;
}

void ProductionSummaryPanel::styleChart(bool light)
{
    const ThemeColors theme = theme_colors(light);
    const QColor base = theme.palette.color(QPalette::Base);
    // The property selectors match the summaryLabel, summaryValue and summaryNote flags set in the
    // constructor; %3, the muted colour, serves both labels and notes.
    setStyleSheet(QStringLiteral("#productionSummary { background: %1; border: 1px solid %2; border-radius: 8px; }"
                                 "QLabel[summaryLabel=\"true\"] { color: %3; font-size: 11px; }"
                                 "QLabel[summaryValue=\"true\"] { font-size: 17px; font-weight: 700; }"
                                 "QLabel[summaryNote=\"true\"] { color: %3; font-size: 10px; }")
                      .arg(base.name(), theme.line, theme.muted));

    const SeriesColours colours = series_colours(light);
    const QColor muted(theme.muted);
    QColor grid(theme.line);
    // The grid is partly transparent, more so on the light theme.
    grid.setAlpha(light ? 160 : 200);
    m_chart->setBackground(base);
    QFont ticks = font();
    ticks.setPixelSize(10);
    // Each y axis colours its tick labels like its own line, which ties an axis to its series; the
    // x axis stays muted.
    const std::pair<QCPAxis *, QColor> axes[] = {
        {m_chart->xAxis, muted}, {m_chart->yAxis, colours.time}, {m_chart->yAxis2, colours.temperature}};
    for (const auto &[axis, colour] : axes) {
        axis->setTickLabelFont(ticks);
        axis->setTickLabelColor(colour);
        axis->setBasePen(QPen(grid, 1));
        axis->setTickPen(QPen(grid, 1));
        axis->grid()->setPen(QPen(grid, 1, Qt::DotLine));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }
    m_chart->xAxis->grid()->setVisible(false);
    m_chart->yAxis2->grid()->setVisible(false);  // one set of grid lines; two would not line up
    m_chart->graph(0)->setPen(QPen(colours.time, 1.5));
    m_chart->graph(1)->setPen(QPen(colours.temperature, 1.5));
}

void ProductionSummaryPanel::fillChart(TemperatureUnit unit)
{
    const auto count = static_cast<qsizetype>(m_summary.series.size());
    QVector<double> keys;
    QVector<double> minutes;
    QVector<double> drops;
    keys.reserve(count);
    minutes.reserve(count);
    drops.reserve(count);
    // A missing figure is a gap in its own line only.
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();
    for (qsizetype i = 0; i < count; ++i) {
        const ProductionBatch &b = m_summary.series[static_cast<std::size_t>(i)];
        // Keys run from 1 to count, so the first batch is number 1.
        keys.append(static_cast<double>(i + 1));
        // Seconds become minutes: 630 s plots at 10.5.
        minutes.append(b.roastingTime ? *b.roastingTime / 60.0 : gap);
        drops.append(b.dropTemp ? to_display_temperature(*b.dropTemp, unit) : gap);
    }
    m_chart->graph(0)->setData(keys, minutes, true);
    m_chart->graph(1)->setData(keys, drops, true);
    // Dots mark each batch while they can be told apart; a lone batch between gaps needs one to show.
    const double dot = count <= 40 ? 5 : (count <= 150 ? 3 : 0);
    for (int g = 0; g < 2; ++g)
        m_chart->graph(g)->setScatterStyle(dot > 0 ? QCPScatterStyle(QCPScatterStyle::ssDisc, dot) : QCPScatterStyle());

    // Half a unit either side centres the first and last batches; with no batches the range is
    // 0.5–1.5.
    m_chart->xAxis->setRange(0.5, std::max<double>(1, static_cast<double>(count)) + 0.5);
    const auto time_range = padded_range(minutes, 0.25);
    // The drop line's minimum pad is one degree expressed as a difference in the display unit.
    const auto drop_range = padded_range(drops, to_display_delta(1, unit));
    // Roast time and drop temperature tend to move together, and two auto-scaled lines that do lie on
    // top of each other: each keeps to its own band, time above and drop temperature below.
    const bool banded = time_range && drop_range;
    // Widens a range so its data fills band_share of the axis: time 9–12 (size 3) becomes 7–12
    // with data in the top 60%, and drop 200–206 becomes 200–210 with data in the bottom 60%.
    const auto band = [](QCPRange range, bool upper) {
        const double full = range.size() / band_share;
        return upper ? QCPRange(range.upper - full, range.upper) : QCPRange(range.lower, range.lower + full);
    };
    // Fallback axes for a line with no values: 0–15 minutes, and 180–230 converted to the display
    // unit.
    const QCPRange time_axis = time_range.value_or(QCPRange(0, 15));
    const QCPRange drop_axis =
        drop_range.value_or(QCPRange(to_display_temperature(180, unit), to_display_temperature(230, unit)));
    // Banding applies only when both lines have values; a lone line uses its whole axis.
    m_chart->yAxis->setRange(banded ? band(time_axis, true) : time_axis);
    m_chart->yAxis2->setRange(banded ? band(drop_axis, false) : drop_axis);
    m_chart->replot(QCustomPlot::rpQueuedReplot);
}

}  // namespace quelvane::ui
