#include "cli_options.h"

#include <gtest/gtest.h>

namespace quelvane::cli {
namespace {

TEST(CliOptions, ParsesTheThreeModes)
{
    auto call = parse_cli_options({"call", "ai_model_status", R"({"a":1})", "--data-dir", "/tmp/x"});
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(call->mode, Mode::Call);
    EXPECT_EQ(call->command, "ai_model_status");
    EXPECT_EQ(call->arguments, Json({{"a", 1}}));
    EXPECT_EQ(call->data_dir, std::filesystem::path("/tmp/x"));

    EXPECT_EQ(parse_cli_options({"serve", "--data-dir=/d"})->data_dir, std::filesystem::path("/d"));
    EXPECT_EQ(parse_cli_options({"list"})->mode, Mode::List);
    EXPECT_EQ(parse_cli_options({"call", "x"})->arguments, Json::object());
}

TEST(CliOptions, RejectsUsageErrors)
{
    for (const auto &args : std::vector<std::vector<std::string>>{
             {}, {"call"}, {"call", "x", "[1]"}, {"call", "x", "{bad"}, {"serve", "--data-dir"}, {"frobnicate"}})
        EXPECT_FALSE(parse_cli_options(args).ok());
}

}  // namespace
}  // namespace quelvane::cli
