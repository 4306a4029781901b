/*
 * Drives RoastChart through RoastState as the live screen does: samples go into the state, sync
 * copies them into the chart's graphs, and the tests read data, pens, axes and visibility back.
 * The fixture shows a 1000 × 600 chart and starts a roast before each test, and point() and
 * record() build the samples. The tests cover in-place appends against full rebuilds when charge
 * shifts the timeline, gaps, RoR blanking, throttled redraws, unit-dependent axes, settings-driven
 * styles and the reference and background curves.
 */
#include "roasting/roast_event.h"
#include "widgets/qcustomplot_include.h"
#include "widgets/roast_chart.h"

#include <QTest>

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quelvane::ui {
namespace {

// Every sample has power 60 and no speed, so the power series carries values while speed shows
// gaps.
DataPoint point(double t, double bt, double et)
{
    DataPoint p;
    p.session_id = "s";
    p.timestamp = t;
    p.bt = bt;
    p.et = et;
    p.power = 60;
    return p;
}

// One sample per second; BT rises 0.5 °C/s from 100 and ET 0.3 °C/s from 180, steady curves with
// no turning point.
void record(RoastState &state, int from, int to)
{
    for (int t = from; t < to; ++t)
        state.add_data_point(point(t, 100 + t * 0.5, 180 + t * 0.3), t);
}

class RoastChartTest : public ::testing::Test
{
protected:
    // A fixed size keeps tick spacing and pixel layout the same in every test; the session id "s"
    // is the one point() stamps on each sample.
    RoastChartTest()
    {
        chart.resize(1000, 600);
        chart.show();
        EXPECT_TRUE(state.start_roasting("s").ok());
    }

    QStringList tickLabels(QCPAxis *axis)
    {
        // Ticks and their labels are computed during a replot, so one runs first to reflect the
        // latest range or unit.
        chart.plot().replot();
        const auto labels = axis->tickVectorLabels();
        return QStringList(labels.begin(), labels.end());
    }

    RoastChart chart;
    RoastState state;
    RoastingSettings settings;
};

TEST_F(RoastChartTest, AppendsNewPointsAndRedrawsAllOnlyWhenTheTimelineMoves)
{
    record(state, 0, 60);
    chart.sync(state, settings);
    auto *beans = chart.graph(ChartSeries::beans);
    ASSERT_EQ(beans->dataCount(), 60);
    // The container's address is kept to show later syncs append into the same storage instead of
    // replacing it.
    const auto *container = beans->data().data();

    record(state, 60, 90);
    chart.sync(state, settings);
    EXPECT_EQ(beans->dataCount(), 90);
    EXPECT_EQ(beans->data().data(), container);
    EXPECT_DOUBLE_EQ(beans->data()->at(0)->key, 0);
    // Control channels without a value leave gaps rather than dropping to 0.
    EXPECT_TRUE(std::isnan(chart.graph(ChartSeries::speed)->data()->at(10)->value));
    EXPECT_EQ(chart.graph(ChartSeries::power)->data()->at(10)->value, 60);
    EXPECT_EQ(chart.graph(ChartSeries::power)->lineStyle(), QCPGraph::lsStepLeft);
    EXPECT_EQ(beans->lineStyle(), QCPGraph::lsLine);

    // Charge at 45 s: every point moves 45 s to the left and charge sits at 0.
    state.add_event(make_event(EventType::charge, 45, 122, 193, false));
    chart.sync(state, settings);
    EXPECT_EQ(beans->dataCount(), 90);
    EXPECT_DOUBLE_EQ(beans->data()->at(0)->key, -45);
    EXPECT_DOUBLE_EQ(beans->data()->at(45)->key, 0);

    // A restarted timeline starts the series afresh.
    state.clear_data_points();
    record(state, 0, 5);
    chart.sync(state, settings);
    EXPECT_EQ(beans->dataCount(), 5);
    EXPECT_DOUBLE_EQ(beans->data()->at(0)->key, 0);
}

TEST_F(RoastChartTest, RorCurveIsBlankBeforeTheTurningPointAndFollowsTheRiseAfter)
{
    // BT falls for 30 s after charge, then rises 0.5 °C/s (30 °C/min).
    for (int t = 0; t < 240; ++t) {
        const double bt = t < 30 ? 200 - t : 170 + (t - 30) * 0.5;
        state.add_data_point(point(t, bt, 220), t);
        chart.sync(state, settings);  // sample by sample, as live
    }
    const auto ror = chart.graph(ChartSeries::ror)->data();
    EXPECT_TRUE(std::isnan(ror->at(10)->value));
    EXPECT_TRUE(std::isnan(ror->at(29)->value));
    // After the turning point BT rises 0.5 °C each second, which is 30 °C per minute.
    EXPECT_NEAR(ror->at(200)->value, 30, 1.5);

    // Appending sample by sample draws what one pass over the whole roast draws.
    RoastChart whole;
    whole.resize(1000, 600);
    // A second chart synced once over all 240 samples; every seventh point must match the live one
    // within 1e-9, NaN matching NaN.
    whole.sync(state, settings);
    const auto all = whole.graph(ChartSeries::ror)->data();
    for (int i = 0; i < 240; i += 7) {
        const double a = ror->at(i)->value, b = all->at(i)->value;
        EXPECT_TRUE((std::isnan(a) && std::isnan(b)) || std::abs(a - b) < 1e-9) << i << ": " << a << " vs " << b;
    }
}

TEST_F(RoastChartTest, NoLineIsDrawnAcrossAGapInTheSamples)
{
    record(state, 0, 60);
    // The expected break is one NaN point at the gap's midpoint, (59 + 90) / 2 = 74.5, so no
    // segment joins the two runs; samples 1 s apart get none.
    record(state, 90, 120);  // thirty seconds without a sample: the roaster went silent
    chart.sync(state, settings);

    for (ChartSeries series : {ChartSeries::beans, ChartSeries::air, ChartSeries::power, ChartSeries::ror}) {
        const auto data = chart.graph(series)->data();
        std::vector<double> breaks;
        for (auto p = data->constBegin(); p != data->constEnd(); ++p)
            if (std::isnan(p->value) && p->key > 59 && p->key < 90)
                breaks.push_back(p->key);
        EXPECT_EQ(breaks, std::vector<double>{74.5}) << static_cast<int>(series);
    }
    // Evenly spaced samples are never broken.
    const auto beans = chart.graph(ChartSeries::beans)->data();
    EXPECT_EQ(std::count_if(beans->constBegin(), beans->constEnd(), [](const auto &p) { return std::isnan(p.value); }), 1);
}

TEST_F(RoastChartTest, ABurstOfSamplesIsDrawnOnce)
{
    // Waits until any redraw queued by showing the chart has run, so the count starts from rest.
    QTRY_VERIFY(!chart.redrawPending());
    const int before = chart.redrawCount();
    for (int t = 0; t < 100; ++t) {
        state.add_data_point(point(t, 150, 200), t);
        chart.sync(state, settings);
    }
    EXPECT_EQ(chart.redrawCount(), before);  // nothing drawn inside the burst
    // QTRY polls until the throttled redraw happens; three frame periods more then show that no
    // second redraw follows.
    QTRY_COMPARE(chart.redrawCount(), before + 1);
    QTest::qWait(3 * RoastChart::frame_ms);
    EXPECT_EQ(chart.redrawCount(), before + 1);
}

TEST_F(RoastChartTest, AxesTicksAndEventLabelsReadInTheDisplayUnit)
{
    record(state, 0, 10);
    state.add_event(make_event(EventType::charge, 5, 200, 220, false));
    struct Case
    {
        TemperatureUnit unit;
        QString axis_label, rate_label, first_tick, last_tick, ror_second_tick, event_text;
    };
    // Fahrenheit rescales the axes as well as the text: charge's 200 °C reads 392.0 °F and the
    // temperature ticks run 50 to 500 instead of 0 to 280.
    const Case cases[] = {
        {TemperatureUnit::celsius, QStringLiteral("°C"), QStringLiteral("°C/min"), QStringLiteral("0"),
         QStringLiteral("280"), QStringLiteral("5"), QStringLiteral("200.0 °C, +0:00")},
        {TemperatureUnit::fahrenheit, QStringLiteral("°F"), QStringLiteral("°F/min"), QStringLiteral("50"),
         QStringLiteral("500"), QStringLiteral("10"), QStringLiteral("392.0 °F, +0:00")},
    };
    for (const auto &c : cases) {
        ChartLook look;
        look.unit = c.unit;
        chart.setLook(look);
        chart.syncEvents(state);
        const auto ticks = tickLabels(chart.plot().yAxis);
        ASSERT_FALSE(ticks.isEmpty());
        EXPECT_EQ(chart.plot().yAxis->label(), c.axis_label);
        EXPECT_EQ(chart.plot().yAxis2->label(), c.rate_label);
        EXPECT_EQ(ticks.front(), c.first_tick);
        EXPECT_EQ(ticks.back(), c.last_tick);
        EXPECT_EQ(tickLabels(chart.plot().yAxis2).value(1), c.ror_second_tick);
        const auto &overlays = chart.overlays();
        const QFontMetricsF metrics(overlays.detailFont());
        // The markers are rebuilt from the overlay's own model, so this checks the events, charge
        // time and unit the chart handed to it.
        const auto markers = event_markers(overlays.model().events, overlays.model().charge_time, overlays.model().unit,
                                           overlays.frame(), metrics, metrics);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers.front().detail, c.event_text);
    }
}

TEST_F(RoastChartTest, TimeTicksReadAsMinutesAndSeconds)
{
    chart.resize(1280, 600);  // a plot about 1,050 px wide: a tick a minute keeps 50 px apart
    // From −30 s the first whole-minute tick is 0:00; from −60 s a tick falls on −1:00, read with
    // a leading minus.
    chart.setTimeRange(-30, 1020);
    const auto labels = tickLabels(chart.plot().xAxis);
    ASSERT_GE(labels.size(), 3);
    EXPECT_EQ(labels.front(), QStringLiteral("0:00"));
    EXPECT_EQ(labels.value(1), QStringLiteral("1:00"));
    chart.setTimeRange(-60, 300);
    EXPECT_EQ(tickLabels(chart.plot().xAxis).front(), QStringLiteral("-1:00"));
}

TEST_F(RoastChartTest, VisibilityAndStylesFollowTheSettings)
{
    ChartLook look;
    look.settings.appearance.lineWidth = 1.5;
    look.settings.colors[QStringLiteral("beans")] = QStringLiteral("#112233");
    look.settings.appearance.colorGradients = false;
    chart.setLook(look);
    EXPECT_EQ(chart.graph(ChartSeries::beans)->pen().color(), QColor(QStringLiteral("#112233")));
    EXPECT_EQ(chart.graph(ChartSeries::beans)->pen().widthF(), 1.5);
    EXPECT_EQ(chart.graph(ChartSeries::beans)->brush().style(), Qt::NoBrush);
    EXPECT_EQ(chart.graph(ChartSeries::ref_bt)->pen().color(), QColor(QStringLiteral("#112233")));
    EXPECT_EQ(chart.graph(ChartSeries::ror)->valueAxis(), chart.plot().yAxis2);
    // An 80 % burner must not read as 80 degrees (or 176 °F): control channels have their own axis.
    EXPECT_EQ(chart.graph(ChartSeries::power)->valueAxis(), chart.controlAxis());
    EXPECT_EQ(chart.graph(ChartSeries::bg_drum)->valueAxis(), chart.controlAxis());

    std::vector<bool> flags(13, true);
    // Flags are indexed by series: index 10 hides the gradient and index 1 the beans, as the
    // checks below show.
    flags[10] = false;
    flags[1] = false;
    chart.setVisibility(flags);
    EXPECT_FALSE(chart.graph(ChartSeries::gradient)->visible());
    EXPECT_FALSE(chart.graph(ChartSeries::beans)->visible());
    EXPECT_TRUE(chart.graph(ChartSeries::air)->visible());
    EXPECT_FALSE(chart.graph(ChartSeries::ref_et_ror)->visible());  // no reference loaded
    ChartCurve reference;
    reference.times = {0, 1, 2};
    reference.bt = {200, 190, 180};
    reference.et = {230, 225, 220};
    chart.setReferenceCurve(reference, true);
    EXPECT_TRUE(chart.graph(ChartSeries::ref_et_ror)->visible());  // index 14: no flag counts as on
    chart.setReferenceCurve(reference, false);
    EXPECT_FALSE(chart.graph(ChartSeries::ref_bt)->visible());
}

TEST_F(RoastChartTest, BackgroundCurveDrawsItsChosenSeriesAtItsOpacityOnItsOwnTimes)
{
    ChartCurve background;
    // Samples every 2 s from −30 to 840, 436 in all; BT falls for the first minute, then rises,
    // and the turning point is given as 60.
    for (int t = -30; t <= 840; t += 2) {
        background.times.push_back(t);
        background.bt.push_back(t < 60 ? 200 - t : 140 + t * 0.1);
        background.et.push_back(230);
    }
    background.duration = 840;
    background.turning_point = 60;
    background.controls = {{30, "power", 80}, {300, "power", 60}, {120, "fan", 40}};
    ChartBackgroundSeries series;
    series.power = true;
    // Only power is chosen among the optional series, so the RoR and fan stay hidden while BT
    // shows at half opacity: 0.5 × 255 rounds to alpha 128.
    chart.setBackgroundCurve(background, true, 0.5, series);

    auto *bt = chart.graph(ChartSeries::bg_bt);
    EXPECT_TRUE(bt->visible());
    EXPECT_EQ(bt->dataCount(), static_cast<int>(background.times.size()));
    EXPECT_EQ(bt->data()->begin()->key, -30);  // its own charge sits at the chart's 0:00
    EXPECT_EQ(bt->pen().color(), QColor(232, 82, 74, 128));  // "#e8524a" at 0.5
    EXPECT_FALSE(chart.graph(ChartSeries::bg_bt_ror)->visible());
    EXPECT_FALSE(chart.graph(ChartSeries::bg_fan)->visible());

    // The RoR is blank before the curve's turning point, and the burner steps hold to the end.
    const auto *ror = chart.graph(ChartSeries::bg_bt_ror)->data().data();
    for (auto it = ror->constBegin(); it != ror->constEnd() && it->key < 60; ++it)
        EXPECT_TRUE(std::isnan(it->value)) << it->key;
    const auto *power = chart.graph(ChartSeries::bg_power);
    // The fan step is left out; the two power steps are followed by a point at the 840 s duration
    // holding the last 60 %.
    ASSERT_EQ(power->dataCount(), 3);
    EXPECT_EQ((power->data()->constEnd() - 1)->key, 840);
    EXPECT_EQ((power->data()->constEnd() - 1)->value, 60);

    chart.setBackgroundCurve(background, false, 0.5, series);
    EXPECT_FALSE(chart.graph(ChartSeries::bg_bt)->visible());
    // Passing no curve empties the series rather than only hiding them.
    chart.setBackgroundCurve(std::nullopt, true, 0.5, series);
    EXPECT_EQ(chart.graph(ChartSeries::bg_bt)->dataCount(), 0);
}

}  // namespace
}  // namespace quelvane::ui
