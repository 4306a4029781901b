/*
 * Draws a live roast on one QCustomPlot: temperatures on the left axis, rate of rise on the right,
 * and control values on an extra 0 to 100 axis. sync appends only the samples not yet drawn,
 * smoothing each one causally and taking its RoR from a bounded tail. It starts over when the
 * charge time, the recording or the smoothing changes. Reference and background curves are
 * computed whole in updateOverlayCurves. Phase boxes, marks and reference control lines go to two
 * ChartOverlayItem objects that share one model. Every change ends in scheduleRedraw, which merges
 * replots onto one single-shot timer spaced frame_ms apart.
 */
#include "widgets/roast_chart.h"

#include "roasting/rate_of_rise.h"
#include "roasting/reading_freshness.h"
#include "roasting/roast_event.h"
#include "widgets/chart_tickers.h"

#include "widgets/qcustomplot_include.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {
namespace {

// Missing values are stored as NaN, which QCustomPlot draws as a break in the line.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Chooses the axis: temperature uses yAxis, ror uses yAxis2 and control uses the added control
// axis.
enum class Scale { temperature, ror, control };

// The look of each series, indexed by its ChartSeries value. color_key is looked up in the
// settings' colour map. Stepped series use left steps, so each value holds until the next sample.
struct SeriesStyle
{
    const char *color_key;
    Scale scale;
    bool stepped;
};

// Colour, axis and shape of each series, in `ChartSeries` order. Burner, air, drum and damper are
// percentages or Hz: they have an axis of their own, never the temperature scale.
constexpr std::array<SeriesStyle, chart_series_count> series_styles{{
    {"air", Scale::temperature, false},       {"beans", Scale::temperature, false},
    {"airSetpoint", Scale::control, true},    {"power", Scale::control, true},
    {"powerSetpoint", Scale::control, true},  {"speed", Scale::control, true},
    {"pressure", Scale::control, true},       {"pressureSetpoint", Scale::control, true},
    {"ror", Scale::ror, false},               {"airRor", Scale::ror, false},
    {"turningPoint", Scale::ror, false},      {"beans", Scale::temperature, false},
    {"air", Scale::temperature, false},       {"ror", Scale::ror, false},
    {"airRor", Scale::ror, false},            {"beans", Scale::temperature, false},
    {"air", Scale::temperature, false},       {"ror", Scale::ror, false},
    {"airRor", Scale::ror, false},            {"power", Scale::control, true},
    {"air", Scale::control, true},            {"pressure", Scale::control, true},
    {"speed", Scale::control, true},
}};

// The control-change types of a curve drawn as background series 20 to 23, and their names and
// colours as reference control lines.
struct ControlKind
{
    const char *type;
    ChartSeries background;
    const char *name;
    const char *color_key;
};
// Looked up by type string both when filling background control series and when naming and
// colouring reference control lines. A type not listed gets a grey, unnamed reference line and no
// background series.
constexpr std::array<ControlKind, 4> control_kinds{{
    {"power", ChartSeries::bg_power, "Power", "power"},
    {"fan", ChartSeries::bg_fan, "Fan", "airSetpoint"},
    {"damper", ChartSeries::bg_damper, "Damper", "pressure"},
    {"drum", ChartSeries::bg_drum, "Drum", "speed"},
}};

int index_of(ChartSeries series)
{
    return static_cast<int>(series);
}

// An absent or non-finite value becomes NaN, so it breaks the curve instead of drawing a point.
double or_nan(std::optional<double> value)
{
    return value && std::isfinite(*value) ? *value : nan;
}

QColor with_alpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

// Callers fall back to 0 when there is no charge event, so x is then the raw timestamp.
std::optional<double> charge_time_of(const RoastState &state)
{
    if (const auto *charge = state.events().find(EventType::charge))
        return charge->time;
    return std::nullopt;
}

}  // namespace

RoastChart::RoastChart(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    // Dense polylines are the cost of a redraw: draw them without the per-segment joins.
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    // Caches rendered tick labels so that unchanged labels are not drawn again on each replot.
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    // Only items, that is the overlays, are antialiased; graphs, axes and grid are drawn aliased.
    m_plot->setNotAntialiasedElements(QCP::aeAll);
    m_plot->setAntialiasedElements(QCP::aeItems);

    // Overlays get their own layer above the curves. Buffered mode gives the layer its own paint
    // buffer, so it can be redrawn without repainting the graphs.
    m_plot->addLayer(QStringLiteral("roast-overlays"), m_plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_overlay_layer = m_plot->layer(QStringLiteral("roast-overlays"));
    m_overlay_layer->setMode(QCPLayer::lmBuffered);
    // Phase backgrounds sit above the grid but below the curves on the main layer.
    m_plot->addLayer(QStringLiteral("phase-background"), m_plot->layer(QStringLiteral("grid")), QCustomPlot::limAbove);

    // A right-hand axis for control values, fixed at 0 to 100 and without a grid, so its lines do
    // not mix with the temperature grid.
    m_control_axis = m_plot->axisRect()->addAxis(QCPAxis::atRight);
    m_control_axis->setRange(0, 100);
    m_control_axis->setLabel(QStringLiteral("%"));
    m_control_axis->grid()->setVisible(false);
    m_control_axis->setSubTicks(false);
    m_control_axis->ticker()->setTickCount(5);

    // The chart keeps its own handles on the tickers so it can later change their unit, step and
    // pixel size.
    m_time_ticker.reset(new RoastTimeTicker);
    m_temperature_ticker.reset(new DisplayUnitTicker(DisplayUnitTicker::Kind::temperature));
    m_ror_ticker.reset(new DisplayUnitTicker(DisplayUnitTicker::Kind::rate));
    m_ror_ticker->setMinimumSpacing(20);
    m_plot->xAxis->setTicker(m_time_ticker);
    m_plot->yAxis->setTicker(m_temperature_ticker);
    m_plot->yAxis2->setTicker(m_ror_ticker);
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->grid()->setVisible(false);
    m_plot->xAxis2->setVisible(false);
    m_plot->xAxis->setSubTicks(false);
    m_plot->yAxis->setSubTicks(false);
    m_plot->yAxis2->setSubTicks(false);

    // Graphs are created in enum order, so m_graphs[i] and series_styles[i] describe the same
    // series; the style's scale picks the axis.
    for (int i = 0; i < chart_series_count; ++i) {
        const Scale scale = series_styles[i].scale;
        auto *axis = scale == Scale::ror ? m_plot->yAxis2 : scale == Scale::control ? m_control_axis : m_plot->yAxis;
        m_graphs[i] = m_plot->addGraph(m_plot->xAxis, axis);
        // Adaptive sampling thins points that fall on the same pixel, which keeps long roasts
        // cheap to replot.
        m_graphs[i]->setAdaptiveSampling(true);
        if (series_styles[i].stepped)
            m_graphs[i]->setLineStyle(QCPGraph::lsStepLeft);
    }
    // One scatter-only graph per control-change type index, drawn on the overlay layer above the
    // curves.
    for (auto &dots : m_control_dots) {
        dots = m_plot->addGraph(m_plot->xAxis, m_control_axis);
        dots->setLayer(m_overlay_layer);
        dots->setLineStyle(QCPGraph::lsNone);
    }

    // The tickers place labels by pixels, which only the laid-out plot knows.
    connect(m_plot, &QCustomPlot::beforeReplot, this, [this] {
        m_time_ticker->setPixels(m_plot->axisRect()->width());
        m_temperature_ticker->setPixels(m_plot->axisRect()->height());
        m_ror_ticker->setPixels(m_plot->axisRect()->height());
    });

    // The behind item is put on the phase-background layer under the curves, and the above item on
    // the buffered overlay layer. Both are given the control axis.
    m_behind = std::make_unique<ChartOverlayItem>(m_plot, QStringLiteral("phase-background"),
                                                  ChartOverlayItem::Part::behind, m_control_axis);
    m_above = std::make_unique<ChartOverlayItem>(m_plot, QStringLiteral("roast-overlays"),
                                                 ChartOverlayItem::Part::above, m_control_axis);

    // Single-shot: scheduleRedraw starts it at most once until it fires, so any number of changes
    // make one replot.
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, &RoastChart::redraw);
    // Started now, so the first scheduleRedraw already measures from construction.
    m_since_redraw.start();
    // Applies the default look; restyle also re-applies visibility and rebuilds the overlay model.
    setLook(m_look);
}

RoastChart::~RoastChart()
{
    // The overlays leave their layers before the plot goes.
    m_above.reset();
    m_behind.reset();
}

void RoastChart::setLook(const ChartLook &look)
{
    m_look = look;
    restyle();
    scheduleRedraw();
}

void RoastChart::restyle()
{
    const auto &s = m_look.settings;
    // Text and grid colours are chosen by theme; the grid is a translucent grey.
    const QColor text(m_look.dark ? QStringLiteral("#fafafa") : QStringLiteral("#18181b"));
    const QColor grid = m_look.dark ? QColor(161, 161, 170, 38) : QColor(113, 113, 122, 51);
    m_plot->setBackground(m_look.dark ? QColor(QStringLiteral("#09090b")) : QColor(QStringLiteral("#ffffff")));

    QFont tick_font = font();
    tick_font.setPixelSize(11);
    QFont label_font = font();
    label_font.setPixelSize(12);
    QFont bold_ticks = tick_font;
    bold_ticks.setBold(true);
    // All four axes get the same colours and pens; only the RoR tick labels are bold.
    for (auto *axis : {m_plot->xAxis, m_plot->yAxis, m_plot->yAxis2, m_control_axis}) {
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        axis->setTickLabelFont(axis == m_plot->yAxis2 ? bold_ticks : tick_font);
        axis->setLabelFont(label_font);
        axis->setBasePen(QPen(grid, 1));
        axis->setTickPen(QPen(grid, 1));
        axis->grid()->setPen(QPen(grid, 1));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }

    const QString unit = QString::fromUtf8(unit_label(m_look.unit).data());
    m_plot->yAxis->setLabel(unit);
    // The RoR axis is labelled as the temperature unit per minute.
    m_plot->yAxis2->setLabel(unit + QStringLiteral("/min"));
    m_temperature_ticker->setUnit(m_look.unit);
    m_temperature_ticker->setStep(s.measurementAxis.step);
    m_ror_ticker->setUnit(m_look.unit);
    m_ror_ticker->setStep(s.rorAxis.step);
    m_plot->yAxis->setRange(s.measurementAxis.min, s.measurementAxis.max);
    m_plot->yAxis2->setRange(s.rorAxis.min, s.rorAxis.max);
    // A time step that fails to parse, or is not positive, leaves the ticker's previous step in
    // place.
    if (const auto step = parse_time_setting(s.timeAxis.step.toStdString()); step && *step > 0)
        m_time_ticker->setStep(*step);

    // Resolves a series colour key through the settings' colour map, then adjusts the colour for
    // the current theme.
    const auto colour_of = [&](const char *key) {
        return themed_series_colour(QColor(s.colors.at(QString::fromLatin1(key))), m_look.dark);
    };
    // Opacity is clamped to 0..1 and scaled to an alpha; for example 0.4 gives lround(102) = 102.
    // Only series from bg_bt on are faded, so reference series keep full colour.
    const int background_alpha = static_cast<int>(std::lround(std::clamp(m_background_opacity, 0.0, 1.0) * 255));
    for (int i = 0; i < chart_series_count; ++i) {
        const QColor colour = colour_of(series_styles[i].color_key);
        auto *graph = m_graphs[i];
        const bool background = i >= index_of(ChartSeries::bg_bt);
        graph->setPen(QPen(background ? with_alpha(colour, background_alpha) : colour, s.appearance.lineWidth));
        graph->setBrush(Qt::NoBrush);
        // With gradients on, the two temperature curves get a fill. Because ObjectMode is used,
        // the fill fades from alpha 0x30 at the top of the filled area to clear at its bottom.
        if (s.appearance.colorGradients && (i == static_cast<int>(ChartSeries::air) || i == static_cast<int>(ChartSeries::beans))) {
            QLinearGradient fill(0, 0, 0, 1);
            fill.setCoordinateMode(QGradient::ObjectMode);
            fill.setColorAt(0, with_alpha(colour, 0x30));
            fill.setColorAt(1, with_alpha(colour, 0));
            graph->setBrush(fill);
        }
    }
    // Indexed like m_control_dots by change type, so type 0 takes the pressure colour and type 3
    // the power colour.
    const std::array<const char *, 4> dot_keys{"pressure", "speed", "airSetpoint", "power"};
    for (std::size_t type = 0; type < m_control_dots.size(); ++type)
        m_control_dots[type]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour_of(dot_keys[type]), 7));
    // Visibility and the overlay model are refreshed too, so both reflect the new look and
    // colours.
    setVisibility(m_flags);
    updateOverlayModel();
}

void RoastChart::setVisibility(const std::vector<bool> &flags)
{
    m_flags = flags;
    // A flag missing from a short vector counts as shown, so an empty vector shows every live
    // series.
    const auto flag = [&](std::size_t i) { return i >= m_flags.size() || m_flags[i]; };
    // Only live series are set here. Series from ref_bt on are decided in updateOverlayVisibility,
    // which reads these flags for reference series only.
    for (int i = 0; i < index_of(ChartSeries::ref_bt); ++i)
        m_graphs[i]->setVisible(flag(static_cast<std::size_t>(i)));
    updateOverlayVisibility();
    scheduleRedraw();
}

void RoastChart::setTimeRange(double lower, double upper)
{
    // An unchanged range returns early, so a caller that sets the same range on every tick causes
    // no redraw.
    if (m_plot->xAxis->range().lower == lower && m_plot->xAxis->range().upper == upper)
        return;
    m_plot->xAxis->setRange(lower, upper);
    scheduleRedraw();
}

void RoastChart::clearData()
{
    // Every graph with data is emptied, and the incremental state is reset, so the next sync draws
    // all points from the first.
    for (auto *graph : m_graphs)
        if (graph->dataCount() > 0)
            graph->data()->clear();
    m_drawn = 0;
    m_times.clear();
    m_bt_smooth.clear();
    m_et_smooth.clear();
    m_bt_raw.clear();
    m_et_raw.clear();
    m_turning_point.reset();
}

void RoastChart::sync(const RoastState &state, const RoastingSettings &settings)
{
    const auto &points = state.points();
    // Without a charge event, x is measured from timestamp 0.
    const double charge = charge_time_of(state).value_or(0);
    const bool smoothing_changed = settings.base_smooth_window != m_roasting.base_smooth_window ||
                                   settings.ror_period_seconds() != m_roasting.ror_period_seconds();
    // Starts over when points shrank, the charge moved, a new recording began or the smoothing
    // changed. Every drawn x and smoothed value depends on these.
    if (points.size() < m_drawn || charge != m_charge_time || state.recording_number() != m_recording ||
        smoothing_changed) {
        clearData();
        m_charge_time = charge;
        m_recording = state.recording_number();
        m_roasting = settings;
        // Reference and background curves use the same smoothing settings, so they are recomputed
        // too.
        if (smoothing_changed)
            updateOverlayCurves();
    }
    // Nothing new to draw, so no redraw is scheduled.
    if (points.size() == m_drawn)
        return;
    // The turning point settles within the first three minutes; until then it may move and take the
    // blanked start of the RoR curves with it.
    const bool early = m_times.empty() || m_times.back() <= 180 + m_roasting.ror_period_seconds();
    bool turning_point_moved = false;
    if (early) {
        const auto tp = live_turning_point_time(points);
        // A move changes which earlier RoR values are blanked. There is nothing to rebuild when no
        // point has been drawn yet.
        turning_point_moved = tp != m_turning_point && m_drawn > 0;
        m_turning_point = tp;
    }
    for (std::size_t i = m_drawn; i < points.size(); ++i)
        appendPoint(points[i], charge);
    m_drawn = points.size();
    // rorAt blanks only new points against the current turning point, so the points already drawn
    // need a full rebuild.
    if (turning_point_moved)
        rebuildRor();
    // The open phase box ends where the curve ends.
    m_model.curve_end = CurveEnd{m_times.back(), m_bt_smooth.back()};
    // Only the above overlay receives the model here; the behind overlay gets it on the next
    // updateOverlayModel.
    m_above->setModel(m_model);
    scheduleRedraw();
}

double RoastChart::rorAt(const std::vector<double> &smoothed)
{
    const std::size_t n = m_times.size();
    if (n < 2)
        return nan;
    // The spacing is at least 0.05 s, so a repeated timestamp cannot blow up the window size.
    const double spacing = std::max(0.05, m_times[n - 1] - m_times[n - 2]);
    const double period = m_roasting.ror_period_seconds();
    const int radius = m_roasting.base_smooth_window;
    // For example, a period of 30 s, a spacing of 1 s and a radius of 3 give ceil(60) + 12 + 10 =
    // 82 samples. The first term is capped at 600, and the total is capped at n.
    const std::size_t window =
        std::min<std::size_t>(n, static_cast<std::size_t>(std::min(600.0, std::ceil(2 * period / spacing))) + 4 * radius + 10);
    const std::span<const double> times(m_times.data() + n - window, window);
    // The smoothed vectors grow in step with m_times, so their last window values line up with
    // these times.
    std::vector<std::optional<double>> values(smoothed.end() - static_cast<std::ptrdiff_t>(window), smoothed.end());
    CurveRorOptions options;
    options.period = period;
    options.causal = true;
    options.radius = radius;
    const auto ror = curve_ror(times, values, options);
    // Before the turning point the value is blanked; when no turning point is known, nothing is
    // blanked.
    if (m_turning_point && m_times.back() < *m_turning_point)
        return nan;
    return or_nan(ror.back());
}

void RoastChart::appendPoint(const DataPoint &p, double charge_time)
{
    // Curves are plotted against time since charge, while m_times keeps raw timestamps.
    const double x = p.timestamp - charge_time;
    m_times.push_back(p.timestamp);
    // No line is drawn across a gap in the samples: a point without a value between breaks each curve.
    if (is_sample_gap(m_times, m_times.size() - 1)) {
        // The NaN goes halfway between the two samples, so both neighbours keep their own points.
        const double gap_x = (m_times[m_times.size() - 2] + p.timestamp) / 2 - charge_time;
        for (auto *graph : m_graphs)
            graph->addData(gap_x, nan);
    }

    // Causal smoothing looks back only, so the new point's value needs just the last few points.
    const int radius = m_roasting.base_smooth_window;
    const auto smooth_last = [&](std::vector<std::optional<double>> &raw, double value, std::vector<double> &out) {
        raw.push_back(value);
        // Only the last radius + 1 raw values are smoothed, for example 4 when the radius is 3,
        // and only the final result is kept. A missing reading enters as NaN.
        const std::size_t take = std::min<std::size_t>(raw.size(), static_cast<std::size_t>(radius) + 1);
        std::vector<double> tail;
        tail.reserve(take);
        for (auto it = raw.end() - static_cast<std::ptrdiff_t>(take); it != raw.end(); ++it)
            tail.push_back(it->value_or(nan));
        out.push_back(smooth_curve(tail, radius, true).back());
    };
    // Both smoothed vectors must be pushed before the rorAt calls, which read their last values.
    smooth_last(m_et_raw, p.et, m_et_smooth);
    smooth_last(m_bt_raw, p.bt, m_bt_smooth);

    const auto add = [&](ChartSeries s, double y) { m_graphs[static_cast<int>(s)]->addData(x, y); };
    add(ChartSeries::air, m_et_smooth.back());
    add(ChartSeries::beans, m_bt_smooth.back());
    // Setpoints come from named block values; an absent one is drawn as a break.
    add(ChartSeries::air_setpoint, or_nan(p.block_value("air_set")));
    add(ChartSeries::power, or_nan(p.power));
    add(ChartSeries::power_setpoint, or_nan(p.block_value("burner_set")));
    add(ChartSeries::speed, or_nan(p.drum_speed));
    add(ChartSeries::pressure, or_nan(p.pressure));
    add(ChartSeries::pressure_setpoint, or_nan(p.block_value("damper_set")));
    add(ChartSeries::ror, rorAt(m_bt_smooth));
    add(ChartSeries::air_ror, rorAt(m_et_smooth));

    // The raw BT change per second since the previous raw reading, clamped to ±10. It needs
    // samples more than 0.1 s apart and a previous reading. For example, 150 then 151 over 2 s
    // gives 0.5.
    double gradient = nan;
    if (const std::size_t n = m_times.size(); n >= 2) {
        const double dt = m_times[n - 1] - m_times[n - 2];
        const auto prev = m_bt_raw[n - 2];
        if (dt > 0.1 && prev)
            gradient = std::clamp((p.bt - *prev) / dt, -10.0, 10.0);
    }
    add(ChartSeries::gradient, gradient);
}

void RoastChart::rebuildRor()
{
    CurveRorOptions options;
    options.period = m_roasting.ror_period_seconds();
    options.causal = true;
    options.radius = m_roasting.base_smooth_window;
    // Recomputes both RoR curves over every point. It then blanks values before the turning point,
    // which the per-point path cannot do after the fact.
    for (const auto &[series, smoothed] : {std::pair{ChartSeries::ror, &m_bt_smooth}, std::pair{ChartSeries::air_ror, &m_et_smooth}}) {
        std::vector<std::optional<double>> values(smoothed->begin(), smoothed->end());
        auto ror = curve_ror(m_times, values, options);
        mask_before_turning_point(ror, m_times, m_turning_point);
        auto *graph = m_graphs[static_cast<int>(series)];
        graph->data()->clear();
        for (std::size_t i = 0; i < ror.size(); ++i) {
            if (is_sample_gap(m_times, i))
                graph->addData((m_times[i - 1] + m_times[i]) / 2 - m_charge_time, nan);
            graph->addData(m_times[i] - m_charge_time, or_nan(ror[i]));
        }
    }
}

void RoastChart::syncEvents(const RoastState &state)
{
    const double charge = charge_time_of(state).value_or(0);
    m_model.events = state.events().events();
    m_model.charge_time = charge;
    // With no live samples, the open phase box has no curve end to stop at.
    if (m_times.empty())
        m_model.curve_end.reset();
    updateOverlayModel();

    // Dots are rebuilt from scratch on each call; change types outside the dot graphs' index range
    // are skipped.
    for (auto *dots : m_control_dots)
        dots->data()->clear();
    for (const auto &change : state.control_events())
        if (change.type >= 0 && change.type < static_cast<int>(m_control_dots.size()))
            m_control_dots[static_cast<std::size_t>(change.type)]->addData(change.timestamp - charge, change.value);
    scheduleRedraw();
}

void RoastChart::updateOverlayModel()
{
    const auto &appearance = m_look.settings.appearance;
    m_model.ranges = m_look.phases;
    m_model.colours = m_look.phase_colours;
    m_model.strip_names = m_look.strip_names;
    m_model.phase_bar = appearance.roastphaseBar;
    m_model.phase_bar_text = appearance.roastphaseBarText;
    m_model.phase_background = appearance.phaseBackground;
    m_model.unit = m_look.unit;
    m_model.dark = m_look.dark;

    // Reference marks and control lines appear only when a reference exists and is visible.
    m_model.reference_shown = m_reference && m_reference_visible;
    m_model.reference_marks = {};
    m_model.reference_controls.clear();
    if (m_model.reference_shown) {
        m_model.reference_marks = {m_reference->turning_point, m_reference->first_crack, m_reference->drop};
        // Control lines end at the reference's drop, or at its full duration when it has no drop.
        const double end = m_reference->drop.value_or(m_reference->duration);
        std::vector<std::string> types;
        // Collects distinct control types in first-seen order, one line per type.
        for (const auto &control : m_reference->controls)
            if (std::find(types.begin(), types.end(), control.type) == types.end())
                types.push_back(control.type);
        for (const auto &type : types) {
            ReferenceControlLine line;
            line.colour = QColor(0x88, 0x88, 0x88, 0xcc);
            for (const auto &kind : control_kinds) {
                if (type == kind.type) {
                    line.name = QString::fromLatin1(kind.name);
                    line.colour = with_alpha(
                        themed_series_colour(QColor(m_look.settings.colors.at(QString::fromLatin1(kind.color_key))), m_look.dark), 0xcc);
                }
            }
            for (const auto &[time, value] : control_steps(*m_reference, type, end))
                line.steps.push_back({time, value});
            // The held value up to the end is drawn by the line itself.
            if (line.steps.size() > 1 && line.steps.back().time == end)
                line.steps.pop_back();
            line.end = end;
            m_model.reference_controls.push_back(std::move(line));
        }
    }
    m_behind->setModel(m_model);
    m_above->setModel(m_model);
    scheduleRedraw();
}

void RoastChart::setReferenceCurve(std::optional<ChartCurve> curve, bool visible)
{
    m_reference = std::move(curve);
    m_reference_visible = visible;
    updateOverlayCurves();
}

void RoastChart::setBackgroundCurve(std::optional<ChartCurve> curve, bool visible, double opacity, ChartBackgroundSeries series)
{
    // Opacity is baked into the background pens, so only a change of opacity needs a restyle.
    const bool restyle_needed = opacity != m_background_opacity;
    m_background = std::move(curve);
    m_background_visible = visible;
    m_background_opacity = opacity;
    m_background_series = series;
    updateOverlayCurves();
    if (restyle_needed)
        restyle();
}

void RoastChart::updateOverlayCurves()
{
    const auto fill = [&](ChartSeries series, const std::vector<double> &times, const std::vector<double> &values) {
        auto *graph = m_graphs[static_cast<std::size_t>(index_of(series))];
        // Keys and values are cut to the shorter vector. The final true tells QCustomPlot the keys
        // are already sorted, so times must ascend.
        QVector<double> keys(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(std::min(times.size(), values.size())));
        QVector<double> data(values.begin(), values.begin() + keys.size());
        graph->setData(keys, data, true);
    };
    // All series from ref_bt on are emptied first, so a curve set to nullopt disappears.
    for (int i = index_of(ChartSeries::ref_bt); i < chart_series_count; ++i)
        m_graphs[i]->data()->clear();

    // Smoothing and RoR of a curve are computed here, once per curve and settings change, not per sample.
    if (m_reference) {
        const auto values = chart_curve_values(*m_reference, m_roasting);
        fill(ChartSeries::ref_bt, m_reference->times, values.bt);
        fill(ChartSeries::ref_et, m_reference->times, values.et);
        fill(ChartSeries::ref_bt_ror, m_reference->times, values.bt_ror);
        fill(ChartSeries::ref_et_ror, m_reference->times, values.et_ror);
    }
    if (m_background) {
        const auto values = chart_curve_values(*m_background, m_roasting);
        fill(ChartSeries::bg_bt, m_background->times, values.bt);
        fill(ChartSeries::bg_et, m_background->times, values.et);
        fill(ChartSeries::bg_bt_ror, m_background->times, values.bt_ror);
        fill(ChartSeries::bg_et_ror, m_background->times, values.et_ror);
        // Each known control type of the background curve becomes a stepped series running to the
        // curve's duration.
        for (const auto &kind : control_kinds) {
            std::vector<double> times;
            std::vector<double> steps;
            for (const auto &[time, value] : control_steps(*m_background, kind.type, m_background->duration)) {
                times.push_back(time);
                steps.push_back(value);
            }
            fill(kind.background, times, steps);
        }
    }
    updateOverlayVisibility();
    updateOverlayModel();
}

void RoastChart::updateOverlayVisibility()
{
    const auto flag = [&](std::size_t i) { return i >= m_flags.size() || m_flags[i]; };
    const bool reference = m_reference && m_reference_visible;
    // A reference series shows only when the reference is shown and its own flag is not off.
    for (int i = index_of(ChartSeries::ref_bt); i <= index_of(ChartSeries::ref_et_ror); ++i)
        m_graphs[i]->setVisible(reference && flag(static_cast<std::size_t>(i)));
    const bool background = m_background && m_background_visible;
    const auto &chosen = m_background_series;
    // Background series ignore the visibility flags and follow only the per-series choice and the
    // overall switch.
    const std::array<std::pair<ChartSeries, bool>, 8> series{{
        {ChartSeries::bg_bt, chosen.bt}, {ChartSeries::bg_et, chosen.et}, {ChartSeries::bg_bt_ror, chosen.bt_ror},
        {ChartSeries::bg_et_ror, chosen.et_ror}, {ChartSeries::bg_power, chosen.power}, {ChartSeries::bg_fan, chosen.fan},
        {ChartSeries::bg_damper, chosen.damper}, {ChartSeries::bg_drum, chosen.drum},
    }};
    for (const auto &[which, on] : series)
        m_graphs[static_cast<std::size_t>(index_of(which))]->setVisible(background && on);
}

void RoastChart::scheduleRedraw()
{
    // A redraw is already pending and will include this change.
    if (m_frame.isActive())
        return;
    // Waits out the rest of frame_ms since the last redraw, or 0 once that much time has passed.
    // For example, if frame_ms is 33 and 10 ms have passed, it waits 23 ms.
    const int wait = std::max<int>(0, frame_ms - static_cast<int>(m_since_redraw.elapsed()));
    m_frame.start(wait);
}

void RoastChart::redraw()
{
    // Restarted before the replot, so the next wait is measured from the start of this redraw.
    m_since_redraw.restart();
    // Draws into the buffer now and queues the widget repaint instead of painting at once.
    m_plot->replot(QCustomPlot::rpQueuedRefresh);
    ++m_redraws;
    Q_EMIT redrawn();
}

}  // namespace quelvane::ui
