// The evaluator over a world of the tests' own: first match, comparisons, answers the world
// lacks, unowned provinces, scales, the country cache, legend rows and number texts.
#include "rule_eval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trevn_map::files {
namespace {

// One province's answers. A test fills in just what it needs, and FakeWorld gives a plain answer
// for the rest: 0 for a variable or modifier, false for a flag or core, an empty text for a key,
// and no answer at all for values and bits.
struct FakeProvince {
    std::string owner, controller;
    std::set<int32_t> flags;
    std::map<std::string, int64_t> variables;
    std::map<int32_t, int64_t> modifiers;
    std::map<int32_t, RuleResult> values;
    std::set<std::string> cores;
    std::map<RuleKind, bool> bits;
    std::map<RuleKind, std::string> keys;
};
struct FakeCountry {
    std::set<int32_t> flags;
    std::map<std::string, int64_t> variables;
    std::map<int32_t, RuleResult> values;
    // An empty text means no overlord, which is the default; nullopt means that the world has no
    // answer. The two must stay apart.
    std::optional<std::string> overlord = std::string();
    int32_t capital = 0;
    std::map<RuleKind, std::string> keys;
};

// Answers the evaluator from plain containers and counts the questions about countries and owners,
// so a test can check how often the world was asked as well as what came out.
class FakeWorld final : public World {
public:
    // The index is the province id. The entry made here takes id zero, so the first add() gives
    // province 1.
    std::vector<FakeProvince> provinces = std::vector<FakeProvince>(1);
    std::map<std::string, FakeCountry> countries;
    std::map<std::string, int32_t> flag_ids{{"known", 7}};
    std::map<std::string, int32_t> modifier_ids{{"rich", 3}};
    std::map<std::string, int> country_asks;  // by tag
    int owner_asks = 0;

    // The controller starts as the owner, so a province is not occupied until a test changes it.
    // The reference points into the vector, and the next add() may move its elements, so finish
    // with one province before adding another.
    FakeProvince& add(const std::string& owner = "") {
        provinces.emplace_back();
        provinces.back().owner = owner;
        provinces.back().controller = owner;
        return provinces.back();
    }
    // Creates the country on first use and, unlike the World methods, leaves country_asks alone.
    FakeCountry& country(const std::string& tag) { return countries[tag]; }

    int32_t province_count() override { return static_cast<int32_t>(provinces.size()); }
    std::optional<int32_t> flag_id(const std::string& name) override {
        auto it = flag_ids.find(name);
        return it == flag_ids.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<int32_t> modifier_id(const std::string& name) override {
        auto it = modifier_ids.find(name);
        return it == modifier_ids.end() ? std::nullopt : std::optional(it->second);
    }
    bool province_has_flag(int32_t p, int32_t flag) override {
        return provinces[p].flags.count(flag) != 0;
    }
    // A variable that was not set reads as 0, not as an absent answer. Looking with count first
    // keeps a read from adding an entry.
    int64_t province_variable(int32_t p, const std::string& name) override {
        auto& v = provinces[p].variables;
        return v.count(name) ? v[name] : 0;
    }
    int64_t province_modifier(int32_t p, int32_t id) override {
        auto& m = provinces[p].modifiers;
        return m.count(id) ? m[id] : 0;
    }
    std::string owner_tag(int32_t p) override {
        ++owner_asks;
        return provinces[p].owner;
    }
    bool country_has_flag(const std::string& tag, int32_t flag) override {
        ++country_asks[tag];
        return countries[tag].flags.count(flag) != 0;
    }
    int64_t country_variable(const std::string& tag, const std::string& name) override {
        ++country_asks[tag];
        auto& v = countries[tag].variables;
        return v.count(name) ? v[name] : 0;
    }
    int64_t country_modifier(const std::string& tag, int32_t) override {
        ++country_asks[tag];
        return 0;
    }
    // A kind without an entry gives a default RuleResult, which stands for an absent answer and
    // not for a known 0.
    RuleResult province_value(int32_t p, ValueKind kind) override {
        auto& v = provinces[p].values;
        auto it = v.find(static_cast<int32_t>(kind));
        return it == v.end() ? RuleResult{} : it->second;
    }
    RuleResult country_value(const std::string& tag, ValueKind kind) override {
        ++country_asks[tag];
        auto& v = countries[tag].values;
        auto it = v.find(static_cast<int32_t>(kind));
        return it == v.end() ? RuleResult{} : it->second;
    }
    std::string controller_tag(int32_t p) override { return provinces[p].controller; }
    bool province_has_core(int32_t p, const std::string& tag) override {
        return provinces[p].cores.count(tag) != 0;
    }
    std::optional<std::string> overlord_tag(const std::string& tag) override {
        ++country_asks[tag];
        return countries[tag].overlord;
    }
    int32_t capital_province(const std::string& tag) override {
        ++country_asks[tag];
        return countries[tag].capital;
    }
    std::optional<bool> province_flag(int32_t p, RuleKind kind) override {
        auto& b = provinces[p].bits;
        auto it = b.find(kind);
        return it == b.end() ? std::nullopt : std::optional(it->second);
    }
    std::string province_key(int32_t p, RuleKind kind) override {
        auto& k = provinces[p].keys;
        return k.count(kind) ? k[kind] : "";
    }
    std::string country_key(const std::string& tag, RuleKind kind) override {
        ++country_asks[tag];
        auto& k = countries[tag].keys;
        return k.count(kind) ? k[kind] : "";
    }
};

Mode read_mode(const std::string& rules) {
    std::vector<Mode> modes;
    std::vector<std::string> messages;
    parse_mode_file("m = { label = M\n" + rules + "\n}", "f", modes, messages);
    // The streamed text is evaluated just when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(modes.size(), 1u);
    return modes.empty() ? Mode{} : modes[0];
}
// A rule takes one line and ends it, so the nth rule handed to read_mode has line n + 1. The tests
// use that line to say which rule matched.
std::string rule(const std::string& test, const std::string& colour = "1 2 3",
                 const std::string& label = "L") {
    return "rule = { " + test + " color = { " + colour + " } label = \"" + label + "\" }\n";
}

// The matching rule's line (0: none) of each province from 1.
std::vector<int32_t> matches(const Mode& mode, FakeWorld& world) {
    Evaluator evaluator(mode, world);
    std::vector<int32_t> lines;
    for (int32_t p = 1; p < world.province_count(); ++p) {
        int64_t value = 0;
        const Rule* r = evaluator.matching_rule(p, value);
        lines.push_back(r ? r->line : 0);
    }
    return lines;
}

// 1 for each province from 1 that a mode of one rule with this test paints, else 0.
std::vector<int32_t> passed(const std::string& test, FakeWorld& world) {
    std::vector<int32_t> flags;
    for (const int32_t line : matches(read_mode(rule(test)), world)) flags.push_back(line != 0);
    return flags;
}

// A test of one rule and the provinces it paints.
struct Case {
    std::string test;
    std::vector<int32_t> matched;
};

TEST(RuleEval, AlwaysPaintsEveryProvinceButIdZero) {
    FakeWorld world;
    world.add("SWE");
    world.add();  // an unowned sea province
    const Mode mode = read_mode(rule("always = yes", "10 20 30"));
    Evaluator evaluator(mode, world);
    // One colour for each id, packed as 0xRRGGBB: 10 20 30 becomes 0x0A, 0x14, 0x1E. Id zero stays
    // unpainted although the rule always passes.
    EXPECT_EQ(province_colors(evaluator),
              (std::vector<uint32_t>{kUnpainted, 0x0A141Eu, 0x0A141Eu}));
    // owner = yes needs an owner to ask, so even always fails for the unowned province 2.
    const Mode owned = read_mode(rule("owner = yes always = yes", "10 20 30"));
    Evaluator owned_evaluator(owned, world);
    EXPECT_EQ(province_colors(owned_evaluator),
              (std::vector<uint32_t>{kUnpainted, 0x0A141Eu, kUnpainted}));
    FakeWorld empty;
    // Takes away id zero too. The result then has no entries, not one unpainted entry.
    empty.provinces.clear();
    Evaluator none(mode, empty);
    EXPECT_TRUE(province_colors(none).empty());
}

TEST(RuleEval, FirstMatchWinsAndAbsentAnswersFail) {
    FakeWorld world;
    world.add("SWE").flags = {7};
    world.add("SWE");
    // Line 2: a flag the game knows; 3: an unknown flag; 4: an unknown modifier (absent);
    // 5: always.
    const Mode mode = read_mode(rule("flag = known") + rule("flag = unknown") +
                                rule("modifier = none") + rule("always = yes"));
    EXPECT_EQ(matches(mode, world), (std::vector<int32_t>{2, 5}));
    Evaluator evaluator(mode, world);
    EXPECT_EQ(evaluator.unknown_modifiers(), std::vector<std::string>{"none"});
}

TEST(RuleEval, Comparisons) {
    FakeWorld world;
    // The world's numbers are in thousandths, so these are 0, 1, 2.5 and 5 as a rule writes them.
    for (const int64_t v : {0, 1000, 2500, 5000}) world.add("SWE").variables["v"] = v;
    world.add("SWE");  // no variable: 0
    // Without a comparison a variable passes when it is not 0. at_least and at_most include their
    // bound, so 1 and 2.5 both pass the third case. above and below leave it out, so 2.5 alone
    // passes the fourth.
    const std::vector<Case> cases = {
        {"variable = v", {0, 1, 1, 1, 0}},
        {"variable = v at_least = 0", {1, 1, 1, 1, 1}},
        {"variable = v at_least = 1 at_most = 2.5", {0, 1, 1, 0, 0}},
        {"variable = v above = 1 below = 5", {0, 0, 1, 0, 0}},
        {"variable = v below = 1", {1, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(passed(c.test, world), c.matched) << c.test;
}

TEST(RuleEval, UnownedProvincesAndOwnerTests) {
    FakeWorld world;
    FakeProvince& home = world.add("SWE");  // 1: capital, core, cored
    home.cores = {"SWE"};
    home.bits = {{RuleKind::hre, true}, {RuleKind::coastal, true}};
    world.add("SWE").controller = "DAN";  // 2: occupied
    FakeProvince& sea = world.add();      // 3: unowned
    sea.cores = {"SWE"};
    sea.bits = {{RuleKind::hre, true}, {RuleKind::coastal, true}};
    world.add("NOR").controller = "";  // 4: a subject without capital, no controller
    // The first province added. NOR keeps capital 0, which is none of its provinces, so province 4
    // passes capital = no.
    world.country("SWE").capital = 1;
    world.country("NOR").overlord = "SWE";
    world.country("DAN").overlord = std::nullopt;  // the world cannot tell
    // Without an owner, core, occupied and capital pass neither as yes nor as no, and hre = yes
    // fails on province 3 although its bit is set. coastal and core = swe look at the province
    // alone, so they pass there. Province 4 has no controller and counts as not occupied.
    const std::vector<Case> cases = {
        {"core = yes", {1, 0, 0, 0}},
        {"core = no", {0, 1, 0, 1}},
        {"core = swe", {1, 0, 1, 0}},
        {"occupied = yes", {0, 1, 0, 0}},
        {"occupied = no", {1, 0, 0, 1}},
        {"capital = yes", {1, 0, 0, 0}},
        {"capital = no", {0, 1, 0, 1}},
        {"hre = yes", {1, 0, 0, 0}},
        {"coastal = yes", {1, 0, 1, 0}},
        {"owned_by = SWE", {1, 1, 0, 0}},
        {"controlled_by = DAN", {0, 1, 0, 0}},
        {"owner = yes subject = yes", {0, 0, 0, 1}},
        {"owner = yes subject = no", {1, 1, 0, 0}},
        {"owner = yes subject_of = swe", {0, 0, 0, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(passed(c.test, world), c.matched) << c.test;
}

TEST(RuleEval, KeysOfProvincesAndOwners) {
    FakeWorld world;
    world.add("SWE").keys = {{RuleKind::religion, "catholic"}, {RuleKind::area, "uppland"}};
    world.add("RUS").keys = {{RuleKind::religion, "orthodox"}};
    world.add("SWE");  // no key: absent
    world.country("SWE").keys = {{RuleKind::religion, "protestant"}};
    EXPECT_EQ(matches(read_mode(rule("religion = catholic") + rule("religion = orthodox") +
                                rule("owner = yes religion = protestant")),
                      world),
              (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(matches(read_mode(rule("area = uppland")), world), (std::vector<int32_t>{2, 0, 0}));
}

TEST(RuleEval, CountryAnswersAreCachedPerEvaluator) {
    FakeWorld world;
    for (int i = 0; i < 5; ++i) world.add("SWE");
    // A known answer, but 0.9 is below the 1000 of the first rule, so each province goes on to the
    // second rule, which asks the country too.
    world.country("SWE").values[static_cast<int32_t>(ValueKind::treasury)] = {900, true};
    const Mode mode = read_mode(rule("owner = yes value = treasury at_least = 1000") +
                                rule("owner = yes flag = known") + rule("always = yes"));
    Evaluator evaluator(mode, world);
    province_colors(evaluator);
    province_colors(evaluator);
    EXPECT_EQ(world.country_asks["SWE"], 2);  // one per rule, for every province and paint
    EXPECT_EQ(world.owner_asks, 10);          // once per province and paint
    // A new evaluator starts with an empty cache and asks its 2 questions again, which makes 4.
    Evaluator fresh(mode, world);
    province_colors(fresh);
    EXPECT_EQ(world.country_asks["SWE"], 4);
}

TEST(RuleEval, ScalesMixColours) {
    FakeWorld world;
    for (const int64_t v : {5000, -3000, 12000, 0, 10000})
        world.add("SWE").values[static_cast<int32_t>(ValueKind::development)] = {v, true};
    world.add("SWE");  // development unknown: absent, unpainted (as 0 is without comparisons)
    const Mode mode = read_mode(
        "rule = { value = development scale = { 0 10 } color = { 0 0 0 } high_color = { 255 "
        "255 255 } label = D }");
    Evaluator evaluator(mode, world);
    // Values outside 0 to 10 are held at the nearer end: -3 gives the low colour and 12 the high
    // one. 5 is halfway, and 255 / 2 = 127.5 is rounded to 128, or 0x80. The fourth value, 0, lies
    // inside the scale but fails the test itself.
    EXPECT_EQ(province_colors(evaluator),
              (std::vector<uint32_t>{kUnpainted, 0x808080u, 0x000000u, 0xFFFFFFu, kUnpainted,
                                     0xFFFFFFu, kUnpainted}));
    const Mode down = read_mode(
        "rule = { value = development scale = { 0 10 } color = { 200 100 0 } high_color = { 0 "
        "100 200 } label = D }");
    Evaluator down_evaluator(down, world);
    // Channels may fall as well as rise. Halfway, red has gone from 200 to 100 and blue from 0 to
    // 100, while green stays at 100, so each is 0x64.
    EXPECT_EQ(province_colors(down_evaluator)[1], 0x646464u);
}

TEST(RuleEval, LegendRows) {
    const std::string scale =
        "rule = { value = development scale = { 0 10.5 } color = { 0 0 0 } high_color = { 9 9 9 "
        "} label = Dev }\n";
    const Mode twice = read_mode(scale + scale + rule("always = yes", "1 1 1", "All"));
    const std::vector<LegendRow> rows = legend_rows(twice);
    // A scale gives two rows, one for each end. The two equal rules would make four, but repeated
    // rows are dropped.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].text, "Dev 0");
    EXPECT_EQ(rows[1].colour, 0x090909u);
    EXPECT_EQ(rows[1].text, "Dev 10.5");
    EXPECT_EQ(rows[2].text, "All");
    std::string many;
    // R0 to R32 make 33 different rows, one over the cap, so R32 is left out.
    for (int i = 0; i < 33; ++i) many += rule("always = yes", "1 1 1", "R" + std::to_string(i));
    const std::vector<LegendRow> capped = legend_rows(read_mode(many));
    ASSERT_EQ(capped.size(), 32u);
    EXPECT_EQ(capped.back().text, "R31");
}

TEST(RuleEval, LegendTextsAndNumbers) {
    // The number is kept whole and the label is cut to make room: 59 bytes and the 5 of the space
    // and number come to 64.
    EXPECT_EQ(legend_text(std::string(62, 'a'), 12500), std::string(59, 'a') + " 12.5");
    EXPECT_EQ(legend_text("Dev", -1), "Dev -0.001");
    // A cut inside a two-byte character moves back to its start.
    const std::string cyrillic = std::string(58, 'a') + "\xD0\x96\xD0\x96";
    EXPECT_EQ(legend_text(cyrillic, 12500), std::string(58, 'a') + " 12.5");
    // Zeros at the end of the fraction go and those in front stay. The sign must survive a whole
    // part of 0, as in -0.5. INT64_MIN has no positive counterpart in int64_t, so plain negation
    // would overflow.
    const std::vector<std::pair<int64_t, std::string>> numbers = {
        {2500, "2.5"},  {1050, "1.05"}, {7, "0.007"}, {-500, "-0.5"},
        {-1, "-0.001"}, {0, "0"},       {3000, "3"},  {INT64_MIN, "-9223372036854775.808"}};
    for (const auto& [number, text] : numbers) EXPECT_EQ(thousandths_text(number), text);
}

TEST(RuleEval, TooltipTexts) {
    const Mode mode = read_mode(
        rule("value = development", "1 1 1", "Development") + rule("flag = known", "1 1 1", "F") +
        "rule = { modifier = rich scale = { 0 1 } color = { 0 0 0 } high_color = { 1 1 1 } "
        "label = Rich }");
    // A rule that tests a number adds what it tested and the value. A flag rule shows its label
    // alone, so the 1 passed for it does not appear. A modifier goes by its operand.
    EXPECT_EQ(rule_tooltip_text(mode.rules[0], 25500), "Development (development 25.5)");
    EXPECT_EQ(rule_tooltip_text(mode.rules[1], 1), "F");
    EXPECT_EQ(rule_tooltip_text(mode.rules[2], 250), "Rich (rich 0.25)");
}

}  // namespace
}  // namespace trevn_map::files
