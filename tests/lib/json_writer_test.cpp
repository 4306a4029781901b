/*
 * Checks that JsonWriter, fed piece by piece the way a result type writes itself, produces exactly
 * the text nlohmann::json dumps for the same document, both into a string and streamed into a
 * FILE. The member helper is checked for optional, string and size values.
 */
#include "lib/json_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace quelvane {
namespace {

std::string dumped(const Json &json)
{
    // Compact dump with ensure_ascii off and invalid UTF-8 replaced rather than thrown on: the
    // text the writer has to match.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes `json` member by member, the way a result type writes itself.
void write_walking(JsonWriter &out, const Json &json)
{
    if (json.is_object()) {
        out.begin_object();
        // items() visits keys in the order dump writes them, so the walked text can match member
        // for member.
        for (const auto &[key, value] : json.items()) {
            out.key(key);
            write_walking(out, value);
        }
        out.end_object();
    } else if (json.is_array()) {
        out.begin_array();
        for (const auto &value : json)
            write_walking(out, value);
        out.end_array();
    } else {
        out.value(json);
    }
}

TEST(JsonWriter, WritesWhatTheDocumentDumps)
{
    const Json documents[] = {
        Json::object(),
        Json::array(),
        Json(1.5),
        Json{{"a", Json::array()}, {"b", Json::object()}, {"c", {1, 2.25, -3, nullptr, true}}},
        Json{{"nested", {{{"x", 1}}, {{"y", {{"z", "deep"}}}}, Json::array()}}, {"after", false}},
        // Invalid UTF-8 and characters that need escaping, in keys and in values.
        Json{{std::string("k\xFF\"\n"), std::string("v\xC3\x28 \\ \x01 \xEC\x9B\x90")}},
    };
    for (const auto &document : documents) {
        JsonWriter out;
        write_walking(out, document);
        EXPECT_EQ(out.text(), dumped(document));
    }

    JsonWriter out;
    out.begin_object();
    // An optional with a value writes the value, 2.0 keeping its decimal point; an empty optional
    // writes null.
    out.member("some", std::optional<double>(2.0));
    out.member("none", std::optional<std::string>());
    out.member("text", std::string("t"));
    out.member("count", std::size_t{3});
    out.end_object();
    EXPECT_EQ(out.text(), R"({"some":2.0,"none":null,"text":"t","count":3})");
}

TEST(JsonWriter, StreamsLongTextToAFile)
{
    Json document = Json::array();
    for (int i = 0; i < 20000; ++i)
        document.push_back({{"i", i}, {"s", "some text " + std::to_string(i)}});
    // tmpfile is removed once closed; the unique_ptr with fclose closes it on every exit from the
    // test.
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::tmpfile(), &std::fclose);
    ASSERT_TRUE(file);
    {
        // The writer lives only in this inner scope, so it is destroyed before the file is rewound
        // and read back.
        JsonWriter out(file.get());
        write_walking(out, document);
    }
    std::rewind(file.get());
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
        text.append(buffer, n);
    // 20000 entries put the text well past 64 KiB, so the check covers long output and not one
    // short write.
    EXPECT_GT(text.size(), 64u * 1024);
    EXPECT_EQ(text, dumped(document));
}

}  // namespace
}  // namespace quelvane
