/*
 * Checks the rate-of-rise helpers: software_ror over raw data points, the triangular weighting of
 * smooth_curve, curve_ror over a whole time series, and the mask that hides RoR before the turning
 * point. Most cases use straight ramps, whose true rate is known, so any departure from it shows
 * up directly in the expected values.
 */
#include "roasting/rate_of_rise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane {
namespace {

// Points `spacing` seconds apart from start_time, with BT rising and ET falling by per_minute
// degrees a minute. The exact RoR is therefore +per_minute for BT and −per_minute for ET.
std::vector<DataPoint> ramp(int count, double spacing, double per_minute, double start_time = 0)
{
    std::vector<DataPoint> points;
    for (int i = 0; i < count; ++i) {
        DataPoint point;
        point.timestamp = start_time + i * spacing;
        point.bt = 100 + per_minute * point.timestamp / 60;
        point.et = 200 - per_minute * point.timestamp / 60;
        points.push_back(point);
    }
    return points;
}

TEST(SoftwareRoR, ReadsAStraightRampExactly)
{
    struct Case
    {
        int radius;
        double spacing;
    };
    for (const auto c : {Case{3, 1}, Case{0, 1}, Case{1, 1}, Case{5, 2}, Case{3, 0.1}}) {
        // One minute of points at each spacing. A straight line reads exactly 10 at every
        // smoothing radius, because averaging equal slopes changes nothing.
        const auto points = ramp(static_cast<int>(60 / c.spacing), c.spacing, 10);
        const auto bt = software_ror(points, 20, TemperatureField::bt, c.radius);
        ASSERT_TRUE(bt) << c.radius;
        EXPECT_NEAR(*bt, 10, 1e-9) << "radius " << c.radius << " spacing " << c.spacing;
        EXPECT_NEAR(*software_ror(points, 20, TemperatureField::et, c.radius), -10, 1e-9);
    }
}

TEST(SoftwareRoR, NothingUntilThePointsSpanThePeriod)
{
    // A single point, or a period of 0, gives no reading.
    EXPECT_FALSE(software_ror(ramp(1, 1, 10), 20, TemperatureField::bt, 3));
    EXPECT_FALSE(software_ror(ramp(30, 1, 10), 0, TemperatureField::bt, 3));
    // 0…19 s: the newest target (−1 s) is before the first point for every index.
    EXPECT_FALSE(software_ror(ramp(20, 1, 10), 20, TemperatureField::bt, 3));
    // With 21 points the newest one, at 20 s, finds its partner exactly at 0 s.
    EXPECT_TRUE(software_ror(ramp(21, 1, 10), 20, TemperatureField::bt, 3));
    // Negative countdown times work the same.
    EXPECT_TRUE(software_ror(ramp(21, 1, 10, -5), 20, TemperatureField::bt, 0));
}

TEST(SoftwareRoR, SkipsPartnersLessThanHalfAPeriodBack)
{
    // 20 s back from 36 s is 16 s, nearest to the point at 27 s, only 9 s back.
    std::vector<DataPoint> points(3);
    points[1].timestamp = 27;
    points[2].timestamp = 36;
    EXPECT_FALSE(software_ror(points, 20, TemperatureField::bt, 0));
    EXPECT_TRUE(software_ror(points, 30, TemperatureField::bt, 0));  // 6 s back is nearest the first point
}

TEST(SmoothCurve, TriangularWeights)
{
    // A single spike shows each weighting. With radius 1 the centred weights are 1, 2 and 1, and
    // at an edge the missing neighbour's weight also leaves the divisor.
    const std::vector<double> values{0, 0, 4, 0, 0};
    EXPECT_EQ(smooth_curve(values, 0, false), values);
    const auto centred = smooth_curve(values, 1, false);
    EXPECT_DOUBLE_EQ(centred[1], 4.0 / 4);  // weights 1,2,1 over 0,0,4
    EXPECT_DOUBLE_EQ(centred[2], 8.0 / 4);
    EXPECT_DOUBLE_EQ(centred[0], 0);        // clipped: weights 2,1 over 0,0
    // The causal form looks back only. A radius of 1.4 gives the same two weights as 1: 1 for the
    // previous value and 2 for the current one.
    const auto causal = smooth_curve(values, 1.4, true);
    EXPECT_DOUBLE_EQ(causal[2], 8.0 / 3);   // weights 1,2 over 0,4
    EXPECT_DOUBLE_EQ(causal[3], 4.0 / 3);
    EXPECT_TRUE(smooth_curve(std::vector<double>{}, 3, false).empty());
}

TEST(CurveRoR, LagFromTheMedianSpacingAndLeadingFill)
{
    std::vector<double> times;
    std::vector<std::optional<double>> values;
    // Samples 2 s apart that rise by 1 each make 30 degrees a minute.
    for (int i = 0; i < 40; ++i) {
        times.push_back(i * 2.0);
        values.emplace_back(100 + i);  // 30 °/min
    }
    CurveRorOptions options;
    options.radius = 0;
    auto ror = curve_ror(times, values, options);
    ASSERT_EQ(ror.size(), 40u);
    // Even the first entries, which have no sample far enough back, are filled and read 30.
    for (const auto &value : ror)
        EXPECT_NEAR(*value, 30, 1e-9);

    // max clamps the result, so 30 becomes 25.
    options.max = 25;
    EXPECT_EQ(*curve_ror(times, values, options)[20], 25);

    // A period shorter than the spacing still looks one sample back.
    options = {};
    options.period = 0.5;
    options.radius = 0;
    ror = curve_ror(times, values, options);
    EXPECT_NEAR(*ror[0], 30, 1e-9);
    EXPECT_NEAR(*ror[1], 30, 1e-9);
}

TEST(CurveRoR, MissingValuesStayMissingAfterSmoothing)
{
    const std::vector<double> times{0, 1, 2, 3, 4, 5};
    // Half a degree a second is 30 a minute. The missing value at 2 s blanks its own RoR and also
    // the RoR at 3 s, whose one-second partner it is.
    const std::vector<std::optional<double>> values{1, 1.5, std::nullopt, 2.5, 3, 3.5};
    CurveRorOptions options;
    options.period = 1;
    options.radius = 0;
    const auto ror = curve_ror(times, values, options);
    EXPECT_NEAR(*ror[1], 30, 1e-9);
    EXPECT_FALSE(ror[2]);
    EXPECT_FALSE(ror[3]);
    // With smoothing radius 1, the gap at index 2 is filled from the RoR of its neighbours.
    options.radius = 1;
    EXPECT_TRUE(curve_ror(times, values, options)[2]);  // neighbours carry it
    // A single point has no partner, so there is no value even with smoothing.
    EXPECT_FALSE(curve_ror(std::vector<double>{0}, std::vector<std::optional<double>>{1.0}, options)[0]);
}

TEST(ChartRorMask, BlanksBeforeTheLowestBtOfTheFirstThreeMinutes)
{
    std::vector<DataPoint> points;
    for (double t : {-2.0, 0.0, 60.0, 90.0, 120.0, 200.0}) {
        DataPoint point;
        point.timestamp = t;
        // BT is 150 except for lows of 80 at 60 s and 90 s, and a lower 50 at 200 s, which falls
        // beyond the first three minutes.
        point.bt = t == 60 || t == 90 ? 80 : (t == 200 ? 50 : 150);
        points.push_back(point);
    }
    const auto tp = live_turning_point_time(points);
    EXPECT_EQ(tp, 60.0);  // the earliest of two equal lows; 200 s is outside the window
    std::vector<double> times{0, 30, 60, 90};
    std::vector<std::optional<double>> ror{1.0, 2.0, 3.0, 4.0};
    // Entries timed before the 60 s turning point become empty, and the rest keep their values.
    mask_before_turning_point(ror, times, tp);
    EXPECT_EQ(ror, (std::vector<std::optional<double>>{std::nullopt, std::nullopt, 3.0, 4.0}));
}

}  // namespace
}  // namespace quelvane
