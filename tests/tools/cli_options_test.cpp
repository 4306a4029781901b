/*
 * Unit tests for parse_cli_options. They check how each mode and option is read and which argument
 * lists it refuses. Success and failure come back as one result type, read with ok(), error() and
 * ->.
 */
#include "cli_options.h"

#include <gtest/gtest.h>

namespace quelvane::cli {
namespace {

TEST(CliOptions, ParsesTheThreeModes)
{
    // Call mode takes a command name, a JSON argument text and --data-dir with its value as the
    // next argument.
    auto call = parse_cli_options({"call", "ai_model_status", R"({"a":1})", "--data-dir", "/tmp/x"});
    ASSERT_TRUE(call.ok());
    EXPECT_EQ(call->mode, Mode::Call);
    EXPECT_EQ(call->command, "ai_model_status");
    EXPECT_EQ(call->arguments, Json({{"a", 1}}));
    EXPECT_EQ(call->data_dir, std::filesystem::path("/tmp/x"));

    // --data-dir=value is accepted as well as the two-argument form.
    EXPECT_EQ(parse_cli_options({"serve", "--data-dir=/d"})->data_dir, std::filesystem::path("/d"));
    EXPECT_EQ(parse_cli_options({"list"})->mode, Mode::List);
    // When the JSON argument is left out, it defaults to an empty object.
    EXPECT_EQ(parse_cli_options({"call", "x"})->arguments, Json::object());
}

TEST(CliOptions, RejectsUsageErrors)
{
    // Refused: no mode, call without a command, arguments that are not a JSON object or do not
    // parse, --data-dir without a value, and an unknown mode.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {}, {"call"}, {"call", "x", "[1]"}, {"call", "x", "{bad"}, {"serve", "--data-dir"}, {"frobnicate"}})
        EXPECT_FALSE(parse_cli_options(args).ok());
}

TEST(CliOptions, ParsesRoastAndRejectsItsBadOptions)
{
    auto roast = parse_cli_options({"roast", "--roaster", "r1", "--profile", "p1", "--stop-at-drop", "30", "--name",
                                    "Lab 7", "--charge-weight", "1000", "--drop-weight", "842.5", "--data-dir", "/d"});
    ASSERT_TRUE(roast.ok()) << roast.error();
    EXPECT_EQ(roast->mode, Mode::Roast);
    EXPECT_EQ(roast->roaster_id, "r1");
    EXPECT_EQ(roast->profile_id, "p1");
    EXPECT_EQ(roast->stop_at_drop, 30);
    // With only --stop-at-drop given, stop_after stays unset.
    EXPECT_FALSE(roast->stop_after);
    EXPECT_EQ(roast->batch_name, "Lab 7");
    EXPECT_EQ(roast->charge_weight, 1000);
    EXPECT_EQ(roast->drop_weight, 842.5);
    EXPECT_EQ(parse_cli_options({"roast", "--roaster", "r1", "--stop-after", "600"})->stop_after, 600);

    // A number must be the whole argument, not negative and not NaN. Only one stop condition is
    // allowed, no stray positional argument, and roast options only in roast mode.
    const std::vector<std::vector<std::string>> bad{
        {"roast"},                                                            // no roaster
        {"roast", "--roaster"},                                               // no value
        {"roast", "--roaster", "r1", "--stop-after", "ten"},                  // not a number
        {"roast", "--roaster", "r1", "--stop-after", "10s"},
        {"roast", "--roaster", "r1", "--charge-weight", "-5"},                // negative
        {"roast", "--roaster", "r1", "--stop-after", "nan"},
        {"roast", "--roaster", "r1", "--stop-after", "5", "--stop-at-drop", "5"},  // both stops
        {"roast", "extra", "--roaster", "r1"},
        {"serve", "--roaster", "r1"},                                         // roast options elsewhere
    };
    for (const auto &args : bad)
        EXPECT_FALSE(parse_cli_options(args).ok()) << args.size();
}

}  // namespace
}  // namespace quelvane::cli
