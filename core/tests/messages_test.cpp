/*
 * Checks the messages of trevn::i18n from template to wire text and back. A message is either a
 * literal text or a code with arguments that are messages themselves. The tests fill templates
 * with substitute, render messages as English, compare encode_message byte for byte, and run
 * decode_message on good, damaged and very deep input. Encoding and decoding are then joined in a
 * round trip, which holds for texts without the marker bytes, since the encoder drops those.
 */
#include "core/formats/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trevn::i18n::coded_message;
using trevn::i18n::coded_with_texts;
using trevn::i18n::literal_message;
using trevn::i18n::Message;

// Runs each template through both forms of substitute, one taking strings and one taking views,
// which must agree.
TEST(Messages, Substitute) {
    struct Case {
        std::string templ;
        std::vector<std::string> args;
        std::string expected;
    };
    // Templates are read from left to right in one pass. In "{{{0}" the first two braces become
    // one literal brace and the rest is the placeholder {0}, giving "{x". A placeholder is one
    // digit between braces, so {9} is the highest, and {10} stays as it is even with eleven
    // arguments. Whatever is not a valid placeholder is copied unchanged.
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
        // The views point into c.args, which outlives them.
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
    // An empty code marks a literal, whose arguments are then ignored. A code without a known text
    // is rendered as the code followed by each argument after a space, so an empty last argument
    // leaves a trailing space: "x safe mode ". Arguments are rendered first and then filled in,
    // and braces inside them are not treated as placeholders.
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

// Fixes the encoded form. A coded message is the byte 0x02, the code, then 0x1F before each
// argument, and 0x03 at the end; a literal is written as its bare text. Nested messages repeat the
// whole frame in the argument's place.
TEST(Messages, EncodeIsByteExact) {
    struct Case {
        const char* name;
        Message message;
        std::string expected;
    };
    const Message in_code = coded_with_texts("crash_in_code", {"alpha"});
    // The string literals are split after some escapes because a C++ \x escape takes in all hex
    // digits that follow: in "\x02crash" the 'c' would become part of the number. Before letters
    // such as the 's' of safe_mode no split is needed. Texts with a NUL pass their length, here 5,
    // since otherwise they would end at the NUL.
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

// A coded message nested `depth` levels deep: each level's one argument is the next level.
Message nested(int depth) {
    Message message = literal_message("core");
    // Builds from the inside out, so level1 ends up outermost: nested(2) is level1 holding level2
    // holding "core".
    for (int level = depth; level > 0; --level) {
        message = coded_message("level" + std::to_string(level), {std::move(message)});
    }
    return message;
}

TEST(Messages, Decode) {
    using trevn::i18n::decode_message;
    const Message in_code = coded_with_texts("crash_in_code", {"alpha"});
    struct Case {
        const char* name;
        std::string text;
        Message expected;
    };
    // Damaged text still decodes to something: a missing END closes the message at the end of the
    // text, and bytes after the first complete message are dropped. START opens a coded message
    // only as the first byte of a message; later in a literal it is ordinary text, while a
    // separator or END stops the literal.
    const Case cases[] = {
        {"code without arguments", "\x02safe_mode\x03", coded_message("safe_mode")},
        {"literal argument",
         "\x02requires_missing\x1F"
         "trevn-game\x03",
         coded_with_texts("requires_missing", {"trevn-game"})},
        {"coded argument",
         "\x02"
         "crash_also\x1F\x02"
         "crash_in_code\x1F"
         "alpha\x03\x1F"
         "beta, gamma\x03",
         coded_message("crash_also", {in_code, literal_message("beta, gamma")})},
        {"plain text", "safe mode", literal_message("safe mode")},
        {"empty", "", literal_message("")},
        {"empty literal argument", "\x02hash\x1F\x03",
         coded_message("hash", {literal_message("")})},
        {"no END",
         "\x02hash\x1F"
         "ab",
         coded_with_texts("hash", {"ab"})},
        {"no END after the code", "\x02safe_mode", coded_message("safe_mode")},
        {"only START", "\x02", coded_message("")},
        {"bytes after the first message are ignored",
         "\x02safe_mode\x03"
         "tail\x02x\x03",
         coded_message("safe_mode")},
        {"a literal ends at a marker",
         "ab\x1F"
         "cd",
         literal_message("ab")},
        {"a literal keeps a START inside it", "a\x02z", literal_message("a\x02z")},
        {"a marker first is an empty literal", "\x03x", literal_message("")},
        {"NUL and UTF-8 kept", std::string("\x02p\x1Fx\0y\xC3\xA9\x03", 9),
         coded_message("p", {literal_message(std::string("x\0y\xC3\xA9", 5))})},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_message(c.text), c.expected) << c.name;
}

TEST(Messages, DecodeReadsWhatEncodeWrote) {
    using trevn::i18n::decode_message;
    using trevn::i18n::encode_message;
    const Message in_code = coded_with_texts("crash_in_code", {"alpha"});
    // None of the texts contains a marker byte; such a byte would be lost in encoding and the
    // comparison would fail. The last message nests exactly as deep as the cap allows.
    const Message messages[] = {
        coded_message("safe_mode"),
        in_code,
        coded_message("crash_also", {in_code, literal_message("beta, gamma")}),
        coded_with_texts("zz", {"1", "", "3"}),
        coded_message("a", {coded_message("b", {coded_message("c")}), literal_message("d")}),
        literal_message("plain"),
        nested(trevn::i18n::kMaxMessageDepth),
    };
    for (const Message& message : messages) {
        EXPECT_EQ(decode_message(encode_message(message)), message) << encode_message(message);
    }
}

TEST(Messages, DecodeStopsNestingAtTheCap) {
    using trevn::i18n::decode_message;
    using trevn::i18n::encode_message;
    // One level past the cap: that level and everything inside it is one literal.
    const Message decoded =
        decode_message(encode_message(nested(trevn::i18n::kMaxMessageDepth + 1)));
    // Walks down the single arguments to the first level past the cap. ASSERT keeps the walk from
    // indexing an empty vector.
    const Message* at = &decoded;
    for (int level = 1; level <= trevn::i18n::kMaxMessageDepth; ++level) {
        ASSERT_EQ(at->code, "level" + std::to_string(level));
        ASSERT_EQ(at->args.size(), 1u);
        at = &at->args[0];
    }
    // The markers of level 33 are dropped, so its code and its argument run together into one
    // text. The 33 is written out, so this line has to change with kMaxMessageDepth.
    EXPECT_EQ(*at, literal_message("level33core"));

    // A corrupt string of a million STARTs, then arguments after the deep part still count.
    std::string deep = "\x02top\x1F";
    // Opens a million levels, far past the cap, each as the one argument of the level above.
    for (int level = 0; level < 1000000; ++level)
        deep +=
            "\x02"
            "a\x1F";
    // The million ENDs close those levels and leave "top" open, so the separator starts its second
    // argument, and the last END closes it.
    deep += "x" + std::string(1000000, '\x03') + "\x1F" + "next\x03";
    const Message top = decode_message(deep);
    EXPECT_EQ(top.code, "top");
    // Two arguments show that the decoder keeps count of the opened levels beyond the cap. If it
    // stopped counting there, an inner END would close "top" too early and "next" would be lost.
    ASSERT_EQ(top.args.size(), 2u);
    EXPECT_EQ(top.args[1], literal_message("next"));
    // Separators or a missing END anywhere: still bounded.
    for (const std::string& text : {std::string(200000, '\x02'), std::string(200000, '\x1F'),
                                    std::string("\x02\x1F", 2) + std::string(300000, '\x02')}) {
        (void)decode_message(text);
    }
}

// A message is empty only with neither code nor text. A single space counts as text, and a code is
// enough without arguments.
TEST(Messages, Empty) {
    EXPECT_TRUE(Message{}.empty());
    EXPECT_TRUE(literal_message("").empty());
    EXPECT_FALSE(literal_message(" ").empty());
    EXPECT_FALSE(coded_message("safe_mode").empty());
}

}  // namespace
