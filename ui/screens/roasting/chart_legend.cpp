/*
 * Builds the roasting drawer's legend. legend_entries matches the active roaster's register map
 * against a fixed table of chart series. ChartLegend shows one check box per entry, with a swatch
 * in the series colour from the chart settings. Box toggles and "Toggle all" go through change,
 * which rebuilds the boxes and emits flagsChanged; setFlags rebuilds without emitting. The boxes
 * are also rebuilt on every device store or chart settings change. Any flag index past the end of
 * the stored vector counts as on.
 */
#include "screens/roasting/chart_legend.h"

#include "data/roaster.h"
#include "services/translator.h"
#include "stores/chart_settings_store.h"
#include "stores/device_store.h"
#include "widgets/tab_order.h"
#include "widgets/widget_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace quelvane::ui {
namespace {

// One table row; all three fields point at string literals, so entries can copy them into
// QLatin1String safely.
struct LegendCurve
{
    const char *sensor;
    const char *text;
    const char *colour;
};
// By flag: the sensor a curve comes from, its legend text key and its chart colour.
constexpr LegendCurve legend_curves[] = {
    {"et", "exhaustTemp", "air"},          {"bt", "beanTemp", "beans"},
    {"exhaustSetpoint", "airSetpoint", "airSetpoint"}, {"power", "power", "power"},
    {"burnerSetpoint", "powerSetpoint", "powerSetpoint"}, {"drumSpeed", "drumSpeed", "speed"},
    {"pressure", "damper", "pressure"},    {"pressureSetpoint", "damperSetpoint", "pressureSetpoint"},
    {"bt", "beanRor", "ror"},              {"et", "airRor", "airRor"},
};
// The length that toggle_all_flags returns and that a toggled box pads the vector to; it exceeds
// the table's ten rows, so flags that have no legend row are set as well.
constexpr std::size_t flag_count = 13;

}  // namespace

std::vector<LegendEntry> legend_entries(const std::optional<Json> &register_map, const Translator &translator)
{
    std::vector<LegendEntry> out;
    // A missing map, a non-object map or a missing or non-object "sensors" gives no entries, so
    // the widget shows its "no roaster" text.
    if (!register_map || !register_map->is_object() || !register_map->contains("sensors") || !(*register_map)["sensors"].is_object())
        return out;
    const Json &sensors = (*register_map)["sensors"];
    // The table index is the flag, so the table's order fixes which chart series each row
    // controls.
    for (int flag = 0; flag < static_cast<int>(std::size(legend_curves)); ++flag) {
        const LegendCurve &curve = legend_curves[flag];
        const auto it = sensors.find(curve.sensor);
        // A sensor with no "enabled" key counts as disabled and gets no row.
        if (it == sensors.end() || !it->is_object() || !it->value("enabled", false))
            continue;
        LegendEntry entry;
        entry.flag = flag;
        entry.sensor = QLatin1String(curve.sensor);
        entry.colourKey = QLatin1String(curve.colour);
        // A rate of rise is derived: it takes the legend's name, not its source sensor's.
        const bool derived = flag >= 8;
        const std::string name = derived ? std::string() : it->value("name", std::string());
        // An empty or absent sensor name also falls back to the translated legend text.
        entry.name = name.empty() ? translator.t(QStringLiteral("roasting:legend.") + QLatin1String(curve.text))
                                  : QString::fromStdString(name);
        out.push_back(entry);
    }
    return out;
}

std::vector<bool> toggle_all_flags(const std::vector<bool> &flags, const std::vector<LegendEntry> &entries)
{
    // An index beyond the flags counts as on, so an empty flags vector means every entry is on.
    const auto on = [&](int flag) { return flag >= static_cast<int>(flags.size()) || flags[static_cast<std::size_t>(flag)]; };
    bool all_on = true;
    for (const LegendEntry &entry : entries)
        all_on = all_on && on(entry.flag);
    // Example: entries for flags 0 and 1 with flags {true, false} are not all on, so 13 trues come
    // back; with {true, true} or {} it returns 13 falses.
    return std::vector<bool>(flag_count, !all_on);
}

ChartLegend::ChartLegend(UiContext &context, std::vector<bool> flags, QWidget *parent)
    : QWidget(parent), m_context(context), m_flags(std::move(flags))
{
    setObjectName(QStringLiteral("chartLegend"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_empty = plain_label(m_context.translator.t(QStringLiteral("roasting:drawer.noRoaster")), this, "emptyText");
    column->addWidget(m_empty);
    m_rows = new QVBoxLayout;
    column->addLayout(m_rows);
    m_toggle_all = new QPushButton(m_context.translator.t(QStringLiteral("roasting:legend.toggleAll")), this);
    m_toggle_all->setObjectName(QStringLiteral("legendToggleAll"));
    connect(m_toggle_all, &QPushButton::clicked, this, [this] { change(toggle_all_flags(m_flags, m_entries)); });
    column->addWidget(m_toggle_all);
    column->addStretch(1);
    // Device changes can switch the active roaster and chart changes can recolour the curves, so
    // both rebuild.
    connect(&m_context.device, &DeviceStore::changed, this, &ChartLegend::rebuild);
    if (m_context.chart)
        connect(m_context.chart, &ChartSettingsStore::changed, this, &ChartLegend::rebuild);
    rebuild();
}

void ChartLegend::setFlags(std::vector<bool> flags)
{
    m_flags = std::move(flags);
    rebuild();
}

void ChartLegend::change(std::vector<bool> flags)
{
    m_flags = std::move(flags);
    rebuild();
    Q_EMIT flagsChanged(m_flags);
}

void ChartLegend::rebuild()
{
    // Ticking a box from the keyboard rebuilds the boxes: the keyboard stays on the one it ticked.
    QString focused;
    // Box names are "legend_<flag>", so the box rebuilt for the same flag can take the focus back.
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        focused = focus->objectName();
    // Every old row is taken out of the layout, and its widget is deleted through the event loop
    // rather than at once.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const auto &active = m_context.device.activeRoaster();
    // No active roaster gives an empty map and so no rows.
    m_entries = legend_entries(active ? roaster_from_json(*active).registerMap : std::nullopt, m_context.translator);
    m_empty->setVisible(m_entries.empty());
    m_toggle_all->setVisible(!m_entries.empty());
    for (const LegendEntry &entry : m_entries) {
        auto *box = new QCheckBox(entry.name, this);
        box->setObjectName(QStringLiteral("legend_") + QString::number(entry.flag));
        QPixmap swatch(14, 14);
        // Without a chart settings store every swatch is a neutral grey.
        swatch.fill(QColor(m_context.chart ? m_context.chart->settings().colors.at(entry.colourKey) : QStringLiteral("#a1a1aa")));
        box->setIcon(QIcon(swatch));
        const auto flag = static_cast<std::size_t>(entry.flag);
        box->setChecked(flag >= m_flags.size() || m_flags[flag]);
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            std::vector<bool> next = m_flags;
            // Padding with true keeps the on default for every flag the stored vector did not
            // reach.
            if (next.size() < flag_count)
                next.resize(flag_count, true);
            next[flag] = on;
            // Rebuilding deletes this box: leave its signal first.
            QMetaObject::invokeMethod(this, [this, next] { change(next); }, Qt::QueuedConnection);
        });
        m_rows->addWidget(box);
        if (box->objectName() == focused)
            box->setFocus(Qt::OtherFocusReason);
    }
    // The new boxes were added after the toggle button, so the tab order is reset to follow the
    // layout.
    follow_layout_in_tab_order(this);
}

}  // namespace quelvane::ui
