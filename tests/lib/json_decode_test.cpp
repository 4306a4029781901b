/*
 * Tests the error texts of the JSON decoders: a wrong type names the value found and the type
 * expected, integers outside their target's range are refused with the value shown, and object
 * fields can be required, optional or defaulted.
 */
#include "lib/json_decode.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// Returns the DecodeError text, or "decoded" when decoding succeeds, so a test compares the
// message directly.
template <class T>
std::string decode_error(const Json &value)
{
    try {
        (void)decode<T>(value);
    } catch (const DecodeError &e) {
        return e.what();
    }
    return "decoded";
}

TEST(JsonDecode, ReportsTheUnexpectedValueAndTheExpectedType)
{
    EXPECT_EQ(decode_error<std::string>(Json(5)), "invalid type: integer `5`, expected a string");
    EXPECT_EQ(decode_error<bool>(Json("yes")), R"(invalid type: string "yes", expected a boolean)");
    EXPECT_EQ(decode_error<double>(Json(nullptr)), "invalid type: null, expected f64");
    // A float is not narrowed to an integer: 1.5 for i64 is refused as a type error, not a range
    // error.
    EXPECT_EQ(decode_error<std::int64_t>(Json(1.5)), "invalid type: floating point `1.5`, expected i64");
    EXPECT_EQ(decode_error<std::vector<int>>(Json::object()), "invalid type: map, expected a sequence");
}

TEST(JsonDecode, IntegersOutsideTheirRangeAreRejected)
{
    // 70000 exceeds u16's 65535, -1 is below u8's 0 and -32769 is one below i16's minimum, while
    // -32768 and the full u64 maximum still decode.
    EXPECT_EQ(decode_error<std::uint16_t>(Json(70000)), "invalid value: integer `70000`, expected u16");
    EXPECT_EQ(decode_error<std::uint8_t>(Json(-1)), "invalid value: integer `-1`, expected u8");
    EXPECT_EQ(decode_error<std::int16_t>(Json(-32769)), "invalid value: integer `-32769`, expected i16");
    EXPECT_EQ(decode<std::int16_t>(Json(-32768)), -32768);
    EXPECT_EQ(decode<std::uint64_t>(Json(18446744073709551615ULL)), 18446744073709551615ULL);
}

TEST(JsonDecode, FieldsRequiredOptionalAndDefaulted)
{
    const Json object = {{"a", 1}, {"n", nullptr}};
    EXPECT_EQ(field<int>(object, "a"), 1);
    EXPECT_THROW(field<int>(object, "b"), DecodeError);
    try {
        (void)field<int>(object, "b");
    } catch (const DecodeError &e) {
        // A required field that is absent reports its name in backticks.
        EXPECT_STREQ(e.what(), "missing field `b`");
    }
    // A null member counts as absent: "n" gives nullopt from optional_field and the default 7 from
    // field_or.
    EXPECT_EQ(optional_field<int>(object, "n"), std::nullopt);
    EXPECT_EQ(optional_field<int>(object, "b"), std::nullopt);
    EXPECT_EQ(field_or<int>(object, "n", 7), 7);
    EXPECT_EQ(decode<std::optional<int>>(Json(nullptr)), std::nullopt);
}

}  // namespace
}  // namespace quelvane
