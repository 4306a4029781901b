#pragma once

#include "data/batch_curve.h"
#include "widgets/roast_chart.h"

#include <QWidget>

#include <array>

class QCheckBox;

namespace quelvane::ui {

class Translator;

/// A stored batch on the roasting chart: its curve, control channels and event markers, with the RoR
/// computed over the whole curve and blank before the batch's turning point, and a row of check boxes
/// that shows or hides each series.
class BatchChart : public QWidget
{
    Q_OBJECT

public:
    /// The series the batch chart offers, in the order of its check boxes.
    static constexpr std::array<ChartSeries, 7> series{ChartSeries::air,   ChartSeries::beans, ChartSeries::ror,
                                                       ChartSeries::air_ror, ChartSeries::power, ChartSeries::speed,
                                                       ChartSeries::pressure};

    explicit BatchChart(const Translator &translator, QWidget *parent = nullptr);

    /// Draws `curve` with `look` (its unit is the display unit) and the smoothing of `settings`.
    void showBatch(const BatchCurve &curve, const ChartLook &look, const RoastingSettings &settings);
    /// Applies a new look (colours, axes, unit) to what is drawn.
    void setLook(const ChartLook &look);

    RoastChart &chart() { return *m_chart; }
    bool seriesShown(ChartSeries s) const;
    void setSeriesShown(ChartSeries s, bool shown);

private:
    void applyVisibility();
    void styleToggles();

    RoastChart *m_chart = nullptr;
    std::array<QCheckBox *, series.size()> m_toggles{};
    std::array<bool, series.size()> m_shown{true, true, true, true, true, false, false};
    RoastState m_state;
    ChartLook m_look;
};

}  // namespace quelvane::ui
