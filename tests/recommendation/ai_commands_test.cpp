/*
 * Drives the AI recommendation commands through the Backend command registry. A full request
 * yields a profile, a missing nested field is rejected with the registry's argument error text,
 * and the model status reports that no model is loaded.
 */
#include "backend/backend.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

Json request(const std::string &level)
{
    return {{"request",
             {{"bean", {{"origin", "Ethiopia"}, {"process", "natural"}, {"variety", nullptr}}},
              {"roaster", {{"manufacturer", "Acme"}, {"model", "R1"}, {"capacity", 5}, {"heatSource", "gas"}}},
              {"targetLevel", level},
              {"chargeWeight", 1200}}}};
}

TEST(AiCommands, RecommendProfileThroughTheRegistry)
{
    Backend backend;
    const auto outcome = backend.commands().call("ai_recommend_profile", request("dark")).get();
    ASSERT_TRUE(outcome.ok()) << outcome.error().text;
    // A dark target gives 31 curve points, the same count as the dark row of the engine's level
    // table.
    EXPECT_EQ(outcome.value()["profile"]["curvePoints"].size(), 31u);
    EXPECT_EQ(outcome.value()["confidence"], 0.6);
}

TEST(AiCommands, MissingNestedFieldIsAnArgumentError)
{
    Backend backend;
    auto args = request("dark");
    // With one nested field removed, the error text names both the argument and the missing field.
    args["request"]["roaster"].erase("heatSource");
    const auto outcome = backend.commands().call("ai_recommend_profile", args).get();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().text,
              "invalid args `request` for command `ai_recommend_profile`: missing field `heatSource`");
}

TEST(AiCommands, ModelStatusReportsNoModel)
{
    Backend backend;
    const auto outcome = backend.commands().call("ai_model_status", Json::object()).get();
    EXPECT_EQ(outcome.value().dump(), R"({"loaded":false,"version":null,"path":null})");
}

}  // namespace
}  // namespace quelvane
