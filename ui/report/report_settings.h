#pragma once

#include "report/report_writer.h"

#include <QPageSize>
#include <QString>

#include <optional>

namespace quelvane::ui {

class LocalStorage;
struct GeneralSettings;

/// Where the report's page size setting is kept: {"pageSize": "auto" | "a4" | "letter"}.
inline const QString report_settings_key = QStringLiteral("quelvane-report-settings");

/// The report's paper: the setting "a4" or "letter" when given, otherwise the system's paper, known
/// by its width in millimetres (Letter is 216 mm wide, A4 210 mm); Letter also where the locale
/// measures in US units and the width is unknown.
QPageSize::PageSizeId report_page_size(const QString &setting, std::optional<int> system_paper_width_mm,
                                       bool us_measurement);

/// The width of the paper the C library's locale (LC_PAPER) names, when it says.
std::optional<int> system_paper_width_mm();

/// The report's options from the stored settings: the display units and smoothing of the general
/// settings, the chart's colours and axes, and the page size (setting, else the system's paper).
ReportOptions report_options(const LocalStorage &storage, const GeneralSettings &general, const ChartSettings &chart);

}  // namespace quelvane::ui
