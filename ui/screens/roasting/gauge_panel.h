#pragma once

#include "lib/json.h"
#include "roasting/reading_freshness.h"
#include "roasting/roast_state.h"
#include "roasting/roasting_settings.h"
#include "widgets/screen_context.h"

#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;

namespace quelvane::ui {

class EditableControlValue;
class PanelOrderList;
class PhasePanel;

/// One readout of the side panel as the active roaster's register map describes it.
struct SidePanelSensor
{
    QString panel;       ///< "et", "bt", "burner", "drum", "damper"
    QString sensorKey;   ///< the register map's key: "air", "bean", "burner", "drum", "damper"
    QString name;        ///< the map's name for it, else empty (the screen's own caption)
    QString unit;        ///< as the map gives it ("°C" for ET and BT: the screen shows the display unit)
    int decimals = 0;
    bool enabled = true;
    QString colourKey;   ///< the chart colour the readout wears
};

/// The five readouts from a register map (its `sensors` keyed "air", "bean", "burner", "drum",
/// "damper"); a sensor the map does not name takes its default, one it names disabled is hidden.
std::vector<SidePanelSensor> side_panel_sensors(const std::optional<Json> &register_map);

/// The side panel beside the chart: the phase bar with the development readout, ET and BT with their
/// RoR, the burner, drum and damper readouts (typed into while connected), the replay's figures and
/// the manual controls, in the order the operator dragged them into (kept in the list preferences).
class GaugePanel : public QWidget
{
    Q_OBJECT

public:
    static const QStringList &panel_keys();

    explicit GaugePanel(UiContext &context, QWidget *parent = nullptr);

    PhasePanel &phases() { return *m_phases; }
    PanelOrderList &list() { return *m_list; }
    QLabel *etValue() const { return m_et; }
    QLabel *btValue() const { return m_bt; }
    QLabel *etRor() const { return m_et_ror; }
    QLabel *btRor() const { return m_bt_ror; }
    QLabel *replayInfo() const { return m_replay_info; }

    /// The readouts from the roast as it stands, as fresh as `readouts` says: "—" without a live
    /// reading, dimmed with the reading's age when it is stale. A replayed roast hides burner, drum and
    /// damper.
    void refresh(const RoastState &state, bool replay_session, const ReadoutState &readouts);
    /// Readouts wear the chart's colours, made readable on the theme.
    void applyColours(const std::map<QString, QString> &chart_colours, bool dark);

private:
    void apply_sensors();
    void apply_stored_order();
    void fit_width();
    /// The values' colours: their curve's, or muted while the readings are stale.
    void paint_values();

    UiContext &m_context;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_holder = nullptr;
    PanelOrderList *m_list = nullptr;
    PhasePanel *m_phases = nullptr;
    QLabel *m_et = nullptr;
    QLabel *m_bt = nullptr;
    QLabel *m_et_ror = nullptr;
    QLabel *m_bt_ror = nullptr;
    QLabel *m_replay_info = nullptr;
    std::map<QString, QLabel *> m_captions;
    std::map<QString, QLabel *> m_ages;  // "8 s ago" beside the ET and BT captions while stale
    std::map<QString, EditableControlValue *> m_editable;
    std::map<QString, QWidget *> m_cards;
    std::vector<SidePanelSensor> m_sensors;
    std::map<QString, QString> m_colours;
    bool m_dark = true;
    bool m_stale = false;
};

}  // namespace quelvane::ui
