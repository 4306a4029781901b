/*
 * Feeds curve points through one ReplaySampleBuilder. The test checks how the builder folds
 * time-ordered control events into each sample, and how it takes BT and ET rate of rise per minute
 * from the previous point built or from the reference given to set_reference.
 */
#include "replay/replay_sample_builder.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

TEST(ReplaySampleBuilder, FoldsControlsAndTakesRateOfRiseFromThePreviousSample)
{
    ReplaySampleBuilder builder({{5, "power", 60}, {0, "power", 40}, {2, "damper", 3}, {1, "fan", 9}});
    const ArtisanCurvePoint first{0, 100, 200, {{"burner", 41}}};
    const ArtisanCurvePoint second{2, 101, 202, {}};
    const ArtisanCurvePoint same_time{2, 150, 150, {}};

    const auto a = builder.build(first);
    EXPECT_EQ(a.session_id, "replay");
    EXPECT_EQ(a.ror, 0);
    EXPECT_EQ(a.power, 40.0);
    // No damper event comes before 2 s, so there is no pressure yet.
    EXPECT_FALSE(a.pressure);
    EXPECT_EQ((*a.db_blocks)[0].get("burner"), 41.0);  // the log's own channel wins
    EXPECT_EQ((*a.db_blocks)[0].get("burner_set"), 40.0);

    const auto b = builder.build(second);
    // (101 - 100) BT over 2 s is 30 per minute; (202 - 200) ET gives 60.
    EXPECT_DOUBLE_EQ(b.ror, 30);
    EXPECT_EQ(b.air_ror, 60.0);
    EXPECT_EQ(b.pressure, 3.0);
    EXPECT_EQ((*b.db_blocks)[0].get("damper_set"), 3.0);

    EXPECT_EQ(builder.build(same_time).ror, 0);  // not over half a second apart

    builder.set_reference(nullptr);
    EXPECT_EQ(builder.build(second).ror, 0);  // a jump to the start: no reference BT
    builder.set_reference(&first);
    EXPECT_DOUBLE_EQ(builder.build(second).ror, 30);
}

}  // namespace
}  // namespace quelvane
