/*
 * Checks the JSON form of RoastDataEvent and DbBlock: field order and names, null for empty
 * optionals, and dbBlocks omitted when absent but written when empty. It also checks that reading
 * the JSON back gives the same event. Further cases list samples that roast_data_event_from_json
 * rejects, and the payload built by roasting_status_payload.
 */
#include "lib/roast_data_event.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

TEST(RoastDataEvent, JsonFormKeepsOrderWritesNullsAndOmitsAbsentBlocks)
{
    RoastDataEvent live{.session_id = "live", .timestamp = 1.5, .bt = 180, .et = 210, .ror = 12.5, .air_ror = 3,
                        .power = 60, .airflow = std::nullopt, .drum_speed = std::nullopt, .pressure = 1.25,
                        .db_blocks = std::nullopt};
    EXPECT_EQ(Json(live).dump(),
              R"({"sessionId":"live","timestamp":1.5,"bt":180.0,"et":210.0,"ror":12.5,"airRor":3.0,"power":60.0,)"
              R"("airflow":null,"drumSpeed":null,"pressure":1.25})");

    live.db_blocks = std::vector<DbBlock>{};
    EXPECT_TRUE(Json(live).dump().ends_with(R"("pressure":1.25,"dbBlocks":[]})"));

    DbBlock block{.db_number = 2, .raw_hex = "00 1A FF", .byte_count = 3, .parsed = {}};
    block.set("bean", 180);
    block.set("air", 210);
    block.set("bean", 181);  // replaces in place
    live.db_blocks->push_back(block);
    EXPECT_EQ(Json(*live.db_blocks).dump(),
              R"([{"dbNumber":2,"rawHex":"00 1A FF","byteCount":3,"parsed":{"bean":181.0,"air":210.0}}])");

    const auto back = roast_data_event_from_json(Json(live));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(Json(*back), Json(live));
}

TEST(RoastDataEvent, ReadingRejectsMalformedSamples)
{
    const char *bad[] = {
        R"({"timestamp":1,"bt":1,"et":1,"ror":0})",
        R"({"sessionId":"live","timestamp":"1","bt":1,"et":1,"ror":0})",
        R"({"sessionId":"live","timestamp":1,"bt":1,"et":1,"ror":0,"power":"high"})",
        R"({"sessionId":"live","timestamp":1,"bt":1,"et":1,"ror":0,"dbBlocks":[{"dbNumber":70000,"rawHex":"","byteCount":0,"parsed":{}}]})",
    };
    for (const char *text : bad)
        EXPECT_FALSE(roast_data_event_from_json(Json::parse(text)).has_value()) << text;
    // The message comes before the status in the payload.
    EXPECT_EQ(roasting_status_payload("error", "S7 data lost").dump(), R"({"message":"S7 data lost","status":"error"})");
}

}  // namespace
}  // namespace quelvane
