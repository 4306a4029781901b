/*
 * Checks that read_artisan_literal, a one-pass reader of Python-literal roast logs, gives exactly
 * the same ArtisanFields as read_artisan_fields_via_json, and that both readings lead to the same
 * import result. Each reading is turned into one JSON string by describe, so any member, sign or
 * absent value that differs shows up as a string mismatch. import_json then runs each reading
 * through import_artisan_fields. Inputs come from hand-written cases, from Python's own repr of 25
 * seeded random logs, from text the fast reader must decline, and from every prefix of one log.
 */
#include "logs/artisan_literal_reader.h"

#include "lib/json.h"
#include "logs/artisan_import.h"
#include "logs/artisan_json_fields.h"
#include "support/process.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

// The one-pass reader must read exactly what the codec path (Python literal → JSON text → document)
// reads. Both are compared member by member and through the whole import.

Json numbers_json(const NumberList &list)
{
    // Values that fail is_number are written as the string "no number", which keeps them apart
    // from every real number in the dumped text.
    Json out = Json::array();
    for (const double value : list)
        out.push_back(is_number(value) ? Json(value) : Json("no number"));
    return out;
}

Json wholes_json(const WholeNumberList &list)
{
    // Each element goes through optional_json, the same helper describe uses for single optional
    // members.
    Json out = Json::array();
    for (const auto &value : list)
        out.push_back(optional_json(value));
    return out;
}

template <class T, class F>
Json optional_with(const std::optional<T> &value, F convert)
{
    // An absent member becomes the string "absent", which differs from an empty array. A member
    // that one path drops and the other reads as empty therefore still fails the comparison.
    return value ? convert(*value) : Json("absent");
}

Json devices_json(const std::vector<std::optional<NumberList>> &devices)
{
    // Each device's series is optional on its own, so one unreadable device shows as "absent"
    // while its neighbours keep their numbers.
    Json out = Json::array();
    for (const auto &device : devices)
        out.push_back(optional_with(device, numbers_json));
    return out;
}

// Every member, with a number's exact value and its sign (0.0 and -0.0 differ in the output).
std::string describe(const ArtisanFields &fields)
{
    Json json = Json::object();
    json["timex"] = optional_with(fields.timex, numbers_json);
    json["temp1"] = optional_with(fields.temp1, numbers_json);
    json["temp2"] = optional_with(fields.temp2, numbers_json);
    json["timeindex"] = optional_with(fields.timeindex, wholes_json);
    json["mode"] = optional_json(fields.mode);
    json["title"] = optional_json(fields.title);
    json["roastertype"] = optional_json(fields.roastertype);
    json["first_weight"] = optional_json(fields.first_weight);
    json["weight_unit"] = optional_json(fields.weight_unit);
    json["samplinginterval"] = optional_json(fields.samplinginterval);
    json["specialevents"] = optional_with(fields.specialevents, wholes_json);
    json["specialeventstype"] = optional_with(fields.specialeventstype, wholes_json);
    json["specialeventsvalue"] = optional_with(fields.specialeventsvalue, numbers_json);
    json["etypes"] = optional_json(fields.etypes);
    json["extratemp1"] = optional_with(fields.extratemp1, devices_json);
    json["extratemp2"] = optional_with(fields.extratemp2, devices_json);
    json["extratimex"] = optional_with(fields.extratimex, devices_json);
    json["extraname1"] = fields.extraname1;
    json["extraname2"] = fields.extraname2;
    // Every channel's whole series is compared under its key, not just the set of channel names.
    json["quelvane_channels"] = optional_with(fields.quelvane_channels, [](const auto &channels) {
        Json out = Json::object();
        for (const auto &[key, values] : channels)
            out[key] = numbers_json(values);
        return out;
    });
    json["keys"] = fields.keys;
    json["extra_shapes"] = fields.extra_shapes;
    // Compact output with ensure_ascii off, so non-ASCII text stays as UTF-8. The replace handler
    // substitutes invalid UTF-8 instead of throwing, so a bad string in either reading still
    // yields a string to compare.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string import_json(const ArtisanFields &fields)
{
    // The path is only passed through to the import. The result is the imported value as JSON or
    // the error message, so both paths must also fail with the same message.
    const auto imported = import_artisan_fields(fields, "/logs/roast.alog");
    return imported.ok() ? Json(imported.value()).dump() : "error: " + imported.error().message();
}

// The text is read on the fast path, and it reads what the codec path reads.
void expect_same_reading(const std::string &text, const std::string &what)
{
    const auto fast = read_artisan_literal(text);
    // An ASSERT here returns from this helper only, so the calling loop still runs the remaining
    // cases.
    ASSERT_TRUE(fast.has_value()) << what << ": left the fast path";
    const auto codec = read_artisan_fields_via_json(text);
    ASSERT_TRUE(codec.ok()) << what << ": " << codec.error().display();
    EXPECT_EQ(describe(*fast), describe(codec.value())) << what;
    EXPECT_EQ(import_json(*fast), import_json(codec.value())) << what;
}

TEST(ArtisanLiteralReader, ReadsWhatTheCodecReads)
{
    struct Case
    {
        const char *what;
        const char *text;
    };
    // Each case targets one kind of input: escapes and mixed quotes, numbers at the edges of
    // 64-bit integers and doubles, non-numbers inside numeric lists, Python-only syntax (tuples,
    // trailing commas, u/U prefixes), repeated keys, whitespace, wrong container types, weight
    // forms, and missing or mismatched members.
    const Case cases[] = {
        {"a roast with marks, events and devices",
         "{'mode': 'C', 'title': \"Maria's \\\\uc6d0\\\\ub450\", 'roastertype': 'Probat \\\\u00e9', "
         "'weight': [1200.0, 1020.0, 'g'], 'samplinginterval': 10.0, 'timex': [0.0, 10.0, 20.0, 30.0, 40.0], "
         "'temp1': [210.0, 212.0, -1.0, 190.0, 185.0], 'temp2': [180.0, -1, 200.0, 120.0, 95.5], "
         "'timeindex': [1, 2, 3, 0, 0, 0, 4, 0], 'specialevents': [1, 2, 'y'], 'specialeventstype': [3, 1, 2], "
         "'specialeventsvalue': [1.75, 0.95, None], 'etypes': ['Air', 'Drum', 'Damper', '버너', '--'], "
         "'extratimex': [[0, 10, 20, 30, 40], [5.5, 25]], 'extraname1': ['{3} %', 'Airflow %'], "
         "'extratemp1': [[10, 20, 30, 40, 50], [5, 7]], 'extraname2': ['드럼', 3], 'extratemp2': [[1, 2, 3, 4, 5], 'x'], "
         "'extradevices': [25, 26], 'sliderunits': ['', ''], 'quelvane_channels': {'zeta': [1, 0, 2, 0, 3], "
         "'burner_set': [0, 40, 'x']}, 'computed': {'TP_time': None, 'ok': True, 'det': False}}"},
        {"numbers as the JSON parser holds them",
         "{'timex': [-0, -0.0, 0, 1E5, 1e-05, 2.5e+16, 18446744073709551615, 18446744073709551616, "
         "-9223372036854775808, -9223372036854775809, 0.1, 123456789.123456789, 5e-324], "
         "'temp1': [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1], 'temp2': [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13], "
         "'timeindex': [3.0, 1.5, -2, -0, 2e19, 18446744073709551615, 4, 1e0], "
         "'specialevents': [2.0, 2e19, -1, 1], 'specialeventstype': [0, 1.0, 2, 3], 'specialeventsvalue': [1, 2, 3, 4]}"},
        {"values that are no numbers",
         "{'timex': [0, nan, 2, True, None, 'x', [1], {'a': 1}], 'temp1': [1, -inf, +inf, inf, 5, 6, 7, 8], "
         "'temp2': [False, 2, -nan, 4, 5, 6, 7, 8], 'weight': ['g', 1.0], 'samplinginterval': '1'}"},
        {"tuples, trailing commas, prefixes and awkward strings",
         "{u'timex': (0, 1, 2,), 'temp1': [1, 2, 3, ], 'temp2': (4, 5, 6), 'title': 'tab\\there \\'q\\' \\x41\\u00e9"
         "\\U0001F600 \\\\ \\101', 'roastertype': U\"it's \\\"x\\\"\", 'etypes': ('a', \"b\", u'c', 1,), "
         "'extraname1': ['ctl\x01char'], 'extratemp1': ([1, 2, 3],), 'weight': (), 'x': {}, 'y': {'k': [],}, "
         "'empty': '', \"dq\": \"\"}"},
        {"repeated keys count with their last value",
         "{'timex': 5, 'timex': [0, 1], 'temp1': [1, 2], 'temp2': [3, 4], 'temp2': 'no', 'temp2': [5, 6], "
         "'title': 'first', 'title': None, 'quelvane_channels': {'a': [1, 2], 'b': [3, 4], 'a': 'x', 'b': [7, 8]}, "
         "'extratemp1': [[1, 2]], 'extratemp1': 0}"},
        {"whitespace as Python and JSON both allow it",
         "\n\t { 'timex' :\r\n[ 0 ,\t1 ] , 'temp1':[1,2],'temp2':[3,4] } \n"},
        {"a list where a dict is expected, and the other way round",
         "{'timex': [0], 'temp1': [1], 'temp2': [2], 'quelvane_channels': [1, 2], 'etypes': {'a': 1}, "
         "'timeindex': 'x', 'specialevents': [0], 'specialeventstype': 3, 'specialeventsvalue': [1]}"},
        {"weights in pounds, with a repeated key and an odd unit",
         "{'timex': [0, 1], 'temp1': [1, 2], 'temp2': [3, 4], 'weight': [2.5, 2.1, 'lb'], 'weight': [3.0, 2.5, 'Kg', 'x']}"},
        {"a weight without its unit, and a unit that is no text",
         "{'timex': [0, 1], 'temp1': [1, 2], 'temp2': [3, 4], 'weight': [900, 800, 7]}"},
        {"the members the import checks first, missing", "{'timex': [0, 1], 'temp1': [1, 2]}"},
        {"mismatched lengths", "{'timex': [0, 1], 'temp1': [1, 2], 'temp2': [1]}"},
    };
    for (const auto &c : cases)
        expect_same_reading(c.text, c.what);
}

// Logs printed by Python itself: its own repr of floats (shortest round trip, exponents, inf, nan),
// big integers, negative zero, tuples and strings of every kind, at random.
TEST(ArtisanLiteralReader, ReadsPythonsOwnPrintingOfRandomLogs)
{
    // The script prints the repr of one random log for each seed from 1 to 25, each followed by a
    // NUL. repr escapes control characters, so no raw NUL appears inside a log.
    const std::string script = R"PY(
import random, sys
r = random.Random()
def num():
    k = r.randrange(12)
    if k == 0: return r.uniform(-1e-300, 1e-300)
    if k == 1: return r.uniform(-1e300, 1e300)
    if k == 2: return r.randrange(-2**70, 2**70)
    if k == 3: return r.choice([float('nan'), float('inf'), -float('inf'), -0.0, 0, True, None, 'x'])
    if k == 4: return r.randrange(-5, 20)
    if k == 5: return float(r.randrange(0, 20))
    return round(r.uniform(-50, 500), r.randrange(0, 17))
def text():
    alphabet = "ab '\"\\\t\n\x01\x7fé원\U0001F600{}[]:,"
    return ''.join(r.choice(alphabet) for _ in range(r.randrange(0, 12)))
def make_log():
  n = r.randrange(1, 300)
  return {
    'mode': r.choice(['C', 'F', 3]), 'title': text(), 'roastertype': text(),
    'timex': [num() for _ in range(n)], 'temp1': [num() for _ in range(n)], 'temp2': [num() for _ in range(n)],
    'timeindex': [r.choice([r.randrange(-1, n + 2), float(r.randrange(0, n)), num()]) for _ in range(8)],
    'weight': [num(), num(), 'g'], 'samplinginterval': num(),
    'specialevents': [r.randrange(-1, n + 1) for _ in range(20)],
    'specialeventstype': [r.choice([0, 1, 2, 3, 4, 1.0, -1, None]) for _ in range(20)],
    'specialeventsvalue': [num() for _ in range(19)],
    'etypes': [text() for _ in range(5)] + ['버너'],
    'extratimex': [[num() for _ in range(r.randrange(0, n + 1))] for _ in range(3)],
    'extratemp1': [[num() for _ in range(n)], (1, 2), None],
    'extratemp2': [[num() for _ in range(r.randrange(0, n + 1))]],
    'extraname1': ['{5} %', 'Airflow', 7], 'extraname2': ['Drum ' + text()],
    'quelvane_channels': {text(): [num() for _ in range(n)] for _ in range(3)},
    'computed': {text(): (num(), text(), [num(), {'z': None}]) for _ in range(4)},
    'extra_shape': (), 'slider': {},
  }
for seed in range(1, 26):
    r.seed(seed)
    sys.stdout.write(repr(make_log()) + '\0')
)PY";
    // Needs python3 at this fixed path. A nonzero exit fails the test and shows the script's
    // stderr.
    const auto printed = test::run_process({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(printed.exit_status, 0) << printed.err;
    std::size_t start = 0;
    int seed = 0;
    // Splits the output on NUL. Text after the last NUL would be ignored, but the script ends
    // every log with one.
    for (std::size_t end = printed.out.find('\0'); end != std::string::npos; end = printed.out.find('\0', start)) {
        // ++seed starts the label at 1, matching the script's first seed, so a failure names the
        // seed that reproduces it.
        expect_same_reading(printed.out.substr(start, end - start), "seed " + std::to_string(++seed));
        start = end + 1;
    }
    // Counting the pieces catches output with fewer logs than the 25 seeds, which the split loop
    // alone would not notice.
    EXPECT_EQ(seed, 25);
}

// Text beyond the plain form leaves the fast path; the import then reads it through the codec, with
// the codec's result or its error.
TEST(ArtisanLiteralReader, LeavesAnythingElseToTheCodec)
{
    struct Case
    {
        const char *what;
        std::string text;
    };
    // The three members the import checks first. Each case then differs from a readable log only
    // by the feature its label names.
    const std::string log = "'timex': [0], 'temp1': [1], 'temp2': [2]";
    // The fast reader must decline every one of these. Whether the codec accepts them varies from
    // case to case, so the expected import result is taken from the codec rather than written out.
    const Case cases[] = {
        {"mismatched tuple brackets the codec accepts", "{" + log + ", 'x': (1, 2]}"},
        {"a comma alone in a list", "{" + log + ", 'x': [,]}"},
        {"a number out of range", "{" + log + ", 'x': 1e400}"},
        {"Python's plus sign", "{" + log + ", 'x': +1}"},
        {"a leading zero", "{" + log + ", 'x': 01}"},
        {"a word that is no keyword", "{" + log + ", 'x': Trueish}"},
        {"a sign apart from inf", "{" + log + ", 'x': - inf}"},
        {"an unterminated string", "{" + log + ", 'x': 'abc"},
        {"an escape the codec cannot make JSON of", "{" + log + ", 'x': '\\uzzzz'}"},
        {"invalid UTF-8 in a string", "{" + log + ", 'x': '\xC3('}"},
        {"text after the dict", "{" + log + "} x"},
        {"a key that is no string", "{" + log + ", 1: 2}"},
        {"no dict at all", "[1, 2]"},
        {"nesting deeper than the reader goes", "{" + log + ", 'x': " + std::string(300, '[') + std::string(300, ']') + "}"},
        {"empty text", ""},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(read_artisan_literal(c.text).has_value()) << c.what;
        const auto imported = import_artisan_text(c.text, "/logs/roast.alog");
        const auto codec = read_artisan_fields_via_json(c.text);
        // An accepted codec reading is imported with import_artisan_fields. A codec rejection must
        // come out of import_artisan_text with the same message.
        const std::string expected = codec.ok() ? import_json(codec.value()) : "error: " + codec.error().message();
        EXPECT_EQ(imported.ok() ? Json(imported.value()).dump() : "error: " + imported.error().message(), expected)
            << c.what;
    }
}

// A log cut short anywhere (a file still being written, a broken copy) is either read alike by both
// paths or left to the codec; the reader never reads past the end.
TEST(ArtisanLiteralReader, ALogCutAnywhereReadsAsTheCodecReadsIt)
{
    // Mixes Python-only forms (u prefix, escapes, a tuple with a trailing comma, nan, -inf, True,
    // None), so the cuts land inside every kind of token.
    const std::string log = "{'title': u'caf\\xe9 \"x\" \\'y\\'', 'timex': (0.5, -0, 1e-05,), 'temp1': [1, nan, -inf], "
                            "'temp2': [True, 2.5E+2, None], 'quelvane_channels': {'a': [1, 2, 3]}, 'k': {}}";
    // Covers every prefix from the empty text up to the whole log, including cut == size.
    for (std::size_t cut = 0; cut <= log.size(); ++cut) {
        const std::string text = log.substr(0, cut);
        const auto fast = read_artisan_literal(text);
        const auto codec = read_artisan_fields_via_json(text);
        // The fast reader may decline a prefix. Only when it accepts one must the codec agree,
        // while the import check below runs for every prefix.
        if (fast) {
            ASSERT_TRUE(codec.ok()) << text;
            EXPECT_EQ(describe(*fast), describe(codec.value())) << text;
        }
        const auto imported = import_artisan_text(text, "/logs/roast.alog");
        const std::string expected = codec.ok() ? import_json(codec.value()) : "error: " + codec.error().message();
        EXPECT_EQ(imported.ok() ? Json(imported.value()).dump() : "error: " + imported.error().message(), expected)
            << text;
    }
    // The whole log must stay on the fast path; otherwise every prefix could be declined and the
    // loop would prove little.
    EXPECT_TRUE(read_artisan_literal(log).has_value());
}

}  // namespace
}  // namespace quelvane
