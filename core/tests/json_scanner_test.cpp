/*
 * Checks a small JSON reader at two levels: JsonScanner, which reads one string or skips one value
 * from its current position, and parse_enabled_mods_json, which pulls the enabled_mods list out of
 * a whole document. Each test walks a table of texts with the expected result. On success the
 * scanner tests also compare pos, since the next read starts there. The parser tests compare
 * either the list or the exact error text, so rewording a message breaks them.
 */
#include "core/plan/json_scanner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using trevn::JsonScanner;
using trevn::parse_enabled_mods_json;

// Gives levels opening brackets, the number 1 and as many closing ones: nested_arrays(2) is
// "[[1]]". The text is 2 * levels + 1 characters long. levels must not be negative, as the cast
// would turn it into a huge size.
std::string nested_arrays(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') + "1" +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonScanner, ReadsStringsWithEscapes) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
        std::size_t pos_after;  // checked only on success
    };
    // pos counts source characters, not decoded bytes, and includes leading blanks: two blanks and
    // the five characters of "abc" with its quotes give 7. The two escapes of a surrogate pair
    // take 12 characters plus 2 quotes, so 14, yet decode to four UTF-8 bytes.
    const Case cases[] = {
        {"  \"abc\" rest", "abc", 7},
        {R"("a\"b\\c\/d")", "a\"b\\c/d", 12},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t", 12},
        {R"("\u0041\u00e9\u20AC")", "A\xC3\xA9\xE2\x82\xAC", 20},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80", 14},
        {"\"\xC3\xA9\"", "\xC3\xA9", 4},         // bytes above 0x7F are copied as they are
        {R"("\uD83D")", std::nullopt, 0},        // a high half alone
        {R"("\uD83Dx")", std::nullopt, 0},       // a high half not followed by an escape
        {R"("\uD83D\u0041")", std::nullopt, 0},  // a high half followed by no low half
        {R"("\uDE00")", std::nullopt, 0},        // a low half alone
        {R"("\u12G4")", std::nullopt, 0},
        {R"("\u12")", std::nullopt, 0},
        {R"("\x")", std::nullopt, 0},
        {"\"a\nb\"", std::nullopt, 0},
        {"\"abc", std::nullopt, 0},
        {"\"abc\\", std::nullopt, 0},
        {"abc", std::nullopt, 0},
        {"", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        JsonScanner scan{c.text};
        const std::optional<std::string> got = scan.read_string();
        EXPECT_EQ(got, c.expected) << c.text;
        // A wrong result is already reported above, and pos has no expected value after a failed
        // read.
        if (c.expected && got) {
            EXPECT_EQ(scan.pos, c.pos_after) << c.text;
        }
    }
}

TEST(JsonScanner, SkipsValues) {
    struct Case {
        std::string text;
        bool ok;
        std::size_t pos_after;  // checked only on success
    };
    // skip_value stops right behind the value, so the comma or bracket after it stays unread. 64
    // nested arrays come to 64 + 1 + 64 = 129 characters.
    const Case cases[] = {
        {"123,", true, 3},       {" true]", true, 5},
        {"nonsense}", true, 8},  // literals are not checked, only delimited
        {"\"s\" ", true, 3},     {"{}", true, 2},
        {"[ ]", true, 3},        {R"({"a": [1, {"b": null}], "c": "d"} x)", true, 33},
        {"[1,]", false, 0},      {"[1 2]", false, 0},
        {"{\"a\" 1}", false, 0}, {"{1: 2}", false, 0},
        {"[1", false, 0},        {"", false, 0},
        {",", false, 0},         {nested_arrays(64), true, 129},  // the outermost level is depth 0
    };
    for (const Case& c : cases) {
        JsonScanner scan{c.text};
        EXPECT_EQ(scan.skip_value(0), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(scan.pos, c.pos_after) << c.text;
        }
    }
    // With the outermost array at depth 0, the 65th opens at depth 64, which is refused. The "[1]"
    // below meets the same limit at once because the caller passes 64 as its depth.
    const std::string too_deep = nested_arrays(65);
    JsonScanner deep{too_deep};
    EXPECT_FALSE(deep.skip_value(0));
    JsonScanner given_depth{"[1]"};
    EXPECT_FALSE(given_depth.skip_value(64));
}

TEST(EnabledModsJson, ReadsTheList) {
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // A missing enabled_mods gives an empty list, not a failure, and of two such keys the later
    // list replaces the earlier one. The object itself does not use up a nesting level: a value of
    // 64 nested arrays still passes.
    const Case cases[] = {
        {R"({"enabled_mods": ["mod/a.mod", "mod/ugc_1.mod"]})", {"mod/a.mod", "mod/ugc_1.mod"}},
        {"\xEF\xBB\xBF {\"enabled_mods\":[\"x\"]}\r\n", {"x"}},
        {R"({"enabled_mods": []})", {}},
        {"{}", {}},
        {" { } ", {}},
        {R"({"disabled_dlcs": ["a", {"b": [1, 2.5e3, true, null]}], "enabled_mods": ["m"]})",
         {"m"}},
        {R"({"enabled_mods": ["a"], "enabled_mods": ["b", "c"]})", {"b", "c"}},
        {R"({"other": 1})", {}},
        {R"({"enabled_mods": ["\u00e9\uD83D\uDE00"]})", {"\xC3\xA9\xF0\x9F\x98\x80"}},
        {"{\"x\": " + nested_arrays(64) + ", \"enabled_mods\": [\"m\"]}", {"m"}},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto got = parse_enabled_mods_json(c.text, error);
        // ASSERT leaves the test here, because the next line dereferences got.
        ASSERT_TRUE(got.has_value()) << c.text << ": " << error;
        EXPECT_EQ(*got, c.expected) << c.text;
    }
}

TEST(EnabledModsJson, NamesWhatIsWrong) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The message depends on where reading stops. A bad opening, key or colon gives "not a JSON
    // object"; inside the list, a non-string element and a missing comma or bracket have messages
    // of their own; a bad skipped value or anything wrong after a value gives "not valid JSON".
    const Case cases[] = {
        {"", "not a JSON object"},
        {R"(["mod/a.mod"])", "not a JSON object"},
        {R"({enabled_mods: []})", "not a JSON object"},
        {R"({"enabled_mods" []})", "not a JSON object"},
        {R"({"\uD83D": 1})", "not a JSON object"},
        {R"({"enabled_mods": "mod/a.mod"})", "enabled_mods is not an array"},
        {R"({"enabled_mods": ["a",]})", "enabled_mods holds something other than strings"},
        {R"({"enabled_mods": ["a", 1]})", "enabled_mods holds something other than strings"},
        {R"({"enabled_mods": ["\uD83D"]})", "enabled_mods holds something other than strings"},
        {R"({"enabled_mods": ["a" "b"]})", "enabled_mods is not an array of strings"},
        {R"({"enabled_mods": ["a")", "enabled_mods is not an array of strings"},
        {R"({"enabled_mods": []} x)", "not valid JSON"},
        {R"({"enabled_mods": []}})", "not valid JSON"},
        {R"({"enabled_mods": [] "x": 1})", "not valid JSON"},
        {R"({"enabled_mods": [])", "not valid JSON"},
        {R"({"x": [1,]})", "not valid JSON"},
        {R"({"x": })", "not valid JSON"},
        {"{\"x\": " + nested_arrays(65) + "}", "not valid JSON"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a message left by the previous case cannot satisfy this
        // one.
        std::string error;
        const auto got = parse_enabled_mods_json(c.text, error);
        EXPECT_FALSE(got.has_value()) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
