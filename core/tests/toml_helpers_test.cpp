#include "core/formats/toml_helpers.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "core/formats/files.h"
#include "core/tests/temp_folder.h"

namespace {

// A reader's own failure record, as each reader declares it.
struct Fail {
    std::string message;
    // Zero means that no line is known yet. with_line fills in a zero and keeps any other number.
    std::uint32_t line = 0;
};

struct Outcome {
    std::string error;
    std::uint32_t line = 0;
};

// A small reader in the shape the core's readers have: a top-level `name` string and a
// `[plugin]` table with `id` (non-empty string) and `tags` (an array of strings, each failing
// on its own line).
Outcome read_sample(std::string_view text) {
    try {
        // A syntax error ends the read here, before any key is looked at, so it takes precedence
        // over complaints about keys and values.
        const toml::table document = toml::parse(text);
        for (const trevn::TableKey& key : trevn::table_keys(document)) {
            trevn::with_line<Fail>(key.line, [&] {
                if (key.name == "name") {
                    trevn::require_string<Fail>(*key.value, key.name, false);
                } else if (key.name == "plugin") {
                    const auto* plugin = key.value->as_table();
                    if (plugin == nullptr) throw Fail{"plugin must be a table"};
                    for (const trevn::TableKey& inner : trevn::table_keys(*plugin)) {
                        trevn::with_line<Fail>(inner.line, [&] {
                            if (inner.name == "id") {
                                trevn::require_string<Fail>(*inner.value, inner.name, false);
                            } else if (inner.name == "tags") {
                                const auto* tags = inner.value->as_array();
                                if (tags == nullptr) throw Fail{"tags must be an array"};
                                for (const toml::node& tag : *tags) {
                                    if (!tag.is_string()) {
                                        throw Fail{"each tag must be a string",
                                                   tag.source().begin.line};
                                    }
                                }
                            } else {
                                throw Fail{"unknown key '" + inner.name + "'"};
                            }
                        });
                    }
                } else {
                    throw Fail{"unknown key '" + key.name + "'"};
                }
            });
        }
        return {};
    } catch (const Fail& fail) {
        return {fail.message, fail.line};
    } catch (const toml::parse_error& error) {
        return {std::string(error.description()), error.source().begin.line};
    }
}

TEST(TomlReaderFailures, ReportTheMostPreciseLine) {
    struct Case {
        const char* text;
        std::string error;
        std::uint32_t line;
    };
    const Case cases[] = {
        {"name = \"x\"\n[plugin]\nid = \"p\"\ntags = [\"a\"]\n", "", 0},
        // The value's key line, filled in by the function reading that key.
        {"\n\nname = 5\n", "name must be a string", 3},
        {"name = \"\"\n", "name must not be empty", 1},
        // The inner key's line wins over the line of the table around it.
        {"[plugin]\n\n\nid = \"\"\n", "id must not be empty", 4},
        {"[plugin]\nid = true\n", "id must be a string", 2},
        // A node's own line wins over its key's line.
        {"[plugin]\ntags = [\n  \"a\",\n  7,\n]\n", "each tag must be a string", 4},
        {"[plugin]\nother = 1\n", "unknown key 'other'", 2},
        {"plugin = 3\n", "plugin must be a table", 1},
        // Keys are read in file order, so the first problem in the file is the one reported
        // (byte order would report "a" first).
        {"b = 1\na = 2\n", "unknown key 'b'", 1},
    };
    for (const Case& c : cases) {
        const Outcome outcome = read_sample(c.text);
        EXPECT_EQ(outcome.error, c.error) << c.text;
        EXPECT_EQ(outcome.line, c.line) << c.text;
    }
}

TEST(TomlReaderFailures, SyntaxErrorGivesParserLine) {
    const Outcome outcome = read_sample("name = \"x\"\n\nid = = 3\n");
    // The message only has to be present, as its wording belongs to toml++. The line is exact: the
    // blank line is 2, so the faulty one is 3.
    EXPECT_FALSE(outcome.error.empty());
    EXPECT_EQ(outcome.line, 3u);
}

TEST(WithLine, PassesResultAndKeepsKnownLine) {
    EXPECT_EQ(trevn::with_line<Fail>(3, [] { return std::string("value"); }), "value");
    try {
        // The return type is spelled out because a lambda that only throws would be deduced as
        // void; int makes this a call that normally yields a value.
        trevn::with_line<Fail>(3, []() -> int { throw Fail{"inner", 9}; });
        ADD_FAILURE() << "no Fail";
    } catch (const Fail& fail) {
        EXPECT_EQ(fail.line, 9u);
        EXPECT_EQ(fail.message, "inner");
    }
}

// Another reader's failure passes through untouched.
TEST(WithLine, LeavesOtherFailureTypesAlone) {
    // It has the same members as Fail, so the type alone sets it apart. Its line is 0, which
    // with_line would replace by 3 in a Fail.
    struct OtherFail {
        std::string message;
        std::uint32_t line = 0;
    };
    try {
        trevn::with_line<Fail>(3, [] { throw OtherFail{"other", 0}; });
        ADD_FAILURE() << "no OtherFail";
    } catch (const OtherFail& fail) {
        EXPECT_EQ(fail.line, 0u);
    }
}

TEST(RequireString, AcceptsStringsOnly) {
    struct Case {
        const char* value;  // TOML text of the value of key k
        bool allow_empty;
        // An optional is needed because empty text is a valid result: "" is accepted when
        // allow_empty is true and is an error when it is false.
        std::optional<std::string> text;  // none: fails with `error`
        std::string error;
    };
    const Case cases[] = {
        {"\"plain\"", false, "plain", ""},
        {"'literal \\n'", false, "literal \\n", ""},
        {"\"\\u00E9\"", false, "\xC3\xA9", ""},
        {"\"\"", true, "", ""},
        {"\"\"", false, std::nullopt, "k must not be empty"},
        {"5", false, std::nullopt, "k must be a string"},
        {"5", true, std::nullopt, "k must be a string"},
        {"1.5", false, std::nullopt, "k must be a string"},
        {"true", false, std::nullopt, "k must be a string"},
        {"[\"a\"]", false, std::nullopt, "k must be a string"},
        {"{ a = \"b\" }", false, std::nullopt, "k must be a string"},
        {"2024-01-02", false, std::nullopt, "k must be a string"},
    };
    for (const Case& c : cases) {
        const toml::table document = toml::parse(std::string("k = ") + c.value);
        const toml::node& node = *document.get("k");
        try {
            const std::string text = trevn::require_string<Fail>(node, "k", c.allow_empty);
            ASSERT_TRUE(c.text.has_value()) << c.value << " gave " << text;
            EXPECT_EQ(text, *c.text);
        } catch (const Fail& fail) {
            ASSERT_FALSE(c.text.has_value()) << c.value << " failed: " << fail.message;
            EXPECT_EQ(fail.message, c.error);
            EXPECT_EQ(fail.line, 0u) << "the enclosing reader fills in the line";
        }
    }
}

TEST(TableKeys, ListsKeysInFileOrderWithLines) {
    // A toml::table iterates in key order, which would put alpha first, so file order has to come
    // from the keys' source positions. The second key holds the TOML escape \t, which the parser
    // turns into a real tab, as in the expected name below.
    const toml::table document = toml::parse(
        "zeta = 1\n"
        "\"quoted\\tkey\" = 2\n"
        "alpha = 3\n"
        "inline = { c = 1, b = 2, a = 3 }\n"
        "dotted.y = 1\n"
        "dotted.x = 2\n"
        "[table]\n"
        "second = 1\n"
        "first = 2\n");
    struct Expected {
        std::string name;
        std::uint32_t line;
    };
    const auto check = [](const toml::table& table, const std::vector<Expected>& expected) {
        const auto keys = trevn::table_keys(table);
        ASSERT_EQ(keys.size(), expected.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].name, expected[i].name) << i;
            EXPECT_EQ(keys[i].line, expected[i].line) << keys[i].name;
            // Pointers are compared: an entry refers to the node inside the table, not to a copy,
            // so it is valid only while the table lives.
            EXPECT_EQ(keys[i].value, table.get(keys[i].name)) << keys[i].name;
        }
    };
    check(document, {{"zeta", 1},
                     {"quoted\tkey", 2},
                     {"alpha", 3},
                     {"inline", 4},
                     {"dotted", 5},
                     {"table", 7}});
    // Keys on one line come in column order.
    check(*document["inline"].as_table(), {{"c", 4}, {"b", 4}, {"a", 4}});
    check(*document["dotted"].as_table(), {{"y", 5}, {"x", 6}});
    check(*document["table"].as_table(), {{"second", 8}, {"first", 9}});
    check(toml::table{}, {});
}

TEST(TomlQuote, EscapesWhatTomlNeeds) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain text", "\"plain text\""},
        {"tab\there\x01", "\"tab\\there\\u0001\""},
        {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
        {"say \"hi\" C:\\dir", "\"say \\\"hi\\\" C:\\\\dir\""},
        {std::string("nul\0end", 7), "\"nul\\u0000end\""},
        {"\x1F\x7F", "\"\\u001F\\u007F\""},
        {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
        {"\xFF", "\"\xFF\""},  // bytes from 0x80 up are copied, even when not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(trevn::toml_quote(c.text), c.quoted);
}

TEST(TomlQuote, ReadsBackAsTheSameText) {
    std::string every_ascii_byte;
    for (int byte = 0; byte < 0x80; ++byte) every_ascii_byte += static_cast<char>(byte);
    for (const std::string& text :
         {every_ascii_byte, std::string("\xC3\xA9\xF0\x9F\x98\x80 mixed \"\\ \n")}) {
        const toml::table document = toml::parse("k = " + trevn::toml_quote(text));
        EXPECT_EQ(document["k"].value<std::string>(), text);
    }
}

TEST(TomlFloatText, ShortestRoundTripWithPoint) {
    struct Case {
        double value;
        const char* text;
    };
    // TOML reads 1 as an integer, so whole numbers get .0, but an exponent already marks a float
    // and 1e+20 needs no point.
    const Case cases[] = {
        {1.0, "1.0"},
        {3.0, "3.0"},
        {0.25, "0.25"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {1e20, "1e+20"},
        {2.5e-7, "2.5e-07"},
        {-1.5, "-1.5"},
        {123456789.0, "123456789.0"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const Case& c : cases) {
        const std::string text = trevn::toml_float_text(c.value);
        EXPECT_EQ(text, c.text);
        // TOML reads it back as a float with the same bits.
        const toml::table document = toml::parse("k = " + text);
        // This is null for an integer node, so a text that lost its point stops at the ASSERT
        // below.
        const auto* read = document["k"].as_floating_point();
        ASSERT_NE(read, nullptr) << text;
        // NaN needs its own branch: it equals nothing, and its bit pattern need not survive the
        // text nan.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(read->get())) << text;
        } else {
            // Comparing bytes tells -0.0 from 0.0, which == treats as equal.
            EXPECT_EQ(std::memcmp(&read->get(), &c.value, sizeof(double)), 0) << text;
        }
    }
}

// What the core relies on in toml++ as built here.

TEST(TomlLibrary, KeySourceHasLinesAndColumns) {
    const toml::table document = toml::parse("a = 1\n\n   b = { c = 2 }\n");
    for (const auto& [key, value] : document) {
        if (key.str() == "a") {
            EXPECT_EQ(key.source().begin.line, 1u);
            EXPECT_EQ(key.source().begin.column, 1u);
        } else {
            EXPECT_EQ(key.source().begin.line, 3u);
            // Columns count from 1, so three spaces put b at 4; the brace is then at 8 and c at
            // 10.
            EXPECT_EQ(key.source().begin.column, 4u);
            for (const auto& [inner, ignored] : *value.as_table()) {
                EXPECT_EQ(inner.source().begin.line, 3u);
                EXPECT_EQ(inner.source().begin.column, 10u);
            }
        }
    }
}

TEST(TomlLibrary, ParsesTextOfNonAsciiPathWithPathAsSource) {
    trevn::test::TempFolder temp;
    const auto good = temp.write(L"pl\u00FCgin \u65E5\u672C/settings.toml", "k = \"v\"\n");
    const auto bad = temp.write(L"pl\u00FCgin \u65E5\u672C/broken.toml", "k = \"v\"\nk = 2\n");

    std::string text;
    ASSERT_TRUE(trevn::read_text_file(good, text));
    // The parser gets text that is already in memory and takes the path as a label for its
    // positions; it opens no file here.
    const std::string source = trevn::generic_path_text(good);
    const toml::table document = toml::parse(text, source);
    EXPECT_EQ(document["k"].value<std::string>(), "v");
    ASSERT_TRUE(document.source().path);
    EXPECT_EQ(*document.source().path, source);

    ASSERT_TRUE(trevn::read_text_file(bad, text));
    try {
        (void)toml::parse(text, trevn::generic_path_text(bad));
        ADD_FAILURE() << "a redefined key parsed";
    } catch (const toml::parse_error& error) {
        EXPECT_EQ(error.source().begin.line, 2u);
        ASSERT_TRUE(error.source().path);
        EXPECT_EQ(*error.source().path, trevn::generic_path_text(bad));
    }
}

TEST(TomlLibrary, ReadsOffsetDateTimes) {
    struct Case {
        const char* text;
        // Signed minutes from UTC: +05:30 is 5 * 60 + 30 = 330 and -01:00 is -60.
        int offset_minutes;
    };
    const Case cases[] = {
        {"2024-05-06T07:08:09Z", 0},        {"2024-05-06T07:08:09+00:00", 0},
        {"2024-05-06T07:08:09.5z", 0},      {"2024-05-06 07:08:09+05:30", 330},
        {"2024-05-06T07:08:09-01:00", -60},
    };
    for (const Case& c : cases) {
        const toml::table document = toml::parse(std::string("t = ") + c.text);
        const auto* value = document["t"].as_date_time();
        ASSERT_NE(value, nullptr) << c.text;
        const toml::date_time& when = value->get();
        ASSERT_TRUE(when.offset.has_value()) << c.text;
        EXPECT_EQ(when.offset->minutes, c.offset_minutes) << c.text;
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(when.date, (toml::date{2024, 5, 6})) << c.text;
        // The hour stays 7 whatever the offset: the time is kept as written, not moved to UTC.
        EXPECT_EQ(when.time.hour, 7) << c.text;
        EXPECT_EQ(when.time.second, 9) << c.text;
    }
}

}  // namespace
