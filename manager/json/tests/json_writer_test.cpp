/*
 * Checks the text that the writer produces, byte for byte and in both layouts, and then that the
 * reader takes it back to an equal value. Small helpers build the values, and the table tests run
 * each one through the compact and the indented form. Tests that depend on a depth call write_json
 * directly; the others use dump_json, which begins at depth 0.
 */
#include "manager/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "manager/json/json_reader.h"
#include "manager/json/tests/json_equal.h"

using namespace std::string_literals;

namespace trevn::manager {
namespace {

// Takes the optional double constructor, so the value is not marked as an integer, and NaN and the
// infinities can be passed in.
JsonValue number(double value) {
    return JsonValue(std::optional<double>(value));
}

JsonValue array_of(std::initializer_list<JsonValue> items) {
    JsonValue array = JsonValue::array();
    for (const JsonValue& item : items) array.push_back(item);
    return array;
}

JsonValue name_and_n() {
    JsonValue object = JsonValue::object();
    object.set("name", "x");
    object.set("n", 1);
    return object;
}

TEST(JsonWriter, ScalarsAndStrings) {
    struct Case {
        JsonValue value;
        std::string text;
    };
    const Case cases[] = {
        {JsonValue(), "null"},
        {JsonValue(true), "true"},
        {JsonValue(false), "false"},
        {JsonValue(0), "0"},
        {JsonValue(std::optional<std::int64_t>(INT64_MIN)), "-9223372036854775808"},
        {JsonValue(std::optional<std::int64_t>(INT64_MAX)), "9223372036854775807"},
        {number(0.5), "0.5"},
        {number(1e21), "1e+21"},
        {number(0.1), "0.1"},
        {number(-2.5e-7), "-2.5e-07"},
        {number(5e-324), "5e-324"},
        {number(std::numeric_limits<double>::quiet_NaN()), "null"},
        {number(std::numeric_limits<double>::infinity()), "null"},
        {number(-std::numeric_limits<double>::infinity()), "null"},
        {JsonValue("\x7F"), R"("\u007f")"},
        {JsonValue("\x08\x0C\x1F"), R"("\u0008\u000c\u001f")"},
        {JsonValue("a\0b"s), R"("a\u0000b")"},
        {JsonValue("\t\n\r"), R"("\t\n\r")"},
        {JsonValue("\"\\/"), R"("\"\\/")"},
        {JsonValue("\xC3\xA9\xFF"), "\"\xC3\xA9\xFF\""},
    };
    for (const Case& test : cases) {
        for (const bool indented : {false, true}) {
            // The leading < shows that write_json appends and leaves earlier content alone. Depth
            // 3 must add no blanks either, because a scalar does not indent itself.
            std::string out = "<";
            write_json(out, test.value, indented, 3);
            EXPECT_EQ(out, "<" + test.text) << test.text;
        }
    }
}

TEST(JsonWriter, Layouts) {
    JsonValue holds_array = JsonValue::object();
    holds_array.set("a", array_of({1, 2}));
    holds_array.set("b", "c");
    // { "a": [] } would easily fit on one line, but even an empty nested container forces the line
    // breaks.
    JsonValue holds_empty = JsonValue::object();
    holds_empty.set("a", JsonValue::array());
    // Exactly 80 columns at depth 0: "[", 76 letters between quotes, "]".
    const JsonValue eighty = array_of({JsonValue(std::string(76, 'x'))});
    // One letter more: 77 letters, two quotes and two brackets make 81 columns, the first width
    // that has to break.
    const JsonValue eighty_one = array_of({JsonValue(std::string(77, 'x'))});

    struct Case {
        const char* name;
        JsonValue value;
        std::string compact;
        std::string indented;
    };
    // One-line objects have a blank inside each brace, one-line arrays none inside the brackets.
    // The layout is chosen per container: in the array of arrays the outer one breaks, while []
    // and [1] each stay on one line.
    const Case cases[] = {
        {"empty array", JsonValue::array(), "[]", "[]"},
        {"empty object", JsonValue::object(), "{}", "{}"},
        {"short object", name_and_n(), R"({"name":"x","n":1})", R"({ "name": "x", "n": 1 })"},
        {"short array", array_of({1, "a", JsonValue()}), R"([1,"a",null])", R"([1, "a", null])"},
        {"object holding an array", holds_array, R"({"a":[1,2],"b":"c"})",
         "{\n  \"a\": [1, 2],\n  \"b\": \"c\"\n}"},
        {"object holding an empty array", holds_empty, R"({"a":[]})", "{\n  \"a\": []\n}"},
        {"array of arrays", array_of({array_of({}), array_of({1})}), "[[],[1]]",
         "[\n  [],\n  [1]\n]"},
        {"80 columns", eighty, "[\"" + std::string(76, 'x') + "\"]",
         "[\"" + std::string(76, 'x') + "\"]"},
        {"81 columns", eighty_one, "[\"" + std::string(77, 'x') + "\"]",
         "[\n  \"" + std::string(77, 'x') + "\"\n]"},
        // The line that fits at depth 0 does not fit once indented by one level.
        {"80 columns one level down", array_of({eighty}), "[[\"" + std::string(76, 'x') + "\"]]",
         "[\n  [\n    \"" + std::string(76, 'x') + "\"\n  ]\n]"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(dump_json(test.value, false), test.compact) << test.name;
        EXPECT_EQ(dump_json(test.value, true), test.indented + "\n") << test.name;
    }
}

TEST(JsonWriter, DepthCountsTowardTheLineWidth) {
    // One-line form of 76 columns: fits at depth 2 (80), not at depth 3 (82).
    const JsonValue value = array_of({JsonValue(std::string(72, 'x'))});
    // The blanks before the opening bracket are not written here, though they count toward the
    // width: 2 * 2 + 76 = 80.
    std::string at_two;
    write_json(at_two, value, true, 2);
    EXPECT_EQ(at_two, "[\"" + std::string(72, 'x') + "\"]");
    std::string at_three;
    write_json(at_three, value, true, 3);
    // Once broken, the element stands at depth 4 behind 8 blanks and the closing bracket at depth
    // 3 behind 6.
    EXPECT_EQ(at_three, "[\n        \"" + std::string(72, 'x') + "\"\n      ]");
}

TEST(JsonWriter, ReadWriteReadGivesAnEqualValue) {
    const std::string text =
        R"({"schema":1,"plugins":[{"id":"a","size":-9223372036854775808,"ratio":0.1,)"
        R"("big":1e+300,"tiny":5e-324,"ok":true,"none":null,"name":"\u00e9\uD83D\uDE00\n\t\u007f",)"
        R"("tags":["x",[],{}],"builds":[{"id":"1.37.5","hash":"ab"}]}],"empty":{}})";
    std::string error;
    const std::optional<JsonValue> first = parse_json(text, error);
    ASSERT_TRUE(first.has_value()) << error;
    for (const bool indented : {false, true}) {
        const std::string written = dump_json(*first, indented);
        const std::optional<JsonValue> second = parse_json(written, error);
        ASSERT_TRUE(second.has_value()) << error << "\n" << written;
        EXPECT_TRUE(test::same_json(*first, *second)) << written;
        // Equal values are not enough: writing the second one must give the same text again, so
        // that repeated reading and writing does not keep changing a document.
        EXPECT_EQ(dump_json(*second, indented), written);
    }
    // This check works because no key or string in the sample holds a blank. The line feed in the
    // name is written as a backslash and an n, so it does not count.
    const std::string compact = dump_json(*first, false);
    EXPECT_EQ(compact.find_first_of(" \n"), std::string::npos) << compact;
}

}  // namespace
}  // namespace trevn::manager
