// Registration of plugin effects: the checks in their order, the key rule and the key match of
// the member reader.
#include "effect_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace trevn_script {
namespace {

// Only has to be non-null; it is no real plugin, so nothing may read through it.
TrevnPlugin* const kCaller = reinterpret_cast<TrevnPlugin*>(0x2000);

void execute(void*, const TrevnScriptEffectCall*) {}

// Facts that pass every check on the owner, so a test can switch off just the one it is about.
OwnerFacts gameplay_early(const char* id) {
    OwnerFacts facts;
    facts.known = true;
    facts.id = id;
    facts.loaded = true;
    facts.early = true;
    facts.affects_gameplay = true;
    return facts;
}

// Fields not set here stay zero or null. The key is kept as a pointer, so the caller's string must
// outlive the record.
TrevnScriptEffect record(const char* key) {
    TrevnScriptEffect effect{};
    effect.size = sizeof effect;
    effect.key = key;
    effect.execute = execute;
    return effect;
}

TEST(EffectRegistry, ChecksAnswerInTheirOrder) {
    EffectRegistry registry;
    const OwnerFacts owner = gameplay_early("my-plugin");
    ASSERT_EQ(registry.register_effect(kCaller, owner, nullptr).code, 1);

    // Breaks two rules at once: the answer 3 instead of 8 shows that gameplay is checked before
    // the early phase.
    OwnerFacts main_phase_gameplay_off = owner;
    main_phase_gameplay_off.affects_gameplay = false;
    main_phase_gameplay_off.early = false;
    OwnerFacts main_phase = owner;
    main_phase.early = false;
    const TrevnScriptEffect good = record("my_plugin_x");
    TrevnScriptEffect short_record = good;
    short_record.size = 23;
    // A bad key and a set flag together: 1 instead of 9 puts the key rule first.
    TrevnScriptEffect flags_and_bad_key = record("my-plugin_x");
    flags_and_bad_key.flags = 1;
    TrevnScriptEffect flagged = record("my_plugin_y");
    flagged.flags = 1;
    // A taken key with a flag set: 12 instead of 9 puts the duplicate check before the flags.
    TrevnScriptEffect duplicate_flagged = good;
    duplicate_flagged.flags = 1;

    struct Case {
        const char* what;
        const OwnerFacts* facts;
        const TrevnScriptEffect* effect;
        TrevnResult expected;
    };
    const OwnerFacts unknown;
    // The cases share one registry, so their order matters: "registered" has to come before the
    // duplicate.
    const Case cases[] = {
        {"unknown caller", &unknown, &good, 1},
        {"short record", &owner, &short_record, 1},
        {"not gameplay (nor early)", &main_phase_gameplay_off, &good, 3},
        {"main phase", &main_phase, &good, 8},
        {"the key rule before the flags", &owner, &flags_and_bad_key, 1},
        {"registered", &owner, &good, 0},
        {"a duplicate, flags set too", &owner, &duplicate_flagged, 12},
        {"flags", &owner, &flagged, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.register_effect(kCaller, *c.facts, c.effect).code, c.expected) << c.what;
    }
    // Of all the attempts so far only one was taken; a refused record uses no place.
    EXPECT_EQ(registry.count(), 1u);

    // The 256th key is taken, a 257th refused with 7; once parsed, 8 before anything else.
    for (int i = 1; i < 256; ++i) {
        // Adds 255 keys to the one already there, which makes 256.
        const std::string key = "my_plugin_k" + std::to_string(i);
        const TrevnScriptEffect next = record(key.c_str());
        ASSERT_EQ(registry.register_effect(kCaller, owner, &next).code, 0) << key;
    }
    const TrevnScriptEffect one_more = record("my_plugin_more");
    EXPECT_EQ(registry.register_effect(kCaller, owner, &one_more).code, 7);
    registry.mark_parsed();
    // The same record got 7 just before; now the parsed check answers ahead of the full registry.
    const EffectCheck late = registry.register_effect(kCaller, owner, &one_more);
    EXPECT_EQ(late.code, 8);
    EXPECT_EQ(late.reason, "the game has already parsed script effects");
}

TEST(EffectRegistry, TheKeyRule) {
    // The prefix has 10 bytes, so 53 more make 63, the longest key allowed.
    const std::string longest = "my_plugin_" + std::string(53, 'x');  // 63 bytes
    const std::string too_long = longest + "x";                        // 64 bytes
    struct Case {
        const char* key;
        bool taken;
    };
    // For the id my-plugin the key must start with my_plugin_, the dash turned into an underscore,
    // and have at least one character after it. A single underscore is enough, while capitals and
    // dashes are refused.
    const Case cases[] = {
        {"my_plugin_x", true},  {"my-plugin_x", false}, {"my_plugin_", false},
        {"My_plugin_x", false}, {"my_pluginx", false},  {"my_plugin_a-b", false},
        {"my_plugin__", true},  {longest.c_str(), true}, {too_long.c_str(), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(key_follows_rule(c.key, "my-plugin"), c.taken) << c.key;
    // An empty id is refused even though "_x" would fit the pattern of prefix, underscore and
    // rest.
    EXPECT_FALSE(key_follows_rule("_x", ""));
    EXPECT_FALSE(key_follows_rule(nullptr, "my-plugin"));
}

TEST(EffectRegistry, TheMemberReaderMatchesKeysWithoutAsciiCase) {
    EffectRegistry registry;
    const OwnerFacts owner = gameplay_early("my-plugin");
    const TrevnScriptEffect x = record("my_plugin_x");
    const TrevnScriptEffect xy = record("my_plugin_xy");
    ASSERT_EQ(registry.register_effect(kCaller, owner, &x).code, 0);
    ASSERT_EQ(registry.register_effect(kCaller, owner, &xy).code, 0);
    registry.mark_parsed();
    // The result is the place in order of registration, counted from 0, or -1 for no match.
    EXPECT_EQ(registry.find("my_plugin_x"), 0);
    EXPECT_EQ(registry.find("MY_PLUGIN_XY"), 1);
    // Only a whole key matches: neither a shared beginning nor a longer name finds one.
    EXPECT_EQ(registry.find("my_plugin_"), -1);
    EXPECT_EQ(registry.find("my_plugin_xyz"), -1);
    EXPECT_EQ(registry.find("add_treasury"), -1);
    EXPECT_EQ(registry.find(""), -1);
    // Only A-Z fold: a byte above 0x7F never matches.
    EXPECT_EQ(registry.find("my_plugin_\xD8"), -1);
}

TEST(EffectRegistry, ALoggedKeyIsABoundedCopy) {
    // Has no terminating zero, so the copy must stop by itself after 64 of the 100 bytes.
    char unterminated[100];
    std::memset(unterminated, 'k', sizeof unterminated);
    EXPECT_EQ(key_for_log(unterminated), std::string(64, 'k'));
    EXPECT_EQ(key_for_log(nullptr), "(none)");
    EXPECT_EQ(key_for_log("abc"), "abc");
}

}  // namespace
}  // namespace trevn_script
