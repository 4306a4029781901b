/*
 * Draws a roast as a QCustomPlot chart that is fed incrementally. sync appends only the samples
 * added since its last call, smoothing bean and air temperatures causally and computing their
 * rates of rise point by point. It starts over when the sample list shrinks or when the charge
 * time, the recording or the smoothing settings change. Temperatures use the left axis and rates
 * the right, with x in seconds from charge. Events become dashed lines with labels and dots on an
 * overlay layer, control changes become scatter dots, and every change goes through
 * scheduleRedraw, which allows at most one replot per frame_ms.
 */
#include "roasting/roast_chart.h"

#include "roasting/chart_tickers.h"
#include "roasting/rate_of_rise.h"
#include "roasting/roast_event.h"

#include "roasting/qcustomplot_include.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quelvane::ui {
namespace {

// A NaN value leaves a gap in a QCustomPlot curve.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// on_ror_axis puts the series on the right-hand rate axis; stepped draws it as steps that hold
// each value until the next sample.
struct SeriesStyle
{
    const char *color_key;
    bool on_ror_axis;
    bool stepped;
};

// Colour, axis and shape of each series, in `ChartSeries` order.
constexpr std::array<SeriesStyle, chart_series_count> series_styles{{
    {"air", false, false},         {"beans", false, false},      {"airSetpoint", false, true},
    {"power", false, true},        {"powerSetpoint", false, true}, {"speed", false, true},
    {"pressure", false, true},     {"pressureSetpoint", false, true}, {"ror", true, false},
    {"airRor", true, false},       {"turningPoint", true, false}, {"beans", false, false},
    {"air", false, false},         {"ror", true, false},         {"airRor", true, false},
    {"beans", false, false},       {"air", false, false},        {"ror", true, false},
    {"airRor", true, false},       {"power", false, false},      {"air", false, false},
    {"pressure", false, false},    {"speed", false, false},
}};

double or_nan(std::optional<double> value)
{
    // Missing, NaN and infinite values all become NaN gaps.
    return value && std::isfinite(*value) ? *value : nan;
}

QColor with_alpha(QColor color, int alpha)
{
    color.setAlpha(alpha);
    return color;
}

std::optional<double> charge_time_of(const RoastState &state)
{
    if (const auto *charge = state.events().find(EventType::charge))
        return charge->time;
    return std::nullopt;
}

}  // namespace

// The plot is a child of this widget, so Qt deletes it along with the chart.
RoastChart::RoastChart(QWidget *parent) : QWidget(parent), m_plot(new QCustomPlot(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    // Dense polylines are the cost of a redraw: draw them without the per-segment joins.
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    m_plot->setPlottingHint(QCP::phCacheLabels, true);
    // Antialiasing is off for everything except items, so curves draw fast while event lines,
    // labels and dots stay smooth.
    m_plot->setNotAntialiasedElements(QCP::aeAll);
    m_plot->setAntialiasedElements(QCP::aeItems);

    // Overlays get their own layer above the main one; buffered mode keeps them in a paint buffer
    // separate from the curves.
    m_plot->addLayer(QStringLiteral("roast-overlays"), m_plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_overlay_layer = m_plot->layer(QStringLiteral("roast-overlays"));
    m_overlay_layer->setMode(QCPLayer::lmBuffered);

    m_time_ticker.reset(new RoastTimeTicker);
    m_temperature_ticker.reset(new DisplayUnitTicker(DisplayUnitTicker::Kind::temperature));
    m_ror_ticker.reset(new DisplayUnitTicker(DisplayUnitTicker::Kind::rate));
    m_ror_ticker->setMinimumSpacing(20);
    m_plot->xAxis->setTicker(m_time_ticker);
    m_plot->yAxis->setTicker(m_temperature_ticker);
    m_plot->yAxis2->setTicker(m_ror_ticker);
    // The rate axis is shown without a grid of its own, so only the temperature grid lines appear.
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->grid()->setVisible(false);
    m_plot->xAxis2->setVisible(false);
    m_plot->xAxis->setSubTicks(false);
    m_plot->yAxis->setSubTicks(false);
    m_plot->yAxis2->setSubTicks(false);

    // Graphs are created in ChartSeries order, so m_graphs[i] matches series_styles[i].
    for (int i = 0; i < chart_series_count; ++i) {
        auto *axis = series_styles[i].on_ror_axis ? m_plot->yAxis2 : m_plot->yAxis;
        m_graphs[i] = m_plot->addGraph(m_plot->xAxis, axis);
        m_graphs[i]->setAdaptiveSampling(true);
        if (series_styles[i].stepped)
            m_graphs[i]->setLineStyle(QCPGraph::lsStepLeft);
    }
    // Control-change dots are unconnected points on the overlay layer, plotted against the
    // temperature axis.
    for (auto &dots : m_control_dots) {
        dots = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        dots->setLayer(m_overlay_layer);
        dots->setLineStyle(QCPGraph::lsNone);
    }

    // The tickers place labels by pixels, which only the laid-out plot knows.
    connect(m_plot, &QCustomPlot::beforeReplot, this, [this] {
        m_time_ticker->setPixels(m_plot->axisRect()->width());
        m_temperature_ticker->setPixels(m_plot->axisRect()->height());
        m_ror_ticker->setPixels(m_plot->axisRect()->height());
    });

    // Single-shot: scheduleRedraw starts it once, and redraw runs when it fires.
    m_frame.setSingleShot(true);
    connect(&m_frame, &QTimer::timeout, this, &RoastChart::redraw);
    m_since_redraw.start();
    // Applies the default look, so axes and pens are styled before any data arrives.
    setLook(m_look);
}

RoastChart::~RoastChart() = default;

void RoastChart::setLook(const ChartLook &look)
{
    m_look = look;
    restyle();
    scheduleRedraw();
}

void RoastChart::restyle()
{
    const auto &s = m_look.settings;
    const QColor text(m_look.dark ? QStringLiteral("#fafafa") : QStringLiteral("#18181b"));
    const QColor grid = m_look.dark ? QColor(161, 161, 170, 38) : QColor(113, 113, 122, 51);
    m_plot->setBackground(m_look.dark ? QColor(QStringLiteral("#09090b")) : QColor(QStringLiteral("#ffffff")));

    QFont tick_font = font();
    tick_font.setPixelSize(11);
    QFont label_font = font();
    label_font.setPixelSize(12);
    QFont bold_ticks = tick_font;
    bold_ticks.setBold(true);
    for (auto *axis : {m_plot->xAxis, m_plot->yAxis, m_plot->yAxis2}) {
        axis->setTickLabelColor(text);
        axis->setLabelColor(text);
        // Rate tick labels are bold to set the right axis apart from the left.
        axis->setTickLabelFont(axis == m_plot->yAxis2 ? bold_ticks : tick_font);
        axis->setLabelFont(label_font);
        axis->setBasePen(QPen(grid, 1));
        axis->setTickPen(QPen(grid, 1));
        axis->grid()->setPen(QPen(grid, 1));
        axis->grid()->setZeroLinePen(Qt::NoPen);
    }

    // The left axis shows the unit label, and the right one the same label followed by "/min".
    const QString unit = QString::fromUtf8(unit_label(m_look.unit).data());
    m_plot->yAxis->setLabel(unit);
    m_plot->yAxis2->setLabel(unit + QStringLiteral("/min"));
    m_temperature_ticker->setUnit(m_look.unit);
    m_temperature_ticker->setStep(s.measurementAxis.step);
    m_ror_ticker->setUnit(m_look.unit);
    m_ror_ticker->setStep(s.rorAxis.step);
    m_plot->yAxis->setRange(s.measurementAxis.min, s.measurementAxis.max);
    m_plot->yAxis2->setRange(s.rorAxis.min, s.rorAxis.max);
    // A time step that does not parse, or is not positive, keeps the ticker's current step.
    if (const auto step = parse_time_setting(s.timeAxis.step.toStdString()); step && *step > 0)
        m_time_ticker->setStep(*step);

    for (int i = 0; i < chart_series_count; ++i) {
        const QColor colour(s.colors.at(QString::fromLatin1(series_styles[i].color_key)));
        auto *graph = m_graphs[i];
        // Series from bg_bt on are drawn at half alpha, 128 of 255.
        const bool background = i >= static_cast<int>(ChartSeries::bg_bt);
        graph->setPen(QPen(background ? with_alpha(colour, 128) : colour, s.appearance.lineWidth));
        graph->setBrush(Qt::NoBrush);
        // Only the air and beans curves get the fill, which fades from alpha 0x30 at the top of
        // the graph's bounding box to clear at its bottom.
        if (s.appearance.colorGradients && (i == static_cast<int>(ChartSeries::air) || i == static_cast<int>(ChartSeries::beans))) {
            QLinearGradient fill(0, 0, 0, 1);
            fill.setCoordinateMode(QGradient::ObjectMode);
            fill.setColorAt(0, with_alpha(colour, 0x30));
            fill.setColorAt(1, with_alpha(colour, 0));
            graph->setBrush(fill);
        }
    }
    // Dot colours by control event type, in the same index order as m_control_dots.
    const std::array<const char *, 4> dot_keys{"pressure", "speed", "airSetpoint", "power"};
    for (std::size_t type = 0; type < m_control_dots.size(); ++type)
        m_control_dots[type]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, QColor(s.colors.at(QString::fromLatin1(dot_keys[type]))), 7));
    setVisibility(m_flags);
}

void RoastChart::setVisibility(const std::vector<bool> &flags)
{
    m_flags = flags;
    // A series beyond the end of the given flags counts as visible, so an empty vector shows every
    // series.
    const auto flag = [&](std::size_t i) { return i >= m_flags.size() || m_flags[i]; };
    for (int i = 0; i < chart_series_count; ++i)
        m_graphs[i]->setVisible(i < 15 ? flag(static_cast<std::size_t>(i)) : true);
    scheduleRedraw();
}

void RoastChart::setTimeRange(double lower, double upper)
{
    // An unchanged range returns early and schedules no redraw.
    if (m_plot->xAxis->range().lower == lower && m_plot->xAxis->range().upper == upper)
        return;
    m_plot->xAxis->setRange(lower, upper);
    scheduleRedraw();
}

void RoastChart::clearData()
{
    for (auto *graph : m_graphs)
        if (graph->dataCount() > 0)
            graph->data()->clear();
    // Resetting m_drawn to 0 makes the next sync append every point again.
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
    // Without a charge event, times are plotted as stored, with 0 as the origin.
    const double charge = charge_time_of(state).value_or(0);
    const bool smoothing_changed = settings.base_smooth_window != m_roasting.base_smooth_window ||
                                   settings.ror_period_seconds() != m_roasting.ror_period_seconds();
    // Any of these makes the drawn data stale: fewer points than drawn means the state was
    // replaced, and a new charge time shifts every x. The chart is then cleared and rebuilt from
    // the first point with the new settings.
    if (points.size() < m_drawn || charge != m_charge_time || state.recording_number() != m_recording ||
        smoothing_changed) {
        clearData();
        m_charge_time = charge;
        m_recording = state.recording_number();
        m_roasting = settings;
    }
    // Nothing new to draw, so no redraw is scheduled either.
    if (points.size() == m_drawn)
        return;
    // The turning point settles within the first three minutes; until then it may move and take the
    // blanked start of the RoR curves with it.
    const bool early = m_times.empty() || m_times.back() <= 180 + m_roasting.ror_period_seconds();
    bool turning_point_moved = false;
    if (early) {
        const auto tp = live_turning_point_time(points);
        // A move counts only once something was drawn; on the first pass the curves are built from
        // nothing anyway.
        turning_point_moved = tp != m_turning_point && m_drawn > 0;
        m_turning_point = tp;
    }
    for (std::size_t i = m_drawn; i < points.size(); ++i)
        appendPoint(points[i], charge);
    m_drawn = points.size();
    // Points appended so far were blanked against the old turning point, so both RoR curves are
    // rebuilt over their whole length.
    if (turning_point_moved)
        rebuildRor();
    scheduleRedraw();
}

double RoastChart::rorAt(const std::vector<double> &smoothed)
{
    // Gives the rate of rise at the newest point from a trailing window of the smoothed curve, so
    // each append costs a bounded amount of work.
    const std::size_t n = m_times.size();
    if (n < 2)
        return nan;
    // The spacing of the last two samples is floored at 0.05 s, so a repeated timestamp cannot
    // inflate the window.
    const double spacing = std::max(0.05, m_times[n - 1] - m_times[n - 2]);
    const double period = m_roasting.ror_period_seconds();
    const int radius = m_roasting.base_smooth_window;
    // The window holds enough samples for two RoR periods (at most 600), plus room for the
    // smoothing radius and 10 spare, capped at the samples available. Worked: 30 s period, 1 s
    // spacing, radius 3: 60 + 12 + 10 = 82 samples.
    const std::size_t window =
        std::min<std::size_t>(n, static_cast<std::size_t>(std::min(600.0, std::ceil(2 * period / spacing))) + 4 * radius + 10);
    const std::span<const double> times(m_times.data() + n - window, window);
    std::vector<std::optional<double>> values(smoothed.end() - static_cast<std::ptrdiff_t>(window), smoothed.end());
    CurveRorOptions options;
    options.period = period;
    options.causal = true;
    options.radius = radius;
    const auto ror = curve_ror(times, values, options);
    // Before the turning point the rate is blanked, matching what mask_before_turning_point does
    // in rebuildRor.
    if (m_turning_point && m_times.back() < *m_turning_point)
        return nan;
    return or_nan(ror.back());
}

void RoastChart::appendPoint(const DataPoint &p, double charge_time)
{
    // x is counted from charge, while m_times keeps the raw timestamps that the RoR code works on.
    const double x = p.timestamp - charge_time;
    m_times.push_back(p.timestamp);

    // Causal smoothing looks back only, so the new point's value needs just the last few points.
    const int radius = m_roasting.base_smooth_window;
    const auto smooth_last = [&](std::vector<std::optional<double>> &raw, double value, std::vector<double> &out) {
        raw.push_back(value);
        // Only the last radius + 1 raw values are smoothed; missing samples enter as NaN.
        const std::size_t take = std::min<std::size_t>(raw.size(), static_cast<std::size_t>(radius) + 1);
        std::vector<double> tail;
        tail.reserve(take);
        for (auto it = raw.end() - static_cast<std::ptrdiff_t>(take); it != raw.end(); ++it)
            tail.push_back(it->value_or(nan));
        // The last value of the smoothed tail is the new point's smoothed value.
        out.push_back(smooth_curve(tail, radius, true).back());
    };
    smooth_last(m_et_raw, p.et, m_et_smooth);
    smooth_last(m_bt_raw, p.bt, m_bt_smooth);

    const auto add = [&](ChartSeries s, double y) { m_graphs[static_cast<int>(s)]->addData(x, y); };
    add(ChartSeries::air, m_et_smooth.back());
    add(ChartSeries::beans, m_bt_smooth.back());
    // Setpoints come from named blocks of the sample; a missing block leaves a gap.
    add(ChartSeries::air_setpoint, or_nan(p.block_value("air_set")));
    add(ChartSeries::power, or_nan(p.power));
    add(ChartSeries::power_setpoint, or_nan(p.block_value("burner_set")));
    add(ChartSeries::speed, or_nan(p.drum_speed));
    add(ChartSeries::pressure, or_nan(p.pressure));
    add(ChartSeries::pressure_setpoint, or_nan(p.block_value("damper_set")));
    add(ChartSeries::ror, rorAt(m_bt_smooth));
    add(ChartSeries::air_ror, rorAt(m_et_smooth));

    // The gradient is the raw bean change per second between the last two samples, clamped to ±10.
    // It is left as a gap when the step is 0.1 s or less, or when the previous bean value is
    // missing. Worked: 150.0 to 151.5 over 1 s gives 1.5.
    double gradient = nan;
    if (const std::size_t n = m_times.size(); n >= 2) {
        const double dt = m_times[n - 1] - m_times[n - 2];
        // m_bt_raw and m_times grow together, one entry per point, so index n - 2 is the previous
        // sample in both.
        const auto prev = m_bt_raw[n - 2];
        if (dt > 0.1 && prev)
            gradient = std::clamp((p.bt - *prev) / dt, -10.0, 10.0);
    }
    add(ChartSeries::gradient, gradient);
}

void RoastChart::rebuildRor()
{
    // Recomputes both RoR curves over all points with the same causal options rorAt uses, blanks
    // the values before the turning point, then replaces the graphs' data.
    CurveRorOptions options;
    options.period = m_roasting.ror_period_seconds();
    options.causal = true;
    options.radius = m_roasting.base_smooth_window;
    for (const auto &[series, smoothed] : {std::pair{ChartSeries::ror, &m_bt_smooth}, std::pair{ChartSeries::air_ror, &m_et_smooth}}) {
        std::vector<std::optional<double>> values(smoothed->begin(), smoothed->end());
        auto ror = curve_ror(m_times, values, options);
        mask_before_turning_point(ror, m_times, m_turning_point);
        auto *graph = m_graphs[static_cast<int>(series)];
        graph->data()->clear();
        for (std::size_t i = 0; i < ror.size(); ++i)
            graph->addData(m_times[i] - m_charge_time, or_nan(ror[i]));
    }
}

void RoastChart::syncEvents(const RoastState &state)
{
    // clearItems removes every item of the plot, so each call rebuilds all event markers from the
    // state.
    m_plot->clearItems();
    const QColor dot_fill(m_look.dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000"));
    const QColor dot_outline(m_look.dark ? QStringLiteral("#1a1a1a") : QStringLiteral("#ffffff"));
    const double charge = charge_time_of(state).value_or(0);
    QFont bold = font();
    bold.setPixelSize(12);
    bold.setBold(true);

    for (const auto &event : state.events().events()) {
        const auto &info = event_type_info(event.type);
        const QColor colour(QString::fromUtf8(info.color.data(), static_cast<qsizetype>(info.color.size())));
        const double x = event.time - charge;

        auto *line = new QCPItemStraightLine(m_plot);
        line->setLayer(m_overlay_layer);
        // Two points with the same x make a vertical line across the whole plot; the y values only
        // give its direction.
        line->point1->setCoords(x, 0);
        line->point2->setCoords(x, 1);
        line->setPen(QPen(with_alpha(colour, 0x50), 1, Qt::DashLine));

        auto *label = new QCPItemText(m_plot);
        label->setLayer(m_overlay_layer);
        label->setClipToAxisRect(true);
        // A label at the left edge (charge sits at 0) would be cut in half: it reads rightwards there.
        const auto range = m_plot->xAxis->range();
        // Worked: with a range of 0 to 600, an event within 48 s of the left edge gets a
        // left-aligned label.
        const bool at_left_edge = x - range.lower < range.size() * 0.08;
        label->setPositionAlignment((at_left_edge ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignTop);
        label->setFont(bold);
        label->setColor(colour);
        label->setTextAlignment(at_left_edge ? Qt::AlignLeft : Qt::AlignHCenter);
        // The label reads in the display unit; the chart's y coordinates stay °C.
        const QString detail = QStringLiteral("%1, %2%3")
                                   .arg(QString::fromStdString(format_temperature(event.bt > 0 ? std::optional(event.bt) : std::nullopt, m_look.unit)),
                                        x < 0 ? QStringLiteral("-") : QStringLiteral("+"),
                                        QString::fromStdString(format_roast_time(std::abs(x))));
        label->setText(QString::fromUtf8(info.label.data(), static_cast<qsizetype>(info.label.size())) + QLatin1Char('\n') + detail);
        // An event with a bean temperature gets its label at that temperature, with a 7 px dot
        // centred on the label's anchor; the top padding moves the text below the dot.
        if (event.bt > 0) {
            label->position->setCoords(x, event.bt);
            label->setPadding(QMargins(0, 8, 0, 0));
            auto *dot = new QCPItemEllipse(m_plot);
            dot->setLayer(m_overlay_layer);
            for (auto *corner : {dot->topLeft, dot->bottomRight}) {
                corner->setType(QCPItemPosition::ptAbsolute);
                corner->setParentAnchor(label->position);
            }
            dot->topLeft->setCoords(-3.5, -3.5);
            dot->bottomRight->setCoords(3.5, 3.5);
            dot->setPen(QPen(dot_outline, 1.5));
            dot->setBrush(dot_fill);
        } else {
            // Without a temperature, the label hangs 85% of the way down the axis rect, at the
            // event's time.
            label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
            label->position->setCoords(x, 0.85);
        }
    }

    for (auto *dots : m_control_dots)
        dots->data()->clear();
    // Control changes of a type outside the dot graphs are dropped; the others go to the dot graph
    // of their type.
    for (const auto &change : state.control_events())
        if (change.type >= 0 && change.type < static_cast<int>(m_control_dots.size()))
            m_control_dots[static_cast<std::size_t>(change.type)]->addData(change.timestamp - charge, change.value);
    scheduleRedraw();
}

void RoastChart::scheduleRedraw()
{
    // A pending frame already covers this change.
    if (m_frame.isActive())
        return;
    // Waits out whatever is left of frame_ms since the last redraw: if frame_ms were 16 and 10 ms
    // had passed, it would fire in 6 ms, and at once when more time had passed.
    const int wait = std::max<int>(0, frame_ms - static_cast<int>(m_since_redraw.elapsed()));
    m_frame.start(wait);
}

void RoastChart::redraw()
{
    m_since_redraw.restart();
    // A queued refresh replots now and leaves the widget repaint to the event loop.
    m_plot->replot(QCustomPlot::rpQueuedRefresh);
    ++m_redraws;
    // The redraw count and the signal let code outside the chart follow each replot.
    Q_EMIT redrawn();
}

}  // namespace quelvane::ui
