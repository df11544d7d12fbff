#include "core/formats/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trevn::i18n::coded_message;
using trevn::i18n::coded_with_texts;
using trevn::i18n::literal_message;
using trevn::i18n::Message;

TEST(Messages, Substitute) {
    struct Case {
        std::string templ;
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"no placeholders", {"a"}, "no placeholders"},
        {"{0} and {1}", {"a", "b"}, "a and b"},
        {"{1}{0}{1}", {"a", "b"}, "bab"},
        {"{0}", {""}, ""},
        {"{{0}", {"x"}, "{0}"},  // the doubled brace is consumed first
        {"{0}}", {"x"}, "x}"},   // no rule for a doubled closing brace
        {"{{{0}", {"x"}, "{x"},
        {"{{", {}, "{"},
        {"{{{{", {}, "{{"},
        {"}}", {}, "}}"},
        {"{1}", {"x"}, "{1}"},  // no such argument
        {"{0}", {}, "{0}"},
        {"{10}", std::vector<std::string>(11, "x"), "{10}"},  // single digits only
        {"{a}", {"x"}, "{a}"},
        {"{ 0}", {"x"}, "{ 0}"},
        {"{0", {"x"}, "{0"},
        {"{", {"x"}, "{"},
        {"end {", {"x"}, "end {"},
        {"{9}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "nine"}, "nine"},
        {"{0}", {"{1}"}, "{1}"},  // arguments are not scanned again
        {"{0}", {"caf\xC3\xA9"}, "caf\xC3\xA9"},
        {"{0}:{0}", {"x"}, "x:x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::i18n::substitute(c.templ, c.args), c.expected) << c.templ;
        std::vector<std::string_view> views(c.args.begin(), c.args.end());
        EXPECT_EQ(trevn::i18n::substitute(c.templ, std::span<const std::string_view>(views)),
                  c.expected)
            << c.templ;
    }
}

TEST(Messages, RenderEnglish) {
    struct Case {
        const char* name;
        Message message;
        std::string expected;
    };
    const Message in_code = coded_with_texts("crash_in_code", {"alpha"});
    const Case cases[] = {
        {"literal", literal_message("plain text"), "plain text"},
        {"literal ignores arguments", Message{"", "text", {literal_message("arg")}}, "text"},
        {"empty", Message{}, ""},
        {"no arguments", coded_message("safe_mode"), "safe mode"},
        {"three arguments", coded_with_texts("requires_version", {"trevn-game", "^1.2", "1.1.0"}),
         "requires 'trevn-game' ^1.2, found 1.1.0"},
        {"missing argument stays", coded_with_texts("symbol_mismatch_more", {"sym"}),
         "sym (EU4 updated or eu4.exe modified?) and {1} more"},
        {"extra arguments ignored", coded_with_texts("hash", {"abc", "def"}), "hash abc"},
        {"nested", coded_message("crash_also", {in_code, literal_message("beta, gamma")}),
         "in plugin alpha's code (also beta, gamma)"},
        {"deeply nested",
         coded_message("from_mod", {literal_message("Mod"), coded_message("local_mod"),
                                    coded_with_texts("waiting_approval", {"0123abcd"})}),
         "from mod 'Mod' (local mod): waiting for approval (hash 0123abcd)"},
        {"unknown code with arguments", coded_with_texts("no_such_reason", {"a", "b"}),
         "no_such_reason a b"},
        {"unknown code alone", coded_message("no_such_reason"), "no_such_reason"},
        {"unknown code renders nested arguments",
         coded_message("x", {coded_message("safe_mode"), literal_message("")}), "x safe mode "},
        {"argument with braces is not filled again", coded_with_texts("cannot_read", {"{0}"}),
         "cannot read {0}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::i18n::render_english(c.message), c.expected) << c.name;
    }
}

TEST(Messages, EncodeIsByteExact) {
    struct Case {
        const char* name;
        Message message;
        std::string expected;
    };
    const Message in_code = coded_with_texts("crash_in_code", {"alpha"});
    const Case cases[] = {
        {"literal", literal_message("plain text"), "plain text"},
        {"empty literal", Message{}, ""},
        {"literal ignores arguments", Message{"", "t", {literal_message("a")}}, "t"},
        {"literal drops only the marker bytes",
         literal_message(std::string("a\x02"
                                     "b\x1F"
                                     "c\x03"
                                     "d\x01\x04\x1E\x7F\n\t")),
         std::string("abcd\x01\x04\x1E\x7F\n\t")},
        {"literal keeps NUL and UTF-8", literal_message(std::string("x\0y\xC3\xA9", 5)),
         std::string("x\0y\xC3\xA9", 5)},
        {"coded without arguments", coded_message("safe_mode"), "\x02safe_mode\x03"},
        {"coded with a literal", in_code,
         "\x02"
         "crash_in_code\x1F"
         "alpha\x03"},
        {"nested", coded_message("crash_also", {in_code, literal_message("beta, gamma")}),
         "\x02"
         "crash_also\x1F\x02"
         "crash_in_code\x1F"
         "alpha\x03\x1F"
         "beta, gamma\x03"},
        {"empty literal argument", coded_message("hash", {literal_message("")}),
         "\x02hash\x1F\x03"},
        {"marker bytes dropped from an argument",
         coded_with_texts("cannot_read", {"a\x03\x02\x1F"
                                          "b"}),
         "\x02"
         "cannot_read\x1F"
         "ab\x03"},
        {"unknown code is written unchanged", coded_with_texts("zz", {"1", "2"}),
         "\x02zz\x1F"
         "1\x1F"
         "2\x03"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::i18n::encode_message(c.message), c.expected) << c.name;
    }
}

TEST(Messages, Empty) {
    EXPECT_TRUE(Message{}.empty());
    EXPECT_TRUE(literal_message("").empty());
    EXPECT_FALSE(literal_message(" ").empty());
    EXPECT_FALSE(coded_message("safe_mode").empty());
}

}  // namespace
