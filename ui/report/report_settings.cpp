/*
 * Turns stored settings into the options a PDF report is drawn with. report_options copies the
 * display units, chart look and phase colours from the general and chart settings. It then picks
 * the page size by handing the stored pageSize text, the C library's paper width and the system
 * locale's measurement system to report_page_size.
 */
#include "report/report_settings.h"

#include "roasting/roasting_settings.h"
#include "services/local_storage.h"
#include "stores/general_settings_store.h"
#include "widgets/phase_palette.h"

#include <QLocale>

#include <clocale>
#include <cstdint>
#include <langinfo.h>

namespace quelvane::ui {

QPageSize::PageSizeId report_page_size(const QString &setting, std::optional<int> system_paper_width_mm,
                                       bool us_measurement)
{
    // Case and surrounding spaces are ignored, so " A4 " picks A4; any other text, including
    // "auto" or an empty setting, falls through to the system's paper.
    const QString chosen = setting.trimmed().toLower();
    if (chosen == QStringLiteral("a4"))
        return QPageSize::A4;
    if (chosen == QStringLiteral("letter"))
        return QPageSize::Letter;
    if (system_paper_width_mm)
        return *system_paper_width_mm == 216 ? QPageSize::Letter : QPageSize::A4;
    return us_measurement ? QPageSize::Letter : QPageSize::A4;
}

std::optional<int> system_paper_width_mm()
{
#ifdef __GLIBC__  // _NL_PAPER_WIDTH is a glibc extension (an enumerator, not a macro)
    // The application object has read the environment's locale already; LC_PAPER is its paper part.
    const char *paper = std::setlocale(LC_PAPER, nullptr);
    if (paper == nullptr)
        return std::nullopt;
    // nl_langinfo returns the width as an integer in the pointer's place for this item.
    const auto width = static_cast<int>(reinterpret_cast<std::intptr_t>(nl_langinfo(_NL_PAPER_WIDTH)));
    // A width of zero or less counts as unknown, the same as a build without glibc.
    if (width > 0)
        return width;
#endif
    return std::nullopt;
}

ReportOptions report_options(const LocalStorage &storage, const GeneralSettings &general, const ChartSettings &chart)
{
    ReportOptions options;
    // Merging onto the defaults reads the smoothing settings out of the general settings' JSON; if
    // that fails, the options keep their default roasting settings.
    const auto roasting = merge_roasting_settings(RoastingSettings{}, to_json(general));
    if (roasting.ok())
        options.roasting = roasting.value();
    options.temperature_unit = temperature_unit_from_string(general.temperatureUnit.toStdString());
    // Any weight unit other than exactly "lb" becomes "kg".
    options.weight_unit = general.weightUnit == QStringLiteral("lb") ? QStringLiteral("lb") : QStringLiteral("kg");
    options.chart = chart;
    options.phase_colours = phase_palette(general);
    QString setting;
    // A missing entry, a value that is not an object or a pageSize that is not a string leaves the
    // setting empty, which falls back to the system's paper.
    if (const auto stored = storage.get(report_settings_key); stored && stored->is_object()) {
        const Json size = stored->value("pageSize", Json());
        if (size.is_string())
            setting = QString::fromStdString(size.get<std::string>());
    }
    options.page_size = report_page_size(setting, system_paper_width_mm(),
                                         QLocale::system().measurementSystem() == QLocale::ImperialUSSystem);
    return options;
}

}  // namespace quelvane::ui
