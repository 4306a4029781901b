/*
 * Tests the conversions between JSON text and Python literal text, as repr writes it and
 * ast.literal_eval reads it: python_repr_to_json, json_to_python_repr and decode_unicode_escapes.
 * Tables of exact input and output pin down behaviour at the token level, such as keywords
 * recognised only at word edges, how each escape is mapped, and unterminated strings being closed
 * rather than rejected. Several tests run /usr/bin/python3, so real repr output and real
 * literal_eval parsing are the reference.
 */
#include "logs/python_literal.h"

#include "lib/json.h"
#include "support/process.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// One input text and the exact text the converter under test must return.
struct Case
{
    const char *input;
    const char *expected;
};

TEST(PythonReprToJson, ConvertsArtisanLiterals)
{
    // True, False and None are replaced only as whole words: Trueish stays as it is, but xTrue
    // becomes xtrue because only the character after the keyword is checked. A string left open
    // gets a closing double quote.
    const Case cases[] = {
        {"{'a': True, 'b': None, 'c': [1, 2.5, False]}", R"({"a": true, "b": null, "c": [1, 2.5, false]})"},
        {R"({'t': 'say "hi"'})", R"({"t": "say \"hi\""})"},
        {"{'x': Trueish}", R"({"x": Trueish})"},
        {"[1, True", "[1, true"},
        {"xTrue", "xtrue"},  // only the character after a keyword is looked at
        {"{'제목 é': 'ü', 'k': False}", R"({"제목 é": "ü", "k": false})"},
        {"{'k': True한}", R"({"k": True한})"},  // a non-ASCII letter continues the word
        {"'unterminated", R"("unterminated")"},
        {R"('ends in \)", R"("ends in \")"},
        // Escapes JSON shares with Python pass unchanged.
        {R"('a\nb\t\\c\u00e9\"')", R"("a\nb\t\\c\u00e9\"")"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(python_repr_to_json(c.input), c.expected) << c.input;
}

// Python's repr puts a string holding an apostrophe in double quotes and writes escapes JSON lacks.
TEST(PythonReprToJson, ConvertsWhatPythonReprWritesForAwkwardStrings)
{
    const Case cases[] = {
        {R"({'title': "Sweet Maria's"})", R"({"title": "Sweet Maria's"})"},
        {R"(["True or 'None'", True])", R"(["True or 'None'", true])"},
        {R"(['it\'s', "both ' and \""])", R"(["it's", "both ' and \""])"},
        {R"('\x41\x00\x7e\a\v\0\101')", R"("A\u0000~\u0007\u000b\u0000A")"},
        {R"('\U0001f600 \U0000d800 \ud83d\ude00 \udc00')", "\"\U0001F600 \uFFFD \\ud83d\\ude00 \\ufffd\""},
        {R"('C:\q')", R"("C:\\q")"},  // an unknown escape keeps its backslash
        {"'tab\there'", R"("tab\u0009here")"},
        {"{u'a': u\"b\"}", R"({"a": "b"})"},
        {"[nan, -inf, inf, (1, 2), (3,), ()]", "[null, null, null, [1, 2], [3], []]"},
        {"{'information': 1, 'nanny': 2}", R"({"information": 1, "nanny": 2})"},
    };
    for (const auto &c : cases) {
        const std::string json = python_repr_to_json(c.input);
        EXPECT_EQ(json, c.expected) << c.input;
        // Each result must also be valid JSON, not just match the expected text.
        EXPECT_TRUE(Json::accept(json)) << json;
    }
}

TEST(PythonReprToJson, LeavesJsonTextUnchanged)
{
    // Double-quoted strings with JSON-only escapes such as \/, and exponent numbers, must pass
    // through untouched, so the reader also accepts plain JSON.
    const std::string json = R"({"title": "It's \"True\" \/ None", "n": [1e3, -0.5, true, null], "u": "\u00e9"})";
    EXPECT_EQ(python_repr_to_json(json), json);
}

TEST(JsonToPythonRepr, ConvertsJsonLiterals)
{
    // Strings are re-quoted with single quotes: apostrophes are escaped, while double quotes and
    // \/ are unescaped. In this direction a keyword is replaced only when no letter touches it on
    // either side, so truex and xtrue both stay. A string left open gets a closing quote.
    const Case cases[] = {
        {R"({"a": true, "b": "it's", "c": "say \"hi\""})", R"({'a': True, 'b': 'it\'s', 'c': 'say "hi"'})"},
        {R"([false, null, "\n\u00e9\\", "a\/b"])", R"([False, None, '\n\u00e9\\', 'a/b'])"},
        {"[truex, xtrue, true]", "[truex, xtrue, True]"},
        {"[\"é\"true]", "['é'True]"},
        {R"("open)", "'open'"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(json_to_python_repr(c.input), c.expected) << c.input;
}

TEST(PythonLiteral, JsonSurvivesARoundTripThroughPythonLiteral)
{
    const Json original = {{"title", "Sweet Maria's \"best\" 커피"}, {"flags", {true, false, nullptr}},
                           {"timex", {0.0, 1.5, 3.0}},           {"path", "C:\\logs\\a"},
                           {"tab", "a\tb\nc"},                    {"nested", {{"x", Json::array()}}}};
    const std::string python = json_to_python_repr(original.dump());
    // Converting JSON to a Python literal and back must give the identical value, including
    // quotes, backslashes, control characters and an empty nested array.
    EXPECT_EQ(Json::parse(python_repr_to_json(python)), original);
}

// Artisan reads its logs with ast.literal_eval; what we write must read back as the same value.
TEST(PythonLiteral, PythonReadsWhatWeWriteAndWeReadWhatPythonWrites)
{
    const Json original = {{"title", "Sweet Maria's \"best\" 커피 \\ end"}, {"ok", true}, {"none", nullptr},
                           {"values", {1, -2.5, 1e-7}}};
    const std::string script = "import ast, sys, json\n"
                               "v = ast.literal_eval(sys.stdin.read())\n"
                               "print(json.dumps(v, ensure_ascii=False))\n"
                               "print(repr(v))\n";
    // The literal goes in on stdin. The script prints the value as JSON on the first line and as
    // Python's repr on the second, so one process checks both directions.
    const auto result = test::run_process({"/usr/bin/python3", "-c", script}, json_to_python_repr(original.dump()));
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto newline = result.out.find('\n');
    EXPECT_EQ(Json::parse(result.out.substr(0, newline)), original);
    EXPECT_EQ(Json::parse(python_repr_to_json(result.out.substr(newline + 1))), original);
}

// Whatever Python's repr prints for strings of awkward characters reads back as the same value.
TEST(PythonLiteral, ReadsPythonReprOfRandomStrings)
{
    // A fixed seed makes the 300 cases repeatable. The alphabet mixes quotes, backslashes, control
    // and separator characters, non-ASCII and astral characters, and fragments of keywords and
    // punctuation. Each case prints its repr and then json.dumps on consecutive lines.
    const std::string script = "import json, random\n"
                               "random.seed(7)\n"
                               "alphabet = list(\"'\\\"\\\\ \\t\\n\\r\\x00\\x07\\x7f\\x85\\u00e9\\u2028\\ud55c\\U0001f600TrueNone(),:\")\n"
                               "for _ in range(300):\n"
                               "    v = {''.join(random.choices(alphabet, k=4)): [''.join(random.choices(alphabet, k=random.randint(0, 12))), True, None, 1.5, (1,)]}\n"
                               "    print(repr(v))\n"
                               "    print(json.dumps(v))\n";
    const auto result = test::run_process({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    std::size_t start = 0;
    int checked = 0;
    while (start < result.out.size()) {
        const std::size_t repr_end = result.out.find('\n', start);
        // Lines come in pairs; repr escapes newlines, so a repr line never holds a raw one.
        const std::size_t json_end = result.out.find('\n', repr_end + 1);
        ASSERT_NE(json_end, std::string::npos);
        const std::string repr = result.out.substr(start, repr_end - start);
        const std::string json = result.out.substr(repr_end + 1, json_end - repr_end - 1);
        const std::string converted = python_repr_to_json(repr);
        ASSERT_TRUE(Json::accept(converted)) << repr << "\n" << converted;
        EXPECT_EQ(Json::parse(converted), Json::parse(json)) << repr;
        start = json_end + 1;
        ++checked;
    }
    // Confirms that every printed pair was read and compared.
    EXPECT_EQ(checked, 300);
}

TEST(DecodeUnicodeEscapes, DecodesOnlyCompleteScalarEscapes)
{
    const Case cases[] = {
        {R"(\uc6d0\ub450)", "원두"},
        {R"(a\u00e9b)", "aéb"},
        {R"(\u+041)", "A"},
        {R"(\u12)", R"(\u12)"},
        {R"(\uzzzzx)", R"(\uzzzzx)"},
        {R"(\ud800)", R"(\ud800)"},
        {R"(\\u0041)", R"(\A)"},
        {R"(\u가나다라)", R"(\u가나다라)"},
        {R"(end\)", R"(end\)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode_unicode_escapes(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace quelvane
