/*
 * Tests InferenceEngine's rule-based recommendation. A table keyed by the exact target level fixes
 * the temperatures and phase times. A piecewise linear curve, sampled every 30 seconds, falls from
 * the charge temperature to a 95° turning point and then rises to the drop temperature. Bean,
 * roaster and charge weight leave the numbers unchanged, and the JSON form keeps its members in a
 * fixed order.
 */
#include "recommendation/inference_engine.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

const BeanInput kenya{"Kenya", "washed", std::nullopt, std::nullopt, std::nullopt};
const RoasterInput roaster{"Acme", "R1", 5.0, "gas"};

TEST(InferenceEngine, LevelTableAndPhaseTimings)
{
    struct Row
    {
        const char *level;
        double charge, first_crack, drop;
        int total, drying_end, maillard_end, development;
        std::size_t points;
    };
    // Phase ends follow from total time. Drying ends at 5/12 (660 → 275), maillard at 3/4 (660 →
    // 495), and development lasts 1/4 (660 → 165). The point count is total/30 + 1, e.g. 660/30 +
    // 1 = 23.
    const Row rows[] = {
        {"light", 185, 195, 205, 660, 275, 495, 165, 23},
        {"medium-light", 190, 200, 210, 720, 300, 540, 180, 25},
        {"medium", 195, 205, 215, 780, 325, 585, 195, 27},
        {"medium-dark", 200, 208, 220, 840, 350, 630, 210, 29},
        {"dark", 205, 210, 228, 900, 375, 675, 225, 31},
        // the level is matched exactly; anything else takes the medium row
        {"Medium", 195, 205, 215, 780, 325, 585, 195, 27},
        {"", 195, 205, 215, 780, 325, 585, 195, 27},
        {"espresso", 195, 205, 215, 780, 325, 585, 195, 27},
    };
    const InferenceEngine engine;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.level);
        const auto profile = engine.recommend_profile(kenya, roaster, row.level, 1000).profile;
        EXPECT_EQ(profile.charge_temp, row.charge);
        EXPECT_EQ(profile.turning_point_temp, 95.0);
        EXPECT_EQ(profile.first_crack_temp, row.first_crack);
        EXPECT_EQ(profile.drop_temp, row.drop);
        EXPECT_EQ(profile.total_time, row.total);
        EXPECT_EQ(profile.drying_phase_end, row.drying_end);
        EXPECT_EQ(profile.maillard_phase_end, row.maillard_end);
        EXPECT_EQ(profile.development_time, row.development);
        ASSERT_EQ(profile.curve_points.size(), row.points);
        EXPECT_EQ(profile.curve_points.front().timestamp, 0);
        EXPECT_EQ(profile.curve_points.front().target_bt, row.charge);
        EXPECT_EQ(profile.curve_points.back().timestamp, row.total);
        // Double comparison with tolerance, since the last point comes from interpolation.
        EXPECT_DOUBLE_EQ(profile.curve_points.back().target_bt, row.drop);
    }
}

TEST(InferenceEngine, CurveFallsToTheTurningPointThenRisesToTheDrop)
{
    const InferenceEngine engine;
    const auto medium = engine.recommend_profile(kenya, roaster, "medium", 1000).profile.curve_points;
    // The turning point sits at one sixth of total time, 780/6 = 130 s for medium, so t = 60 lies
    // on the falling line from 195 to 95.
    EXPECT_NEAR(medium[2].target_bt, 195.0 + (60.0 / 130.0) * -100.0, 1e-12);  // ≈ 148.85
    // t = 150 is past the turning point at 130 s
    EXPECT_NEAR(medium[5].target_bt, 95.0 + (20.0 / 650.0) * 120.0, 1e-12);

    const auto light = engine.recommend_profile(kenya, roaster, "light", 1000).profile.curve_points;
    // the turning point at 110 s is not on the 30-second grid; 90 s is still on the falling line
    EXPECT_NEAR(light[3].target_bt, 185.0 + (90.0 / 110.0) * -90.0, 1e-12);
    const auto dark = engine.recommend_profile(kenya, roaster, "dark", 1000).profile.curve_points;
    // Dark's turning point, 900/6 = 150 s, falls on the grid at index 5, so that point is exactly
    // 95.
    EXPECT_EQ(dark[5].timestamp, 150);
    EXPECT_EQ(dark[5].target_bt, 95.0);
}

TEST(InferenceEngine, OnlyTheLevelChangesTheNumbers)
{
    const InferenceEngine engine;
    const BeanInput other_bean{"Brazil", "natural", "Bourbon", 11.5, 720.0};
    const RoasterInput other_roaster{"Other", "X", 60.0, "electric"};
    // Converted to Json so the whole profile and confidence compare as values.
    Json a = engine.recommend_profile(kenya, roaster, "medium", 1000);
    Json b = engine.recommend_profile(other_bean, other_roaster, "medium", 15000);
    EXPECT_EQ(a["profile"], b["profile"]);
    EXPECT_EQ(a["confidence"], b["confidence"]);
}

TEST(InferenceEngine, ReasoningNamesTheBeanAndTheLevelAsGiven)
{
    const InferenceEngine engine;
    const auto response = engine.recommend_profile(kenya, roaster, "espresso", 1000);
    // The reasoning quotes origin, process and level text verbatim, even when the level fell back
    // to the medium row; confidence is a fixed 0.6.
    EXPECT_EQ(response.reasoning, "Heuristic profile for Kenya washed bean targeting espresso roast. "
                                  "ONNX model not loaded \u2014 rule-based fallback applied.");
    EXPECT_EQ(response.confidence, 0.6);
}

TEST(InferenceEngine, JsonMembersInTheirOrder)
{
    const InferenceEngine engine;
    const Json response = engine.recommend_profile(kenya, roaster, "dark", 1000);
    std::vector<std::string> keys;
    for (const auto &[key, _] : response["profile"].items())
        keys.push_back(key);
    // Key order shows in dump() text. The charge temperature 205 prints as 205.0 because it is a
    // double, and per-point fields that are unset print as null.
    EXPECT_EQ(keys, (std::vector<std::string>{"chargeTemp", "turningPointTemp", "firstCrackTemp", "dropTemp",
                                              "totalTime", "dryingPhaseEnd", "mailardPhaseEnd", "developmentTime",
                                              "curvePoints"}));
    EXPECT_EQ(response["profile"]["curvePoints"][0].dump(),
              R"({"timestamp":0,"targetBt":205.0,"targetRor":null,"power":null,"airflow":null})");
    EXPECT_EQ(Json(engine.model_status()).dump(), R"({"loaded":false,"version":null,"path":null})");
}

}  // namespace
}  // namespace quelvane
