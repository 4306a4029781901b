#pragma once

#include "shell/screen_context.h"

#include <QTimer>
#include <QWidget>

#include <tuple>
#include <vector>

class QLabel;
class QPushButton;

namespace quelvane::ui {

class ChartSettingsStore;
class PhasePanel;
class ReplayBar;
class RoastChart;
class RoastingStore;

/// The roasting screen: record button, roast clock, event buttons, the live chart and the gauges. It
/// keeps nothing of the roast: everything is read from the shell's stores, and a rebuilt screen (a
/// new language) shows the same roast.
class RoastingView : public QWidget
{
    Q_OBJECT

public:
    RoastingView(UiContext &context, RoastingStore &roasting, ChartSettingsStore &chart, QWidget *parent = nullptr);

    RoastChart &chart() { return *m_chart; }
    ReplayBar *replayBar() { return m_replay_bar; }
    PhasePanel &phasePanel() { return *m_phases; }
    /// Brings the gauges, clock and buttons up to the store now (the screen does it a few times a second).
    void refreshNow();

private:
    void applyLook();
    void scheduleRefresh();
    void refreshReplay();
    /// The background and reference curves from their stores onto the chart.
    void applyOverlayCurves();

    UiContext &m_context;
    RoastingStore &m_roasting;
    ChartSettingsStore &m_chart_settings;
    RoastChart *m_chart = nullptr;
    QPushButton *m_record = nullptr;
    QLabel *m_clock = nullptr;
    QLabel *m_bt = nullptr;
    QLabel *m_bt_ror = nullptr;
    QLabel *m_et = nullptr;
    QLabel *m_et_ror = nullptr;
    std::vector<std::pair<int, QPushButton *>> m_event_buttons;
    PhasePanel *m_phases = nullptr;
    ReplayBar *m_replay_bar = nullptr;
    QLabel *m_replay_info = nullptr;
    /// Labels coloured after a chart colour key (with their other style).
    std::vector<std::tuple<QLabel *, QString, QString>> m_coloured;
    std::vector<bool> m_visibility;
    QTimer m_refresh;
};

}  // namespace quelvane::ui
