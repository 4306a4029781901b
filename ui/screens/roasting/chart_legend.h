#pragma once

#include "lib/json.h"
#include "widgets/screen_context.h"

#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quelvane::ui {

/// One line of the legend: a chart series flag, the register-map sensor it draws, and its name.
struct LegendEntry
{
    int flag = 0;         ///< index into the chart's visibility flags
    QString sensor;       ///< the register map's key it comes from ("bt" for the bean RoR)
    QString name;         ///< the sensor's name, else the legend's own text
    QString colourKey;    ///< the chart colour of its curve
};

/// The legend's entries for a register map: the first ten series, each left out when its sensor (or
/// the sensor it is derived from) is missing or disabled. Nothing without a map.
std::vector<LegendEntry> legend_entries(const std::optional<Json> &register_map, const Translator &translator);

/// "Toggle all": every flag on, unless every listed entry is on already, then all off.
std::vector<bool> toggle_all_flags(const std::vector<bool> &flags, const std::vector<LegendEntry> &entries);

/// The drawer's "Legend" tab: a check box per curve of the active roaster that shows or hides it on
/// the chart, and "Toggle all". The flags belong to the roasting screen; this reports changes.
class ChartLegend : public QWidget
{
    Q_OBJECT

public:
    ChartLegend(UiContext &context, std::vector<bool> flags, QWidget *parent = nullptr);

    void setFlags(std::vector<bool> flags);

Q_SIGNALS:
    void flagsChanged(const std::vector<bool> &flags);

private:
    void rebuild();
    void change(std::vector<bool> flags);

    UiContext &m_context;
    std::vector<bool> m_flags;
    std::vector<LegendEntry> m_entries;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_empty = nullptr;
    QPushButton *m_toggle_all = nullptr;
};

}  // namespace quelvane::ui
