#pragma once

#include "roasting/roast_state.h"
#include "roasting/roasting_settings.h"
#include "stores/chart_settings_store.h"
#include "widgets/chart_curve.h"
#include "widgets/chart_overlay_item.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QCustomPlot;
class QCPGraph;
class QCPLayer;

namespace quelvane::ui {

class RoastTimeTicker;
class DisplayUnitTicker;

/// The series of the roast chart, in their order (the visibility flags follow it).
enum class ChartSeries {
    air, beans, air_setpoint, power, power_setpoint, speed, pressure, pressure_setpoint, ror, air_ror, gradient,
    ref_bt, ref_et, ref_bt_ror, ref_et_ror,
    bg_bt, bg_et, bg_bt_ror, bg_et_ror, bg_power, bg_fan, bg_damper, bg_drum,
};
inline constexpr int chart_series_count = 23;

/// How the chart looks apart from its data.
struct ChartLook
{
    ChartSettings settings;
    TemperatureUnit unit = TemperatureUnit::celsius;
    bool dark = true;
    /// The phase settings' temperature ranges and colours (phase boxes, strip, background bands).
    std::array<quelvane::PhaseRange, 3> phases{{{30, 160}, {160, 190}, {190, 230}}};
    PhaseColours phase_colours{QColor(0x4a, 0xde, 0x80), QColor(0xd4, 0xa0, 0x17), QColor(0xf9, 0x73, 0x16)};
    /// The strip's phase names in the interface language.
    std::array<QString, 3> strip_names{QStringLiteral("Drying"), QStringLiteral("Maillard"), QStringLiteral("Development")};
};

/// The live roast chart: the recorded points of a `RoastState` drawn as 23 series on a temperature,
/// a RoR and a control axis (percent and Hz never share the temperature scale), with the phase
/// overlays, roast events and reference marks on their own layers. New points are appended to the series
/// (never the whole roast again) and redraws are coalesced to one per frame, so a burst of samples
/// costs one draw and a sample never waits on one.
class RoastChart : public QWidget
{
    Q_OBJECT

public:
    /// At most one redraw every this many milliseconds.
    static constexpr int frame_ms = 33;

    explicit RoastChart(QWidget *parent = nullptr);
    ~RoastChart() override;

    /// Colours, widths, axes and unit; rebuilds the styles, not the data.
    void setLook(const ChartLook &look);
    /// One flag per series (a missing flag counts as on).
    void setVisibility(const std::vector<bool> &flags);
    /// Brings the series up to `state`: appends the points not yet drawn, or redraws them all when the
    /// timeline restarted, charge moved or the smoothing settings changed.
    void sync(const RoastState &state, const RoastingSettings &settings);
    /// The roast events, phase boxes and control-change dots (their own layers).
    void syncEvents(const RoastState &state);
    /// The reference curve (a profile preview or an imported log): series 12 to 15, its marks and
    /// its control lines. Absent: none.
    void setReferenceCurve(std::optional<ChartCurve> curve, bool visible);
    /// The background curve: series 16 to 23 at `opacity`, those chosen in `series`.
    void setBackgroundCurve(std::optional<ChartCurve> curve, bool visible, double opacity, ChartBackgroundSeries series);
    /// The x window (chart coordinates: seconds from charge).
    void setTimeRange(double lower, double upper);

    QCustomPlot &plot() { return *m_plot; }
    QCPAxis *controlAxis() const { return m_control_axis; }
    const ChartOverlayItem &overlays() const { return *m_above; }
    QCPGraph *graph(ChartSeries series) const { return m_graphs[static_cast<int>(series)]; }
    /// How many redraws ran (tests and benchmarks).
    int redrawCount() const { return m_redraws; }
    /// A redraw waiting for its frame.
    bool redrawPending() const { return m_frame.isActive(); }

Q_SIGNALS:
    void redrawn();

private:
    void scheduleRedraw();
    void redraw();
    void restyle();
    void clearData();
    void appendPoint(const DataPoint &point, double charge_time);
    void rebuildRor();
    double rorAt(const std::vector<double> &smoothed);
    void updateOverlayCurves();
    void updateOverlayVisibility();
    void updateOverlayModel();

    QCustomPlot *m_plot = nullptr;
    QCPLayer *m_overlay_layer = nullptr;
    QCPAxis *m_control_axis = nullptr;
    std::unique_ptr<ChartOverlayItem> m_behind;
    std::unique_ptr<ChartOverlayItem> m_above;
    ChartOverlayModel m_model;
    std::optional<ChartCurve> m_reference;
    bool m_reference_visible = true;
    std::optional<ChartCurve> m_background;
    bool m_background_visible = true;
    double m_background_opacity = 0.5;
    ChartBackgroundSeries m_background_series;
    std::array<QCPGraph *, chart_series_count> m_graphs{};
    std::array<QCPGraph *, 4> m_control_dots{};
    QSharedPointer<RoastTimeTicker> m_time_ticker;
    QSharedPointer<DisplayUnitTicker> m_temperature_ticker;
    QSharedPointer<DisplayUnitTicker> m_ror_ticker;
    ChartLook m_look;
    std::vector<bool> m_flags;

    // What has been drawn, so the next sync only appends.
    std::uint64_t m_recording = 0;
    std::size_t m_drawn = 0;
    double m_charge_time = 0;
    std::optional<double> m_turning_point;
    RoastingSettings m_roasting;
    std::vector<double> m_times;  // timeline seconds of the drawn points
    std::vector<double> m_bt_smooth;
    std::vector<double> m_et_smooth;
    std::vector<std::optional<double>> m_bt_raw;
    std::vector<std::optional<double>> m_et_raw;

    QTimer m_frame;
    QElapsedTimer m_since_redraw;
    int m_redraws = 0;
};

}  // namespace quelvane::ui
