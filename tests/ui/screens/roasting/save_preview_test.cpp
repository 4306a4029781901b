/*
 * Checks the save preview's pure parts: the RoR averaging and clamping in preview_ror,
 * save_preview_scale turning the chart's time texts into seconds, the time range and drawing of
 * SavePreviewChart, and the threshold below which a PhaseShareBar segment shows no share. A helper
 * builds points one second apart with fixed BT and ET, so only the RoR varies.
 */
#include "screens/roasting/phase_share_bar.h"
#include "screens/roasting/save_preview_chart.h"

#include <QImage>

#include <gtest/gtest.h>

namespace quelvane::ui {
namespace {

// Timestamps are 0, 1, 2 and so on; BT 150 and ET 200 stay fixed.
std::vector<DataPoint> points_with_ror(const std::vector<double> &rors)
{
    std::vector<DataPoint> points;
    for (std::size_t i = 0; i < rors.size(); ++i) {
        DataPoint point;
        point.timestamp = static_cast<double>(i);
        point.bt = 150;
        point.et = 200;
        point.ror = rors[i];
        points.push_back(point);
    }
    return points;
}

TEST(SavePreview, RorIsAveragedOverTheLastFifteenPointsWithinTheAxis)
{
    std::vector<double> rors(20, 10.0);
    rors[0] = 40;                                       // above the axis on its own
    rors[16] = std::numeric_limits<double>::quiet_NaN();  // a broken reading is left out
    // The axis range 0 to 30 bounds the averaged values.
    const auto averaged = preview_ror(points_with_ror(rors), 0, 30);
    ASSERT_EQ(averaged.size(), 20u);
    EXPECT_EQ(averaged[0], 30);                 // 40 clamped
    EXPECT_EQ(averaged[1], 25);                 // (40 + 10) / 2
    // The window at index 14 covers points 0 to 14: (40 + 14 × 10) / 15 = 12.
    EXPECT_EQ(averaged[14], (40 + 14 * 10) / 15.0);
    EXPECT_EQ(averaged[15], 10);                // the 40 has left the window
    // The window for index 16 leaves out the NaN, and the other fourteen values are all 10.
    EXPECT_EQ(averaged[16], 10);

    // An infinite value alone leaves nothing to average, so the result at 0 is empty.
    const auto none = preview_ror(points_with_ror({std::numeric_limits<double>::infinity()}), 0, 30);
    EXPECT_FALSE(none[0]);
}

TEST(SavePreview, TheChartsRangeWidensToTheRecordingAndShortRecordingsSayNoData)
{
    ChartSettings settings;
    settings.timeAxis = {QStringLiteral("00:00"), QStringLiteral("10:00"), QStringLiteral("01:00")};
    // "10:00" becomes 600 s and "01:00" becomes 60 s.
    const SavePreviewScale scale = save_preview_scale(settings);
    EXPECT_EQ(scale.time_max, 600);
    EXPECT_EQ(scale.time_step, 60);

    auto points = points_with_ror(std::vector<double>(3, 5.0));
    // Timestamps outside the axis at both ends widen the range to −30 and 900.
    points[0].timestamp = -30;
    points[2].timestamp = 900;
    SavePreviewChart chart(points, scale, QStringLiteral("No chart data"));
    EXPECT_EQ(chart.timeRange(), (std::pair<double, double>{-30, 900}));

    // Drawn, it differs from the empty picture of a one-point recording.
    auto render = [](QWidget &widget) {
        widget.resize(500, 160);
        QImage image(widget.size(), QImage::Format_ARGB32);
        widget.render(&image);
        return image;
    };
    // A one-point recording counts as short, so it draws the "No chart data" picture.
    SavePreviewChart single(points_with_ror({5}), scale, QStringLiteral("No chart data"));
    EXPECT_NE(render(chart), render(single));
}

TEST(PhaseShareBar, OnlySegmentsOfFifteenPercentAndMoreCarryTheirShare)
{
    // Shares are rounded to whole percent: 45.4 reads "45%"; 15 is the lowest value that gets a
    // label, and 14.9 gets none.
    EXPECT_EQ(PhaseShareBar::segmentText(45.4), QStringLiteral("45%"));
    EXPECT_EQ(PhaseShareBar::segmentText(15), QStringLiteral("15%"));
    EXPECT_EQ(PhaseShareBar::segmentText(14.9), QString());
}

}  // namespace
}  // namespace quelvane::ui
