/*
 * Shows one finished batch on a roast chart, with a row of checkboxes that turn its series on and
 * off. Each series' label key, colour key and line width sit in arrays indexed in parallel with
 * BatchChart::series, and m_shown holds the on/off flag at the same index. showBatch loads the
 * curve together with a rate of rise computed over the whole curve. setLook, the checkboxes and
 * setSeriesShown all end in applyVisibility, which updates the chart's flags, the right axis and
 * the toggle colours.
 */
#include "screens/history/batch_chart.h"

#include "services/translator.h"
#include "widgets/qcustomplot_include.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace quelvane::ui {
namespace {

// All three arrays are sized by BatchChart::series at compile time, so each series needs an entry
// at the same position in every one of them.
constexpr std::array<const char *, BatchChart::series.size()> label_keys{"history:chart.et",    "history:chart.bt",
                                                                         "history:chart.btRor", "history:chart.etRor",
                                                                         "history:chart.burner", "history:chart.drum",
                                                                         "history:chart.pressure"};
constexpr std::array<const char *, BatchChart::series.size()> colour_keys{"air",   "beans", "ror",     "airRor",
                                                                          "power", "speed", "pressure"};
constexpr std::array<double, BatchChart::series.size()> widths{1.5, 2, 1.5, 1, 1.5, 1, 1};

}  // namespace

BatchChart::BatchChart(const Translator &translator, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *toggles = new QHBoxLayout;
    for (std::size_t i = 0; i < series.size(); ++i) {
        auto *box = new QCheckBox(translator.t(QString::fromLatin1(label_keys[i])), this);
        box->setObjectName(QStringLiteral("series_") + QString::fromLatin1(colour_keys[i]));
        box->setChecked(m_shown[i]);
        // A toggle updates the flag and reapplies visibility at once.
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            m_shown[i] = on;
            applyVisibility();
        });
        m_toggles[i] = box;
        toggles->addWidget(box);
    }
    toggles->addStretch(1);
    column->addLayout(toggles);
    m_chart = new RoastChart(this);
    m_chart->setMinimumHeight(300);
    column->addWidget(m_chart, 1);
}

bool BatchChart::seriesShown(ChartSeries s) const
{
    for (std::size_t i = 0; i < series.size(); ++i)
        if (series[i] == s)
            return m_shown[i];
    // A series that is not in the list counts as hidden.
    return false;
}

void BatchChart::setSeriesShown(ChartSeries s, bool shown)
{
    for (std::size_t i = 0; i < series.size(); ++i)
        if (series[i] == s)
            m_toggles[i]->setChecked(shown);
}

void BatchChart::setLook(const ChartLook &look)
{
    m_look = look;
    m_chart->setLook(look);
    // Event marks are drawn again from the stored batch state.
    m_chart->syncEvents(m_state);
    styleToggles();
    applyVisibility();
}

void BatchChart::showBatch(const BatchCurve &curve, const ChartLook &look, const RoastingSettings &settings)
{
    // An empty state first makes the chart drop what it drew, even for a batch of the same length.
    m_chart->sync(RoastState(), settings);
    m_state = batch_roast_state(curve);
    m_look = look;
    m_chart->setLook(look);
    m_chart->sync(m_state, settings);
    m_chart->syncEvents(m_state);

    // The whole curve is known: RoR from smoothing both ways, blank before the batch's own turning point.
    const double charge = batch_charge_time(curve.events);
    const BatchRor ror = batch_ror(curve.points, curve.events, settings);
    constexpr double blank = std::numeric_limits<double>::quiet_NaN();
    // Both RoR graphs get one value per point. Times are shifted so charge is at 0, and NaN stands
    // where no rate exists, which leaves a gap in the line.
    for (const auto &[s, values] : {std::pair{ChartSeries::ror, &ror.bt}, std::pair{ChartSeries::air_ror, &ror.et}}) {
        QVector<double> keys;
        QVector<double> data;
        keys.reserve(static_cast<qsizetype>(curve.points.size()));
        data.reserve(static_cast<qsizetype>(curve.points.size()));
        for (std::size_t i = 0; i < curve.points.size(); ++i) {
            keys.append(curve.points[i].timestamp - charge);
            data.append((*values)[i].value_or(blank));
        }
        // true marks the keys as already sorted, which holds while point timestamps rise.
        m_chart->graph(s)->setData(keys, data, true);
    }
    // The range starts at 0 or the first point, whichever is earlier, and ends no sooner than 60.
    // Points from 0 to 700 with charge at 30 give -30 to 670.
    if (!curve.points.empty())
        m_chart->setTimeRange(std::min(0.0, curve.points.front().timestamp - charge),
                              std::max(curve.points.back().timestamp - charge, 60.0));
    styleToggles();
    applyVisibility();
}

void BatchChart::styleToggles()
{
    for (std::size_t i = 0; i < series.size(); ++i) {
        const auto it = m_look.settings.colors.find(QString::fromLatin1(colour_keys[i]));
        // A missing colour key falls back to grey. A hidden series greys only its label; its pen
        // keeps the colour.
        const QString colour = it == m_look.settings.colors.end() ? QStringLiteral("#888888") : it->second;
        m_toggles[i]->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-weight: 600; }")
                                        .arg(m_shown[i] ? colour : QStringLiteral("#888888")));
        // A series with no graph on the chart is skipped.
        if (auto *graph = m_chart->graph(series[i]))
            graph->setPen(QPen(QColor(colour), widths[i]));
    }
}

void BatchChart::applyVisibility()
{
    // Flags are indexed by the ChartSeries value; series not in the list stay off.
    std::vector<bool> flags(15, false);
    for (std::size_t i = 0; i < series.size(); ++i)
        flags[static_cast<std::size_t>(series[i])] = m_shown[i];
    m_chart->setVisibility(flags);
    // Positions 2 and 3, with colour keys ror and airRor, share the right axis, which is shown
    // while either of them is on.
    const bool ror_shown = m_shown[2] || m_shown[3];
    m_chart->plot().yAxis2->setVisible(ror_shown);
    // Label colours follow the new flags.
    styleToggles();
}

}  // namespace quelvane::ui
