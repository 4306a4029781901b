#pragma once

#include "roasting/data_point.h"
#include "stores/chart_settings_store.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

namespace quelvane::ui {

/// The ranges and colours the preview takes from the chart settings (times in seconds, °C).
struct SavePreviewScale
{
    double time_min = 0;
    double time_max = 960;
    double time_step = 60;
    double temperature_min = 0;
    double temperature_max = 280;
    double temperature_step = 20;
    double ror_min = 0;
    double ror_max = 30;
    QColor bt{QStringLiteral("#e8524a")};
    QColor et{QStringLiteral("#7ec8e3")};
    QColor ror{QStringLiteral("#e8c840")};
};

/// The preview's scale from the chart settings.
SavePreviewScale save_preview_scale(const ChartSettings &settings);

/// The RoR line of the preview: each point's own RoR averaged over it and up to 14 before it, within
/// the RoR axis. Readings that are not finite are left out of the averages; none at all gives no value.
std::vector<std::optional<double>> preview_ror(const std::vector<DataPoint> &points, double ror_min, double ror_max);

/// A small drawing of the recording in the save dialog: BT, ET and the averaged RoR on the chart's
/// ranges widened to the recording, dashed temperature grid lines, time labels and a legend.
class SavePreviewChart : public QWidget
{
public:
    SavePreviewChart(std::vector<DataPoint> points, SavePreviewScale scale, QString no_data_text,
                     QWidget *parent = nullptr);

    QSize sizeHint() const override { return {500, 160}; }
    /// The time range drawn: the chart's, widened to the first and last recorded times.
    std::pair<double, double> timeRange() const { return {m_time_min, m_time_max}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<DataPoint> m_points;
    std::vector<std::optional<double>> m_ror;
    SavePreviewScale m_scale;
    QString m_no_data;
    double m_time_min = 0;
    double m_time_max = 0;
};

}  // namespace quelvane::ui
