#pragma once

#include "report/batch_report.h"
#include "roasting/roasting_settings.h"
#include "roasting/units.h"
#include "stores/chart_settings_store.h"
#include "widgets/chart_overlay_layout.h"

#include <QPageSize>
#include <QString>

#include <optional>

namespace quelvane::ui {

class Translator;

/// How a report is laid out and in which units its figures read.
struct ReportOptions
{
    TemperatureUnit temperature_unit = TemperatureUnit::celsius;
    QString weight_unit = QStringLiteral("kg");  // "kg" or "lb"
    QPageSize::PageSizeId page_size = QPageSize::A4;
    ChartSettings chart;        // colours and axes of the roasting chart
    RoastingSettings roasting;  // its smoothing and rate of rise
    PhaseColours phase_colours{QColor(0x4a, 0xde, 0x80), QColor(0xd4, 0xa0, 0x17), QColor(0xf9, 0x73, 0x16)};
};

/// Writes a batch's one-page roast report as a vector PDF: its chart, drawn by the roasting screen's
/// own chart, the event figures and phases, weights and weight loss, bean, profile, roaster,
/// operator, roast level and notes. A batch without a curve or without events still gets a page that
/// says what is missing. Needs a GUI application object (the offscreen platform will do).
class ReportWriter
{
public:
    ReportWriter(const Translator &translator, ReportOptions options);

    /// Writes the report of `batch` to `path`; the error text when the file could not be written.
    std::optional<QString> write(const BatchReport &batch, const QString &path) const;

private:
    const Translator &m_translator;
    ReportOptions m_options;
};

}  // namespace quelvane::ui
