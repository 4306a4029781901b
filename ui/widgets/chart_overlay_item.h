#pragma once

#include "widgets/chart_overlay_layout.h"

#include "widgets/qcustomplot_include.h"

#include <optional>
#include <vector>

namespace quelvane::ui {

/// A reference curve's control channel as the overlay draws it.
struct ReferenceControlLine
{
    QString name;
    QColor colour;
    std::vector<ControlStep> steps;  ///< in time order
    double end = 0;                  ///< chart x where the last value ends
};

/// What the chart's overlays show, apart from the curves themselves.
struct ChartOverlayModel
{
    std::vector<RoastEvent> events;
    double charge_time = 0;
    std::optional<CurveEnd> curve_end;  ///< the recorded curve's last point, for the open phase box
    std::array<quelvane::PhaseRange, 3> ranges{};
    PhaseColours colours;
    std::array<QString, 3> strip_names;
    bool phase_bar = true;
    bool phase_bar_text = true;
    bool phase_background = false;
    TemperatureUnit unit = TemperatureUnit::celsius;
    bool dark = true;
    bool reference_shown = false;
    ReferenceMarks reference_marks;
    std::vector<ReferenceControlLine> reference_controls;
};

/// Draws the overlays straight onto a layer of the plot: the phase background behind the curves
/// (`Part::behind`), or the phase boxes, temperature strip, event markers and the reference's
/// markers and control lines above them (`Part::above`). Placed from the axes at every draw, so a
/// resize or a new range needs no rebuild.
class ChartOverlayItem : public QCPLayerable
{
public:
    enum class Part { behind, above };

    ChartOverlayItem(QCustomPlot *plot, const QString &layer, Part part, QCPAxis *control_axis);

    void setModel(ChartOverlayModel model) { m_model = std::move(model); }
    const ChartOverlayModel &model() const { return m_model; }
    /// The plot area and axes as the last layout left them.
    PlotFrame frame() const;
    /// The fonts the labels use (their metrics place them).
    QFont titleFont() const;
    QFont detailFont() const;

protected:
    void applyDefaultAntialiasingHint(QCPPainter *painter) const override;
    void draw(QCPPainter *painter) override;
    QRect clipRect() const override;

private:
    void drawBoxes(QCPPainter *painter, const std::vector<OverlayBox> &boxes, int pixel_size, bool bold_first) const;
    void drawEvents(QCPPainter *painter, const PlotFrame &frame) const;
    void drawReference(QCPPainter *painter, const PlotFrame &frame) const;

    Part m_part;
    QCPAxis *m_control_axis;
    ChartOverlayModel m_model;
};

}  // namespace quelvane::ui
