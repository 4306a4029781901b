#pragma once

#include "widgets/screen_context.h"

#include <QTimer>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace quelvane::ui {

class ChartSettingsStore;
class ConnectionBanner;
class CountdownOverlay;
class GaugePanel;
class OverlayChip;
class PhasePanel;
class ReplayBar;
class RoastChart;
class RoastingDrawer;
class RoastingStore;
class StandbyNote;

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
    PhasePanel &phasePanel();
    GaugePanel &gauges() { return *m_gauges; }
    RoastingDrawer &drawer() { return *m_drawer; }
    CountdownOverlay &countdown() { return *m_countdown; }
    StandbyNote &standbyNote() { return *m_standby; }
    /// The header's place for status indicators beside the roast clock (empty until one is added).
    QHBoxLayout *headerStatusSlot() { return m_header_status; }
    /// Brings the gauges, clock and buttons up to the store now (the screen does it a few times a second).
    void refreshNow();

private:
    void applyLook();
    void scheduleRefresh();
    void refreshReplay();
    /// The background and reference curves from their stores onto the chart.
    void applyOverlayCurves();
    /// The chips, the drawer button and the standby note over the chart, where they belong.
    void placeChartOverlays();
    void setVisibility(const std::vector<bool> &flags);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:

    UiContext &m_context;
    RoastingStore &m_roasting;
    ChartSettingsStore &m_chart_settings;
    RoastChart *m_chart = nullptr;
    QPushButton *m_record = nullptr;
    QLabel *m_clock = nullptr;
    QHBoxLayout *m_header_status = nullptr;
    std::vector<std::pair<int, QPushButton *>> m_event_buttons;
    GaugePanel *m_gauges = nullptr;
    ReplayBar *m_replay_bar = nullptr;
    QWidget *m_chips = nullptr;
    QToolButton *m_drawer_button = nullptr;
    RoastingDrawer *m_drawer = nullptr;
    CountdownOverlay *m_countdown = nullptr;
    StandbyNote *m_standby = nullptr;
    std::vector<bool> m_visibility;
    QTimer m_refresh;
};

}  // namespace quelvane::ui
