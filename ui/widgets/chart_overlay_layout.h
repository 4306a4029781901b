#pragma once

#include "roasting/live_phases.h"
#include "roasting/roast_event.h"
#include "roasting/units.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace quelvane::ui {

/// A series colour as the theme draws it: on the light theme a pale colour (the yellow RoR) is
/// darkened until it stands out from white at least 3 : 1; on the dark theme colours stay as set.
QColor themed_series_colour(const QColor &colour, bool dark);
/// WCAG relative luminance, 0 (black) to 1 (white).
double relative_luminance(const QColor &colour);

/// Where the chart's plot area lies on screen and what its axes show, so overlays can be placed in
/// pixels. x in chart coordinates (seconds from charge), temperatures in °C, control values in the
/// control axis's own unit (percent or Hz).
struct PlotFrame
{
    QRectF rect;
    double x_lower = 0;
    double x_upper = 960;
    double y_lower = 0;
    double y_upper = 280;
    double control_lower = 0;
    double control_upper = 100;
    double ratio = 1;  ///< the display's device pixel ratio

    double x_pixel(double x) const;
    double y_pixel(double celsius) const;
    double control_pixel(double value) const;
};

/// A filled box with up to two lines of text inside.
struct OverlayBox
{
    QRectF rect;
    QColor fill;
    QColor outline;  ///< invalid: none
    QStringList lines;

    friend bool operator==(const OverlayBox &, const OverlayBox &) = default;
};

/// The three phase colours, in the order drying, Maillard, development.
using PhaseColours = std::array<QColor, 3>;

/// Phase boxes along the top of the plot, 22 px high and 4 px below its top edge, clipped to it.
/// Text (duration and share, then the BT rise in °C) only in boxes wider than 50 px.
std::vector<OverlayBox> phase_box_overlays(const std::vector<ChartPhaseBox> &boxes, double charge_time,
                                           const PhaseColours &colours, const PlotFrame &frame, bool with_text);

/// The temperature strip along the bottom edge: each phase's share of the range from the drying
/// minimum to the development maximum, 6 px high; the name only where the share is wider than 30 px.
std::vector<OverlayBox> strip_overlays(const std::array<quelvane::PhaseRange, 3> &ranges, const PhaseColours &colours,
                                       const std::array<QString, 3> &names, const PlotFrame &frame, bool with_text);

/// Horizontal bands across the plot between each phase's minimum and maximum, clipped to it.
std::vector<OverlayBox> phase_band_overlays(const std::array<quelvane::PhaseRange, 3> &ranges, const PhaseColours &colours,
                                            const PlotFrame &frame);

/// A roast event on the chart: its dashed line, the dot at its BT and the two-line label.
struct EventMarker
{
    EventType type = EventType::charge;
    double x = 0;                 ///< pixel
    std::optional<QPointF> dot;   ///< pixel, when the event has a BT
    QRectF label;                 ///< where the label's two lines are drawn
    bool label_right_aligned = false;
    QString title;                ///< "FC"
    QString detail;               ///< "196.0 °C, +8:30"
};

/// The markers of the events inside the plot. A label hangs below and to the right of its dot,
/// where a rising bean curve has already passed, and flips to the left near the right edge; labels
/// that would overlap an earlier one move down below it.
std::vector<EventMarker> event_markers(const std::vector<RoastEvent> &events, double charge_time, TemperatureUnit unit,
                                       const PlotFrame &frame, const QFontMetricsF &title_metrics,
                                       const QFontMetricsF &detail_metrics);

/// A reference curve's marker (TP, FC, DROP): a diamond near the top and a thin line to the bottom.
struct ReferenceMarker
{
    QString label;
    QColor colour;
    double x = 0;  ///< pixel
    QPolygonF diamond;
};

struct ReferenceMarks
{
    std::optional<double> turning_point;  ///< seconds on the chart's x
    std::optional<double> first_crack;
    std::optional<double> drop;
};

std::vector<ReferenceMarker> reference_markers(const ReferenceMarks &marks, const PlotFrame &frame);

/// One control channel of a reference curve drawn as a stepped line, held at its last value to
/// `end` (its drop, else its duration).
struct ControlLine
{
    QString name;  ///< "Power", "Fan", "Drum", "Damper"; empty for other types
    QColor colour;
    QPolygonF points;  ///< pixels
};

struct ControlStep
{
    double time = 0;  ///< chart x
    double value = 0;
};

QPolygonF stepped_line(const std::vector<ControlStep> &steps, double end, const PlotFrame &frame);

}  // namespace quelvane::ui
