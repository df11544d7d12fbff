// The rule files' reader: what a good file gives, the message and line of every kind of fault,
// recovery at the next mode, the cap of 20 messages, decoding, and mutated bytes that must
// never crash or hang it.
#include "rule_language.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace trevn_map::files {
namespace {

struct Parsed {
    std::vector<Mode> modes;
    std::vector<std::string> messages;
};
// Reads the text under one fixed path, which the messages carry in front of the line number and
// each mode keeps in its file field.
Parsed parse(std::string_view text) {
    Parsed parsed;
    parse_mode_file(text, "M/trevn/map_modes/a.txt", parsed.modes, parsed.messages);
    return parsed;
}

// One mode around the rule body given, on line 1 onwards.
std::string with_rule(const std::string& body, const std::string& mode_keys = "") {
    return "m = {\nlabel = M " + mode_keys + "\nrule = { " + body + " }\n}\n";
}
// What a rule needs besides its test: put a test in front of this and the rule is complete.
const std::string kGood = "color = { 1 2 3 } label = L";

TEST(RuleLanguage, ReadsAGoodFile) {
    const Parsed p = parse(
        "# religions\n"
        "orthodox_world = {\n"
        "  label = \"Orthodox world\" tab = 2.000 legend = no sprite = GFX_mapmode_religion\n"
        "  rule = { religion = orthodox color = { 200 160 40 } label = Orthodox }\n"
        "  rule = { value = development scale = { 3 30 } color = { 40 40 40 }\n"
        "           high_color = { 255 255 255 } label = Development }\n"
        "  rule = { owner = yes value = treasury at_least = -.5 above = 12.25 color = { 0 0 0 }"
        " label = Rich }\n"
        "  rule = { core = eng color = { 1 1 1 } label = C }\n"
        "  rule = { core = no color = { 1 1 1 } label = C }\n"
        "}\n"
        "x = { label = X rule = { always = yes color = { 1 2 3 } label = \"A b\" } }");
    EXPECT_TRUE(p.messages.empty()) << p.messages.front();
    ASSERT_EQ(p.modes.size(), 2u);
    const Mode& m = p.modes[0];
    EXPECT_EQ(m.name, "orthodox_world");
    EXPECT_EQ(m.label, "Orthodox world");
    // Written as 2.000: the number is read in thousandths and then has to be whole, so zeros after
    // the point do no harm, while 2.5 is refused in the fault table below.
    EXPECT_EQ(m.tab, 2);
    EXPECT_FALSE(m.legend);
    EXPECT_EQ(m.sprite, "GFX_mapmode_religion");
    EXPECT_EQ(m.line, 2);
    EXPECT_EQ(m.file, "M/trevn/map_modes/a.txt");
    ASSERT_EQ(m.rules.size(), 5u);
    EXPECT_EQ(m.rules[0].kind, RuleKind::religion);
    EXPECT_EQ(m.rules[0].operand, "orthodox");
    // 200, 160 and 40 are 0xC8, 0xA0 and 0x28, with red in the highest byte.
    EXPECT_EQ(m.rules[0].color, 0xC8A028u);
    EXPECT_EQ(m.rules[0].line, 4);
    EXPECT_EQ(m.rules[1].kind, RuleKind::value);
    EXPECT_EQ(m.rules[1].value_kind, ValueKind::development);
    // The ends of a scale are kept in thousandths, like the comparisons, so 3 becomes 3000.
    EXPECT_EQ(m.rules[1].scale_low, 3000);
    EXPECT_EQ(m.rules[1].scale_high, 30000);
    EXPECT_EQ(m.rules[1].high_color, 0xFFFFFFu);
    EXPECT_EQ(m.rules[2].value_kind, ValueKind::treasury);
    EXPECT_TRUE(m.rules[2].owner);
    EXPECT_EQ(m.rules[2].at_least, -500);
    EXPECT_EQ(m.rules[2].above, 12250);
    // A comparison that was not written stays empty. It must not become 0, which would be a real
    // bound.
    EXPECT_FALSE(m.rules[2].below.has_value());
    // One key, core, gives two kinds: the operand decides. A tag such as eng gives core_tag and is
    // stored in capitals, while yes or no gives core_yes_no with the answer in expected.
    EXPECT_EQ(m.rules[3].kind, RuleKind::core_tag);
    EXPECT_EQ(m.rules[3].operand, "ENG");
    EXPECT_EQ(m.rules[4].kind, RuleKind::core_yes_no);
    EXPECT_FALSE(m.rules[4].expected);
    const Mode& x = p.modes[1];
    // 0 means that no tab was given. It cannot be written in a file, since tab = 0 is a fault.
    EXPECT_EQ(x.tab, 0);
    EXPECT_TRUE(x.legend);
    ASSERT_EQ(x.rules.size(), 1u);
    EXPECT_EQ(x.rules[0].kind, RuleKind::always);
    EXPECT_EQ(x.rules[0].label, "A b");
}

TEST(RuleLanguage, EmptyAndCommentOnlyFilesGiveNothing) {
    // The second text mixes both kinds of line end, and the third is a byte order mark with
    // nothing after it, which must not be taken for the name of a mode.
    for (const char* text : {"", "# only\n   # comments\r\n", "\xEF\xBB\xBF"}) {
        const Parsed p = parse(text);
        EXPECT_TRUE(p.modes.empty());
        EXPECT_TRUE(p.messages.empty());
    }
}

// A whole file with a single fault in it, and the one message it must give.
struct FaultCase {
    std::string text;
    std::string message;  // after "M/trevn/map_modes/a.txt:"
};

TEST(RuleLanguage, EveryFaultHasItsMessageAndLine) {
    // The part of the message that follows the key's name; the operand as written comes after it.
    const std::string sc =
        " needs a script key as the game's files write it (orthodox, russian, "
        "grain, scandinavia_region): ";
    const std::vector<FaultCase> cases = {
        {with_rule(kGood, "tab = 0"), "2: tab is 1, 2, 3 or 4"},
        {with_rule(kGood, "tab = 5"), "2: tab is 1, 2, 3 or 4"},
        {with_rule(kGood, "tab = 2.5"), "2: tab is 1, 2, 3 or 4"},
        {with_rule(kGood, "tab = two"), "2: tab needs a number with at most three decimals"},
        {with_rule(kGood, "tab = +2"), "2: tab needs a number with at most three decimals"},
        {with_rule(kGood, "tab = 1e3"), "2: tab needs a number with at most three decimals"},
        {with_rule(kGood, "tab = ."), "2: tab needs a number with at most three decimals"},
        {with_rule(kGood, "tab = -"), "2: tab needs a number with at most three decimals"},
        {with_rule(kGood, "tab = 2 tab = 2"), "2: tab is given twice"},
        {with_rule(kGood, "legend = \"yes\""), "2: legend is yes or no"},
        {with_rule(kGood, "sprite = GFX-x"),
         "2: a sprite is a name of [A-Za-z0-9_], such as GFX_mapmode_religion"},
        {with_rule(kGood, "colour = 1"), "2: a mode has no key colour"},
        {with_rule(kGood, "label = Y"), "2: label is given twice"},
        {with_rule("variable = v at_least = 1.2345 " + kGood),
         "3: at_least needs a number with at most three decimals"},
        {with_rule("variable = v at_least = 1234567890123 " + kGood),
         "3: at_least needs a number with at most three decimals"},
        {with_rule("variable = v at_most = 1 at_most = 2 " + kGood), "3: at_most is given twice"},
        {with_rule("always = yes color = { 256 0 0 } label = L"),
         "3: a colour is three whole numbers 0 to 255: color = { r g b }"},
        {with_rule("always = yes color = { 1 2 } label = L"),
         "3: a colour is three whole numbers 0 to 255: color = { r g b }"},
        {with_rule("always = yes color = { 1 \"2\" 3 } label = L"),
         "3: a colour is three whole numbers 0 to 255: color = { r g b }"},
        {with_rule("always = yes color = { 1 2 0003 } label = L"),
         "3: a colour is three whole numbers 0 to 255: color = { r g b }"},
        {with_rule("always = yes color = 1 label = L"), "3: expected { r g b } after color ="},
        {with_rule("always = yes color = { 1 2 3 4 } label = L"),
         "3: expected } after the three numbers of a colour"},
        {with_rule("always = no " + kGood), "3: always = no never passes: leave the rule out"},
        {with_rule("always = \"yes\" " + kGood), "3: always is yes or no"},
        {with_rule("core = english " + kGood),
         "3: core is yes, no or a country tag of three letters or digits: english"},
        {with_rule("owned_by = EN " + kGood),
         "3: owned_by needs a country tag of three letters or digits: EN"},
        {with_rule("religion = \"or thodox\" " + kGood), "3: religion" + sc + "or thodox"},
        {with_rule("flag = \"\" " + kGood), "3: flag needs a name of 1 to 128 bytes"},
        {with_rule("value = Development " + kGood),
         "3: value is one of development, base_tax, base_production, base_manpower, "
         "local_autonomy, devastation, trade_power, and with owner = yes treasury, stability, "
         "prestige, manpower, monthly_income, provinces: Development"},
        {with_rule("value = treasury " + kGood), "3: treasury is the owner's: write owner = yes"},
        {with_rule("owner = yes value = development " + kGood),
         "3: development is the province's: leave out owner = yes"},
        {with_rule("subject = yes " + kGood), "3: subject is the owner's: write owner = yes"},
        {with_rule("subject_of = SWE " + kGood), "3: subject_of is the owner's: write owner = yes"},
        {with_rule("owner = yes trade_goods = grain " + kGood),
         "3: trade_goods is the province's: leave out owner = yes"},
        {with_rule("owner = yes core = yes " + kGood),
         "3: core is the province's: leave out owner = yes"},
        {with_rule("owner = yes owner = no always = yes " + kGood), "3: owner is given twice"},
        {with_rule("flag = a flag = b " + kGood),
         "3: a rule needs one of always, flag, variable, modifier, value, owned_by, "
         "controlled_by, core, occupied, subject, subject_of, religion, religion_group, culture, "
         "culture_group, trade_goods, area, region, superregion, continent, trade_node, capital, "
         "hre, city, coastal or state"},
        {with_rule("flag = a religion = b " + kGood),
         "3: a rule needs one of always, flag, variable, modifier, value, owned_by, "
         "controlled_by, core, occupied, subject, subject_of, religion, religion_group, culture, "
         "culture_group, trade_goods, area, region, superregion, continent, trade_node, capital, "
         "hre, city, coastal or state"},
        {with_rule("always = yes label = L"), "3: a rule needs color = { r g b }"},
        {with_rule("always = yes color = { 1 2 3 }"), "3: a rule needs a label of 1 to 64 bytes"},
        {with_rule("always = yes color = { 1 2 3 } label = \"" + std::string(65, 'x') + "\""),
         "3: a rule needs a label of 1 to 64 bytes"},
        {with_rule("flag = f at_least = 3 " + kGood),
         "3: at_least, at_most, above and below go with a variable, a modifier or a value"},
        {with_rule("value = development scale = { 5 5 } high_color = { 1 1 1 } " + kGood),
         "3: scale = { low high } needs low below high"},
        {with_rule("value = development scale = { 1 5 } " + kGood),
         "3: scale = { low high } and high_color = { r g b } go together"},
        {with_rule("value = development high_color = { 1 1 1 } " + kGood),
         "3: scale = { low high } and high_color = { r g b } go together"},
        {with_rule("religion = x scale = { 1 5 } high_color = { 1 1 1 } " + kGood),
         "3: a scale goes with a variable, a modifier or a value"},
        {with_rule("value = development scale = 1 " + kGood),
         "3: expected { low high } after scale ="},
        {with_rule("value = development scale = { 1 2 3 } " + kGood),
         "3: expected } after the two numbers of a scale"},
        {with_rule("value = development scale = { 1 2 } scale = { 1 2 } " + kGood),
         "3: scale is given twice"},
        {with_rule("always = yes color = { 1 2 3 } color = { 1 2 3 } label = L"),
         "3: color is given twice"},
        {with_rule("always = yes " + kGood + " label = K"), "3: label is given twice"},
        {with_rule("always = yes high_color = { 1 1 1 } high_color = { 1 1 1 } " + kGood),
         "3: high_color is given twice"},
        {with_rule("foo = bar " + kGood), "3: a rule has no key foo"},
        {with_rule("always yes " + kGood), "3: expected = after always"},
        {with_rule("{ " + kGood), "3: expected a key or } in a rule"},
        {with_rule("value <= 3 " + kGood),
         "3: comparison operators are not read here: write at_least, at_most, above or below"},
        {with_rule("variable = x at_least = !3 " + kGood),
         "3: comparison operators are not read here: write at_least, at_most, above or below"},
        {"m = {\nlabel = M\n}\n", "1: m has no rule"},
        {"m = {\nrule = { " + kGood + " always = yes }\n}", "1: m needs a label of 1 to 64 bytes"},
        {"m = {\nlabel = M description = \"" + std::string(513, 'd') + "\" rule = { always = yes " +
             kGood + " }\n}",
         "1: the description is longer than 512 bytes"},
        {"\n" + std::string(33, 'a') + " = { label = M rule = { always = yes " + kGood + " } }",
         "2: a mode's name is [a-z0-9_-], 1 to 32 characters: " + std::string(33, 'a')},
        {"Mode = { label = M rule = { always = yes " + kGood + " } }",
         "1: a mode's name is [a-z0-9_-], 1 to 32 characters: Mode"},
        {"m { }", "1: expected = after m"},
        {"m = x", "1: expected { after m ="},
        {"m = { \"label\" = M }", "1: expected a key or } in m"},
        {"m = {\n label = M rule = x }", "2: expected { after rule ="},
        {"m = {\n label = M rule = {\n label = \"open\n}\n}", "3: a quoted text has no end"},
        {"\"m\"", "1: expected the name of a mode"},
    };
    for (const FaultCase& c : cases) {
        const Parsed p = parse(c.text);
        // A fault anywhere in a mode drops the whole mode; the rules read before it are not kept.
        EXPECT_TRUE(p.modes.empty()) << c.text;
        // Exactly one message: passing over the rest of the mode must not report further faults.
        // ASSERT ends the test here, as the next line reads the first element.
        ASSERT_EQ(p.messages.size(), 1u) << c.text;
        EXPECT_EQ(p.messages[0], "M/trevn/map_modes/a.txt:" + c.message) << c.text;
    }
}

TEST(RuleLanguage, ReadsNumbersInThousandths) {
    // Digits may be missing on one side of the point, but not on both. The fraction is filled up
    // to three digits on the right, so .05 adds 50 and .5 adds 500. Twelve digits still pass, and
    // times 1000 they fit easily in int64_t; thirteen are a fault.
    const std::vector<std::pair<std::string, int64_t>> cases = {
        {"5.", 5000},   {".5", 500},  {"-0.25", -250}, {"-.5", -500},
        {"2.05", 2050}, {"0.001", 1}, {"-7", -7000},   {"999999999999", 999999999999000},
        {"000", 0}};
    for (const auto& [number, value] : cases) {
        const Parsed p = parse(with_rule("variable = v at_least = " + number + " " + kGood));
        ASSERT_EQ(p.modes.size(), 1u) << number;
        EXPECT_EQ(p.modes[0].rules[0].at_least, value) << number;
    }
}

TEST(RuleLanguage, SixtyFifthRuleDropsTheMode) {
    // One rule to a line, so that the line in the message below can be counted.
    std::string rules;
    for (int i = 0; i < 64; ++i) rules += "rule = { always = yes " + kGood + " }\n";
    const Parsed ok = parse("m = { label = M\n" + rules + "}");
    ASSERT_EQ(ok.modes.size(), 1u);
    EXPECT_EQ(ok.modes[0].rules.size(), 64u);
    const Parsed over =
        parse("m = { label = M\n" + rules + "rule = { always = yes " + kGood + " }\n}\n" +
              "n = { label = N rule = { always = yes " + kGood + " } }");
    ASSERT_EQ(over.modes.size(), 1u);
    EXPECT_EQ(over.modes[0].name, "n");
    ASSERT_EQ(over.messages.size(), 1u);
    EXPECT_EQ(over.messages[0], "M/trevn/map_modes/a.txt:66: a mode has at most 64 rules");
}

TEST(RuleLanguage, RecoversAtTheNextMode) {
    // Follows the faulty part in each case and shows where the skipping stopped. Stopping a brace
    // too early would leave a stray brace and one more message; stopping too late would swallow
    // this mode.
    const std::string good_b = "b = { label = B rule = { always = yes " + kGood + " } }\n";
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        // An unclosed quote: the rest of its block is passed over, the next mode is read.
        {"a = {\n label = \"Open\n rule = { always = yes " + kGood + " }\n}\n" + good_b,
         {"2: a quoted text has no end"}},
        // A lone quote on a later line does not swallow the closing braces.
        {"a = {\n label = \"x\n rule = { label = \"y }\n}\n" + good_b,
         {"2: a quoted text has no end"}},
        // A fault at a rule's end skips the rest of its mode, braces in quotes included.
        {"a = { label = A\n rule = { flag = f }\n rule = { label = \"}}\" }\n}\n" + good_b,
         {"2: a rule needs color = { r g b }"}},
        // A quoted name, a stray = and a stray { at the top level.
        {"\"q\" = { x = y }\n" + good_b,
         {"1: expected the name of a mode", "1: expected the name of a mode",
          "1: expected the name of a mode"}},
        {"} " + good_b, {"1: expected the name of a mode"}},
        // A fault at a mode's closing brace leaves nothing to skip.
        {"a = { label = A }\n" + good_b, {"1: a has no rule"}},
    };
    for (const auto& [text, messages] : cases) {
        const Parsed p = parse(text);
        ASSERT_EQ(p.modes.size(), 1u) << text;
        EXPECT_EQ(p.modes[0].name, "b") << text;
        // The count is checked first because the loop below reads p.messages by the index of the
        // expected list.
        ASSERT_EQ(p.messages.size(), messages.size()) << text;
        for (std::size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(p.messages[i], "M/trevn/map_modes/a.txt:" + messages[i]) << text;
    }
}

TEST(RuleLanguage, ReportsTwentyFaultsThenACount) {
    std::string text;
    // Each line is one stray sign, so the nth fault is on line n.
    for (int i = 0; i < 25; ++i) text += "=\n";
    const Parsed p = parse(text);
    // Twenty messages and one more that counts the rest: 25 - 20 = 5. That last one belongs to no
    // line, so it has no line number.
    ASSERT_EQ(p.messages.size(), 21u);
    EXPECT_EQ(p.messages[19], "M/trevn/map_modes/a.txt:20: expected the name of a mode");
    EXPECT_EQ(p.messages[20], "M/trevn/map_modes/a.txt: 5 more faults");
    // Twenty exactly: no count.
    EXPECT_EQ(parse(text.substr(0, 40)).messages.size(), 20u);
}

// A file of faults is read up to its hundredth; the modes before it are kept.
TEST(RuleLanguage, StopsReadingAFileAfterAHundredFaults) {
    std::string text = "a = { label = A rule = { always = yes color = { 1 1 1 } label = A } }\n";
    for (int i = 0; i < 300000; ++i) text += "=\n";
    const Parsed p = parse(text);
    ASSERT_EQ(p.modes.size(), 1u);
    ASSERT_EQ(p.messages.size(), 21u);
    EXPECT_EQ(p.messages[20],
              "M/trevn/map_modes/a.txt: 80 more faults; after 100 faults the rest of the file "
              "from line 101 is not read");
}

TEST(RuleLanguage, DecodesWindows1252WhenNotUtf8) {
    // The byte order mark is dropped and valid UTF-8 stays as it is. The literal is split because
    // c, a and f are hexadecimal digits and would otherwise be read as part of the escape before
    // them.
    EXPECT_EQ(to_utf8_text("\xEF\xBB\xBF"
                           "caf\xC3\xA9"),
              "caf\xC3\xA9");
    // A lone E9 is not valid UTF-8, so every byte is read as Windows-1252. 80 is the euro sign
    // there and 9F a Y with two dots. The five bytes between them have no character in that code
    // page, and each becomes a question mark.
    EXPECT_EQ(to_utf8_text("caf\xE9 \x80\x81\x8D\x8F\x90\x9D\x9F"),
              "caf\xC3\xA9 \xE2\x82\xAC?????\xC5\xB8");
    // An overlong form and a surrogate are not UTF-8.
    EXPECT_EQ(to_utf8_text("\xC0\xAF"), "\xC3\x80\xC2\xAF");
    // Each byte is converted by itself: ED gives C3 AD, A0 gives C2 A0, and 80 gives the three
    // bytes of the euro sign.
    EXPECT_EQ(to_utf8_text("\xED\xA0\x80"), "\xC3\xAD\xC2\xA0\xE2\x82\xAC");
    // The reader decodes the text itself, so a caller passes the raw bytes of the file and gets
    // labels back in UTF-8.
    const Parsed p = parse(
        "m = { label = \"Caf\xE9\" rule = { always = yes color = { 1 2 3 } "
        "label = R\xE9gion } }");
    ASSERT_EQ(p.modes.size(), 1u);
    EXPECT_EQ(p.modes[0].label, "Caf\xC3\xA9");
    EXPECT_EQ(p.modes[0].rules[0].label, "R\xC3\xA9gion");
}

TEST(RuleLanguage, KindKeys) {
    // Both core kinds come from the same key in a file, so they must give the same name.
    EXPECT_EQ(kind_key(RuleKind::core_yes_no), "core");
    EXPECT_EQ(kind_key(RuleKind::core_tag), "core");
    EXPECT_EQ(kind_key(RuleKind::subject_of), "subject_of");
    // Kinds without a name of their own here get a general wording instead of an empty text.
    EXPECT_EQ(kind_key(RuleKind::religion), "this test");
    EXPECT_EQ(kind_key(RuleKind::flag), "this test");
}

// Mutated files (bytes flipped, dropped, doubled, braces and quotes sprinkled in) and deep
// nesting: the reader ends, never returns a mode with no rule, and caps its messages.
TEST(RuleLanguage, SurvivesMutatedBytes) {
    // Two valid modes that use comments, quotes, a scale, comparisons and owner, so that small
    // changes reach many parts of the reader.
    const std::string seed =
        "orthodox_world = {\n label = \"Orthodox\" tab = 2 # note\n"
        " rule = { religion = orthodox color = { 200 160 40 } label = Orthodox }\n"
        " rule = { value = development scale = { 3 30 } color = { 40 40 40 }\n"
        "   high_color = { 250 250 250 } label = \"Dev\" }\n}\n"
        "owners = { label = O rule = { owner = yes variable = v at_least = -2.5 "
        "color = { 1 2 3 } label = V } }\n";
    static const char kBytes[] = "{}=\"#<!\n \xC3\xE9\0x9.-";
    // The array holds a zero byte in its middle. Giving the length keeps the bytes after it, where
    // a plain conversion from char* would stop; the 1 taken off is the closing zero.
    const std::string alphabet(kBytes, sizeof kBytes - 1);
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(63);
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 12);
        // Erasing can use up the text, and the remainder by a size of 0 below would be undefined,
        // so the edits stop there.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0:
                    // Any of the 256 byte values, so many texts stop being valid UTF-8 and go
                    // through the Windows-1252 path.
                    text[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    // Drops 1 to 8 bytes; near the end, erase takes just what is left.
                    text.erase(at, 1 + random() % 8);
                    break;
                case 2:
                    // Doubles up to 39 bytes in place. substr returns a copy, so inserting into
                    // the same string is sound, and a length of 0 changes nothing.
                    text.insert(at, text.substr(at, random() % 40));
                    break;
                default:
                    // Adds one byte that mostly has a meaning in the language, which upsets the
                    // nesting and quoting more often than random bytes do.
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
                    break;
            }
        }
        const Parsed p = parse(text);
        // Twenty messages and the one that counts the rest.
        EXPECT_LE(p.messages.size(), 21u);
        for (const Mode& m : p.modes) {
            // A kept mode has 1 to 64 rules, however damaged the text was. How many modes survive
            // is not checked, as it depends on the edits.
            EXPECT_FALSE(m.rules.empty());
            EXPECT_LE(m.rules.size(), 64u);
        }
    }
    // Nesting this deep would exhaust the stack if each brace cost a call. The single message
    // shows that the first brace is reported and the rest, with its unclosed quotes, is passed
    // over as one block.
    const Parsed deep = parse(std::string(200000, '{') + std::string(100000, '"'));
    EXPECT_TRUE(deep.modes.empty());
    EXPECT_EQ(deep.messages.size(), 1u);
}

}  // namespace
}  // namespace trevn_map::files
