/*
 * Checks the JSON reader from three sides: tables of accepted texts with their exact values,
 * tables of refused texts with their exact messages, and damaged or outsized texts for which just
 * the general contract is checked. read_ok and read_error run one parse and report a wrong outcome
 * without ending the test, so a table runs through to its end. The last two tests go through
 * expect_sound_reading instead, which also sends accepted values through the writer and back, so a
 * mistake in the writer can fail them too.
 */
#include "manager/json/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "manager/json/json_writer.h"
#include "manager/json/tests/json_equal.h"

using namespace std::string_literals;

namespace trevn::manager {
namespace {

// levels counts repeats, not containers: one repeat of [{"a": opens two, so 200000 repeats ask for
// 400000 levels.
std::string nested(const std::string& open, int levels, const std::string& middle,
                   const std::string& close) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += middle;
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

JsonValue read_ok(const std::string& text) {
    std::string error;
    const std::optional<JsonValue> value = parse_json(text, error);
    EXPECT_TRUE(value.has_value()) << text << ": " << error;
    // After a refusal the caller gets a default value, which is Null, instead of an empty
    // optional, so it can go on to its further checks.
    return value.value_or(JsonValue());
}

std::string read_error(const std::string& text) {
    // The starting text shows whether the reader writes a message at all: a refusal that left
    // error alone would come back as "untouched" and match none of the expected texts.
    std::string error = "untouched";
    const std::optional<JsonValue> value = parse_json(text, error);
    EXPECT_FALSE(value.has_value()) << text;
    return error;
}

TEST(JsonReader, RefusalsNameTheByteWhereReadingStopped) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Bytes are counted from 0, and the byte named depends on the refusal. A missing digit is
    // reported where it should stand, so 1. gives 2, but an out-of-range number at its first
    // character, so [1e999] gives 1. Bad escapes are reported at their backslash, a control
    // character inside a string at that character, and a repeated key at the object's closing
    // brace: in {"a":1,"a":2} byte 12 is the brace.
    const Case cases[] = {
        {"", "unexpected end at byte 0"},
        {" \t\r\n", "unexpected end at byte 4"},
        {" [1,2] x", "unexpected text after the value at byte 7"},
        {"truex", "unexpected text after the value at byte 4"},
        {"[1,]", "expected a value at byte 3"},
        {"[", "unexpected end at byte 1"},
        {"[1 2]", "expected ',' or ']' at byte 3"},
        {"[1", "expected ',' or ']' at byte 2"},
        {R"({"a":1,"a":2})", "a key appears twice at byte 12"},
        {R"({"a" 1})", "expected ':' at byte 5"},
        {R"({1:2})", "expected a string at byte 1"},
        {R"({"a":1,})", "expected a string at byte 7"},
        {R"({"a":1 "b":2})", "expected ',' or '}' at byte 7"},
        {R"({"a":)", "unexpected end at byte 5"},
        // Only blank, tab, CR and LF are whitespace.
        {"\v1", "expected a value at byte 0"},
        {"\xC2\xA0"
         "1",
         "expected a value at byte 0"},
        {"tru", "expected a value at byte 0"},
        {"True", "expected a value at byte 0"},
        {"+1", "expected a value at byte 0"},
        {".5", "expected a value at byte 0"},
        {"01", "expected a value at byte 1"},
        {"-01", "expected a value at byte 2"},
        {"-", "expected a value at byte 1"},
        {"-x", "expected a value at byte 1"},
        {"1.", "a bad number at byte 2"},
        {"1.e5", "a bad number at byte 2"},
        {"1e", "a bad number at byte 2"},
        {"1e+", "a bad number at byte 3"},
        {"[1e999]", "a number out of range at byte 1"},
        {"-1e999", "a number out of range at byte 0"},
        {"1e-400", "a number out of range at byte 0"},
        {"1e99999999999999999999999", "a number out of range at byte 0"},
        {R"("\uD83D")", "a lone surrogate at byte 1"},
        {R"("\uD83Dx")", "a lone surrogate at byte 1"},
        {R"("\uD83D\u0041")", "a lone surrogate at byte 1"},
        {R"("\uD83D\uD83D")", "a lone surrogate at byte 1"},
        {R"("\uDE00")", "a bad \\u escape at byte 1"},
        {R"("ab\u12G4")", "a bad \\u escape at byte 3"},
        {R"("\u12")", "a bad \\u escape at byte 1"},
        {R"("\x")", "a bad escape at byte 1"},
        {R"("\U0041")", "a bad escape at byte 1"},
        {"\"a\x01\"", "a string that does not end at byte 2"},
        {"\"a\nb\"", "a string that does not end at byte 2"},
        {"\"a\0b\""s, "a string that does not end at byte 2"},
        {"\"abc", "a string that does not end at byte 4"},
        {"\"\\", "a string that does not end at byte 2"},
        {"nested", "expected a value at byte 0"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(read_error(test.text), test.error) << test.text;
    }
}

TEST(JsonReader, RepeatedKeysAreFoundInLargeObjects) {
    // Past a handful of members the check changes its method; a repeat must be found on
    // both sides of that change, the first member repeated late included.
    for (const int count : {3, 15, 16, 17, 40}) {
        // Repeating key 0 needs a match far back, repeating key count - 1 a match with the member
        // just before. The object holds count + 1 members, so the counts 15, 16 and 17 build
        // objects of 16, 17 and 18.
        for (const int repeated : {0, count - 1}) {
            std::string text = "{";
            for (int i = 0; i < count; ++i) {
                text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
            }
            text += "\"k" + std::to_string(repeated) + "\":0}";
            // The refusal names the closing brace, the last byte of the text. For count 3 and
            // repeated 0 the text {"k0":0,"k1":1,"k2":2,"k0":0} has 29 bytes, so the message ends
            // in 28.
            EXPECT_EQ(read_error(text),
                      "a key appears twice at byte " + std::to_string(text.size() - 1))
                << count << " " << repeated;
        }
    }
    // The opposite mistake: a thousand different keys, many of them beginnings of others such as
    // k1, k10 and k100, must not be taken for a repeat.
    std::string distinct = "{";
    for (int i = 0; i < 1000; ++i) distinct += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    EXPECT_EQ(read_ok(distinct + "}").members.size(), 1000u);
}

TEST(JsonReader, NestingStopsBelowSixtySixLevels) {
    const JsonValue deepest = read_ok(nested("[", 65, "", "]"));
    // Follows first elements down to an array that has none. With the outermost array counted as 1
    // the walk must reach 65, which shows that the reader kept the levels and did not merely
    // accept the text.
    const JsonValue* level = &deepest;
    int depth = 1;
    while (!level->items.empty()) {
        level = &level->items[0];
        ++depth;
    }
    EXPECT_EQ(depth, 65);
    EXPECT_EQ(level->kind, JsonKind::Array);

    // Objects count the same as arrays: 64 wrappers and the inner {} make 65 levels.
    read_ok(nested("{\"a\":", 64, "{}", "}"));
    // A scalar takes a level as well: the 1 inside 65 arrays would be level 66, and it stands at
    // byte 65.
    EXPECT_EQ(read_error(nested("[", 65, "1", "]")), "nested too deeply at byte 65");
    EXPECT_EQ(read_error(nested("[", 66, "", "]")), "nested too deeply at byte 65");
    // Each {"a": is 5 bytes long, so the value at level 66 starts at byte 65 * 5 = 325.
    EXPECT_EQ(read_error(nested("{\"a\":", 65, "1", "}")), "nested too deeply at byte 325");
    // Far deeper texts are refused at the same place, without exhausting the stack.
    EXPECT_EQ(read_error(std::string(1000000, '[')), "nested too deeply at byte 65");
    // Each repeat is 6 bytes and two levels. 32 repeats fill 192 bytes and 64 levels, the [ at
    // byte 192 is level 65, and the { at byte 193 is one too many.
    EXPECT_EQ(read_error(nested("[{\"a\":", 200000, "", "")), "nested too deeply at byte 193");
}

TEST(JsonReader, IntegersAreExactAcrossTheWholeRange) {
    struct Case {
        std::string text;
        bool integer;
        std::int64_t int_value;
        double number;
    };
    // integer is false once the text has a fraction or an exponent, even for a whole value such as
    // 1E2, or once it leaves the 64-bit range; int_value is then 0 and number alone carries the
    // value. The rows one past either end check that the change to a double happens exactly at the
    // limit. 4e-320 is a subnormal double and is accepted, while 1e-400 is refused as out of
    // range.
    const Case cases[] = {
        {"0", true, 0, 0.0},
        {"-12", true, -12, -12.0},
        {"9223372036854775807", true, INT64_MAX, 9223372036854775807.0},
        {"-9223372036854775808", true, INT64_MIN, -9223372036854775808.0},
        {"9223372036854775808", false, 0, 9223372036854775808.0},
        {"-9223372036854775809", false, 0, -9223372036854775809.0},
        {"9223372036854775810", false, 0, 9223372036854775810.0},
        {"12345678901234567890123", false, 0, 12345678901234567890123.0},
        {"1.5", false, 0, 1.5},
        {"1E2", false, 0, 100.0},
        {"-2.5e-3", false, 0, -0.0025},
        {"4e-320", false, 0, 4e-320},
    };
    for (const Case& test : cases) {
        const JsonValue value = read_ok(test.text);
        EXPECT_EQ(value.kind, JsonKind::Number) << test.text;
        EXPECT_EQ(value.integer, test.integer) << test.text;
        EXPECT_EQ(value.int_value, test.int_value) << test.text;
        // Compared without a tolerance: the reader has to arrive at the same double as the literal
        // in the table.
        EXPECT_EQ(value.number, test.number) << test.text;
    }
    const JsonValue zero = read_ok("-0");
    EXPECT_TRUE(zero.integer);
    EXPECT_EQ(zero.int_value, 0);
    // -0.0 == 0.0 holds, so an equality check could not tell whether the sign was dropped; the
    // sign bit can.
    EXPECT_FALSE(std::signbit(zero.number));
}

TEST(JsonReader, StringsDecodeEscapesAndKeepOtherBytes) {
    struct Case {
        std::string text;
        std::string value;
    };
    const Case cases[] = {
        {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
        {R"("a\u0000b")", "a\0b"s},
        {"\"\xFF\xC3\x7F/\"", "\xFF\xC3\x7F/"},
    };
    for (const Case& test : cases) {
        const JsonValue value = read_ok(test.text);
        EXPECT_EQ(value.kind, JsonKind::String) << test.text;
        EXPECT_EQ(value.text, test.value) << test.text;
    }
}

TEST(JsonReader, ReadsEveryKindAndKeepsMemberOrder) {
    const JsonValue value =
        read_ok(" {\"b\" : [true, false, null, \"s\", 1, {}], \"a\":{\"z\":-1}, \"\":[]}\r\n");
    // The ASSERT checks guard the indexing that follows them: with a wrong kind or count the test
    // has to stop before it reads members or items that are not there.
    ASSERT_EQ(value.kind, JsonKind::Object);
    ASSERT_EQ(value.members.size(), 3u);
    // b before a is the order of the text; a reader that sorted its keys would fail here.
    EXPECT_EQ(value.members[0].key, "b");
    EXPECT_EQ(value.members[1].key, "a");
    EXPECT_EQ(value.members[2].key, "");
    const JsonValue& list = value.get("b");
    ASSERT_EQ(list.items.size(), 6u);
    EXPECT_EQ(list.items[0].kind, JsonKind::Bool);
    EXPECT_TRUE(list.items[0].boolean);
    EXPECT_FALSE(list.items[1].boolean);
    EXPECT_EQ(list.items[2].kind, JsonKind::Null);
    EXPECT_EQ(list.items[3].text, "s");
    EXPECT_EQ(list.items[4].int_value, 1);
    EXPECT_EQ(list.items[5].kind, JsonKind::Object);
    EXPECT_EQ(value.get("a").get("z").int_value, -1);
    EXPECT_EQ(value.get("").kind, JsonKind::Array);
}

// Whatever the bytes, the reader answers a value or a refusal naming a byte inside the text,
// and what it accepts writes out as text that reads back to the same value.
void expect_sound_reading(const std::string& text) {
    std::string error;
    const std::optional<JsonValue> value = parse_json(text, error);
    if (!value) {
        // A refusal must end in its position. rfind takes the last match, and at + 9 skips the
        // nine characters of " at byte ", so stoull reads just the number. The size itself is
        // allowed, since a text that breaks off is refused one past its last byte: a single [
        // gives byte 1.
        const std::size_t at = error.rfind(" at byte ");
        ASSERT_NE(at, std::string::npos) << error;
        EXPECT_LE(std::stoull(error.substr(at + 9)), text.size()) << error;
        return;
    }
    for (const bool indented : {false, true}) {
        std::string again_error;
        const std::optional<JsonValue> again = parse_json(dump_json(*value, indented), again_error);
        // Has to come before again is dereferenced. A failed ASSERT leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(again.has_value()) << again_error;
        EXPECT_TRUE(test::same_json(*value, *again)) << text;
    }
}

TEST(JsonReader, SurvivesMutatedDocuments) {
    const std::string seed =
        R"({"schema":1,"plugins":[{"id":"a-b","size":-9223372036854775808,"ratio":2.5e-3,)"
        R"("ok":true,"none":null,"name":"\u00e9\uD83D\uDE00\n\"x\"","tags":["x",[],{}]}]})";
    // Mostly characters that mean something in JSON, so that many edits change the structure and
    // not just the content of a string; the rest are control and high bytes. The array includes
    // its terminating zero, hence the sizeof alphabet - 1 in the draw below.
    const char alphabet[] = "{}[]\",:\\-+.0123456789eEtrufalsn \t\r\n\x01\x7F\x80\xFF";
    // The fixed seed makes each run try the same documents, so a failure can be repeated. An added
    // or reordered draw changes the documents that come after it.
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 4);
        // Erasing or cutting can empty the text, and its size would then be a zero divisor for the
        // modulo below.
        for (int edit = 0; edit < edits && !text.empty(); ++edit) {
            const std::size_t at = random() % text.size();
            const char byte = random() % 2 ? alphabet[random() % (sizeof alphabet - 1)]
                                           : static_cast<char>(random() % 256);
            // Replaces the byte at the position, inserts before it, removes it, or cuts the text
            // off there. The cut may be at 0 and leave nothing.
            switch (random() % 4) {
                case 0:
                    text[at] = byte;
                    break;
                case 1:
                    text.insert(text.begin() + at, byte);
                    break;
                case 2:
                    text.erase(at, 1);
                    break;
                case 3:
                    text.resize(at);
                    break;
            }
        }
        expect_sound_reading(text);
        // A failed check in the helper does not end this loop. Stopping here leaves one failing
        // document in the log instead of possibly thousands.
        if (testing::Test::HasFailure()) return;
    }
}

TEST(JsonReader, SurvivesLargeAndDeepOddities) {
    // No outcome is fixed for these, only that it is sound. The numbers strain the handling of
    // digits: 300000 sevens exceed the range of a double, while 1 with 100000 zeros and e-100000
    // is just 1. The 64 arrays around a 1 use all 65 levels and then meet 1000 surplus brackets.
    // The 200000 backslashes pair up to the end of the text without a closing quote.
    const std::string inputs[] = {
        std::string(300000, '7'),
        "0." + std::string(300000, '1'),
        "1" + std::string(100000, '0') + "e-100000",
        nested("[", 64, "1", "]") + std::string(1000, ']'),
        nested("[", 60, std::string(100000, ','), ""),
        "\"" + std::string(200000, '\\'),
        "[" + std::string(200000, '"'),
        nested("{\"\":", 64, "0", "}"),
    };
    for (const std::string& text : inputs) expect_sound_reading(text);
}

}  // namespace
}  // namespace trevn::manager
