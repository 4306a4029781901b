#pragma once

#include "data/production_summary.h"
#include "data/weight_units.h"
#include "roasting/units.h"
#include "widgets/screen_context.h"

#include <QFrame>

#include <optional>
#include <span>

class QCustomPlot;
class QLabel;

namespace quelvane::ui {

/// The production of the batches the list's search matches, above the list: count, green and roasted
/// weight, mean weight loss and development ratio, and each batch's roast time and drop temperature in
/// roast order, so a drift across the day shows.
class ProductionSummaryPanel : public QFrame
{
    Q_OBJECT

public:
    explicit ProductionSummaryPanel(UiContext &context, QWidget *parent = nullptr);

    /// Sums up `sessions[i]` for each `i` in `matched`.
    void showBatches(const QList<RoastSession> &sessions, std::span<const int> matched);

    const ProductionSummary &summary() const { return m_summary; }
    QCustomPlot &chart() { return *m_chart; }

private:
    /// The units and theme the settings ask for.
    struct Shown
    {
        WeightUnit weight = WeightUnit::kilograms;
        TemperatureUnit temperature = TemperatureUnit::celsius;
        bool light = false;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    Shown shownAs() const;
    /// The figures and the chart in the display units and theme of the settings.
    void render();
    void styleChart(bool light);
    void fillChart(TemperatureUnit unit);

    UiContext &m_context;
    ProductionSummary m_summary;
    std::optional<Shown> m_shown;  // what the last render showed in
    std::optional<bool> m_styled_light;

    QLabel *m_count = nullptr;
    QLabel *m_green = nullptr;
    QLabel *m_green_covered = nullptr;
    QLabel *m_roasted = nullptr;
    QLabel *m_roasted_covered = nullptr;
    QLabel *m_loss = nullptr;
    QLabel *m_loss_covered = nullptr;
    QLabel *m_ratio = nullptr;
    QLabel *m_ratio_covered = nullptr;
    QLabel *m_time_legend = nullptr;
    QLabel *m_temperature_legend = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_legend = nullptr;
    QCustomPlot *m_chart = nullptr;
};

}  // namespace quelvane::ui
