/*
 * Checks how a setting's value is parsed from plain text, read from TOML, validated and written
 * back as TOML text, and how its environment name and gameplay flag are derived. The SettingDecl
 * picks the rules by type and carries limits and options; a SettingValue holds the result in one
 * of three slots. Bool, Int, Enum and Key share the integer slot, with Enum storing an option's
 * index and Key a key code. Tables pair inputs with the expected value or the exact error message.
 */
#include "core/formats/setting_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/formats/manifest.h"
#include "core/formats/settings_schema.h"

namespace {

using trevn::SettingDecl;
using trevn::SettingType;
using trevn::SettingValue;

// In expected values the slots a type does not use are zero or empty.
SettingValue integer(std::int64_t value) {
    return SettingValue{value, 0.0, {}};
}
SettingValue number(double value) {
    return SettingValue{0, value, {}};
}
SettingValue text(std::string value) {
    return SettingValue{0, 0.0, std::move(value)};
}

SettingDecl decl_of(SettingType type) {
    SettingDecl decl;
    decl.name = "v";
    decl.type = type;
    // The first string of a pair is the name that text is matched against, and its position is the
    // stored value: game 0, en 1, fr 2.
    if (type == SettingType::Enum) decl.values = {{"game", "Game"}, {"en", "en"}, {"fr", "fr"}};
    return decl;
}

// An absent limit leaves that side open. Limits are themselves SettingValues, so an Int takes them
// in the integer slot and a Float in the double slot.
SettingDecl int_decl(std::optional<std::int64_t> min, std::optional<std::int64_t> max) {
    SettingDecl decl = decl_of(SettingType::Int);
    if (min) decl.min = integer(*min);
    if (max) decl.max = integer(*max);
    return decl;
}

struct TextCase {
    SettingDecl decl;
    std::string text;
    std::optional<SettingValue> value;  // none: refused with error
    std::string error;
};

// The error text is compared just for refused rows, so the empty error in accepted rows claims
// nothing about what the parser leaves there.
void expect_text_cases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        std::string error;
        const std::optional<SettingValue> value = trevn::parse_setting_text(c.decl, c.text, error);
        EXPECT_EQ(value, c.value) << "text: [" << c.text << "]";
        if (!c.value) {
            EXPECT_EQ(error, c.error) << "text: [" << c.text << "]";
        }
    }
}

TEST(SettingValue, ParsesBoolText) {
    const SettingDecl b = decl_of(SettingType::Bool);
    // Letter case is ignored, but spaces are not trimmed.
    expect_text_cases({
        {b, "TRUE", integer(1), ""},
        {b, "1", integer(1), ""},
        {b, "False", integer(0), ""},
        {b, "0", integer(0), ""},
        {b, "yes", std::nullopt, "\"yes\" is not true or false"},
        {b, " true", std::nullopt, "\" true\" is not true or false"},
        {b, "", std::nullopt, "\"\" is not true or false"},
    });
}

TEST(SettingValue, ParsesIntTextWithinSigned64Bits) {
    const SettingDecl i = int_decl(std::nullopt, std::nullopt);
    const SettingDecl limited = int_decl(1, 10);
    // Both ends of the signed 64-bit range parse exactly, and one step past either is refused
    // rather than wrapped or clamped. Limits are inclusive: with 1 to 10, both 1 and 10 pass,
    // while 0 and 11 are well-formed integers and get the limit message instead.
    expect_text_cases({
        {i, "-9223372036854775808", integer(INT64_MIN), ""},
        {i, "9223372036854775807", integer(INT64_MAX), ""},
        {i, "007", integer(7), ""},
        {i, "9223372036854775808", std::nullopt, "\"9223372036854775808\" is not an integer"},
        {i, "-9223372036854775809", std::nullopt, "\"-9223372036854775809\" is not an integer"},
        {i, "+5", std::nullopt, "\"+5\" is not an integer"},
        {i, " 5", std::nullopt, "\" 5\" is not an integer"},
        {i, "5 ", std::nullopt, "\"5 \" is not an integer"},
        {i, "", std::nullopt, "\"\" is not an integer"},
        {i, "-", std::nullopt, "\"-\" is not an integer"},
        {i, "0x10", std::nullopt, "\"0x10\" is not an integer"},
        {i, "1.0", std::nullopt, "\"1.0\" is not an integer"},
        {limited, "1", integer(1), ""},
        {limited, "10", integer(10), ""},
        {limited, "0", std::nullopt, "0 is below the minimum 1"},
        {limited, "11", std::nullopt, "11 is above the maximum 10"},
    });
}

TEST(SettingValue, ParsesFloatText) {
    SettingDecl f = decl_of(SettingType::Float);
    SettingDecl limited = f;
    limited.min = number(0.5);
    // Overflow in 1e999 counts as malformed text, whereas inf and NaN are recognised and then
    // refused with their own message. Text has to be a number to its end, so 1,5 fails instead of
    // stopping at 1.
    expect_text_cases({
        {f, "-2.5", number(-2.5), ""},
        {f, "1E3", number(1000.0), ""},
        {f, "1e-3", number(0.001), ""},
        {f, "3", number(3.0), ""},
        {f, "1e999", std::nullopt, "\"1e999\" is not a number"},
        {f, "inf", std::nullopt, "not a finite number"},
        {f, "-Infinity", std::nullopt, "not a finite number"},
        {f, "NaN", std::nullopt, "not a finite number"},
        {f, "+1", std::nullopt, "\"+1\" is not a number"},
        {f, " 1", std::nullopt, "\" 1\" is not a number"},
        {f, "0x1p3", std::nullopt, "\"0x1p3\" is not a number"},
        {f, "1e", std::nullopt, "\"1e\" is not a number"},
        {f, "", std::nullopt, "\"\" is not a number"},
        {f, "1,5", std::nullopt, "\"1,5\" is not a number"},
        {limited, "0.25", std::nullopt, "0.25 is below the minimum 0.5"},
    });
}

TEST(SettingValue, ParsesEnumStringAndKeyText) {
    const SettingDecl e = decl_of(SettingType::Enum);
    const SettingDecl s = decl_of(SettingType::String);
    const SettingDecl k = decl_of(SettingType::Key);
    // Enum names match by exact case, but key names do not: ctrl+shift+f12 still gives 0x37B.
    // Empty text is valid for a Key and stores 0. The NUL row passes a length of 3, since
    // otherwise the std::string would end at a.
    expect_text_cases({
        {e, "fr", integer(2), ""},
        {e, "game", integer(0), ""},
        {e, "FR", std::nullopt, "\"FR\" is not one of game, en, fr"},
        {s, " as given ", text(" as given "), ""},
        {s, std::string("a\0b", 3), std::nullopt, "a NUL character"},
        {k, "", integer(0), ""},
        {k, "ctrl+shift+f12", integer(0x37B), ""},
        {k, "Ctrl+", std::nullopt, "\"Ctrl+\" is not a key binding such as \"Ctrl+Shift+F12\""},
    });
}

TEST(SettingValue, ChecksValuesAgainstTheDeclaration) {
    SettingDecl f = decl_of(SettingType::Float);
    f.min = number(1.0);
    f.max = number(2.0);
    struct Case {
        SettingDecl decl;
        SettingValue value;
        std::string problem;
    };
    // An empty result means the value is accepted. Finiteness takes priority over the limits:
    // infinity would otherwise be reported as above 2.0, and NaN would slip past both comparisons.
    // With three options the valid indexes are 0 to 2. Key messages print the code in decimal, so
    // 0x700 appears as 1792.
    const Case cases[] = {
        {decl_of(SettingType::Bool), integer(2), "a bool is 0 or 1"},
        {decl_of(SettingType::Bool), integer(1), ""},
        {f, number(0.5), "0.5 is below the minimum 1.0"},
        {f, number(2.5), "2.5 is above the maximum 2.0"},
        {f, number(INFINITY), "not a finite number"},
        {f, number(NAN), "not a finite number"},
        {int_decl(1, 1), integer(1), ""},
        {decl_of(SettingType::Enum), integer(3), "option 3 does not exist"},
        {decl_of(SettingType::Enum), integer(-1), "option -1 does not exist"},
        {decl_of(SettingType::Key), integer(0), ""},
        {decl_of(SettingType::Key), integer(0x37B), ""},
        {decl_of(SettingType::Key), integer(2048), "key code 2048 is not a key binding"},
        {decl_of(SettingType::Key), integer(0x700), "key code 1792 is not a key binding"},
        {decl_of(SettingType::String), text(std::string("\0", 1)), "a NUL character"},
        {decl_of(static_cast<SettingType>(9)), integer(0), "unknown type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::check_setting_value(c.decl, c.value), c.problem) << c.problem;
    }
}

// Given to setting_value_from_toml as its template argument and thrown by it on refusal, so the
// caller chooses the exception type.
struct ReaderFail {
    std::string message;
    std::uint32_t line = 0;
};

TEST(SettingValue, ReadsTomlValuesByType) {
    SettingDecl e = decl_of(SettingType::Enum);
    e.values = {{"a", "a"}, {"b", "b"}};
    struct Case {
        SettingDecl decl;
        std::string toml;  // the value of key v
        std::optional<SettingValue> value;
        std::string error;
    };
    // Types are not converted, except that an integer is accepted for a Float: 1 becomes 1.0, but
    // 1.0 is no Int and 1 is no Bool. TOML itself allows inf, nan and an escaped NUL, so the
    // reader has to refuse those.
    const Case cases[] = {
        {decl_of(SettingType::Bool), "true", integer(1), ""},
        {decl_of(SettingType::Bool), "1", std::nullopt, "v must be true or false"},
        {decl_of(SettingType::Int), "-4", integer(-4), ""},
        {decl_of(SettingType::Int), "1.0", std::nullopt, "v must be an integer"},
        {decl_of(SettingType::Float), "1", number(1.0), ""},
        {decl_of(SettingType::Float), "0.25", number(0.25), ""},
        {decl_of(SettingType::Float), "\"1\"", std::nullopt, "v must be a number"},
        {decl_of(SettingType::Float), "inf", std::nullopt, "v must be a finite number"},
        {decl_of(SettingType::Float), "nan", std::nullopt, "v must be a finite number"},
        {e, "\"b\"", integer(1), ""},
        {e, "\"B\"", std::nullopt, "v: \"B\" is not one of a, b"},
        {e, "1", std::nullopt, "v must be a string"},
        {decl_of(SettingType::String), "\"x\\ty\"", text("x\ty"), ""},
        {decl_of(SettingType::String), "\"a\\u0000b\"", std::nullopt,
         "v must not contain a NUL character"},
        {decl_of(SettingType::String), "5", std::nullopt, "v must be a string"},
        {decl_of(SettingType::Key), "\"Ctrl+Shift+F12\"", integer(0x37B), ""},
        {decl_of(SettingType::Key), "\"\"", integer(0), ""},
        {decl_of(SettingType::Key), "5", std::nullopt, "v must be a string"},
        {decl_of(SettingType::Key), "\"Ctrl\"", std::nullopt,
         "v: \"Ctrl\" is not a key binding such as \"Ctrl+Shift+F12\""},
    };
    for (const Case& c : cases) {
        const toml::table table = toml::parse("v = " + c.toml);
        try {
            // get returns a pointer into table, which therefore has to outlive the call; the
            // prefix added above guarantees that the key exists.
            const SettingValue value =
                trevn::setting_value_from_toml<ReaderFail>(c.decl, *table.get("v"), "v");
            EXPECT_EQ(std::optional<SettingValue>(value), c.value) << c.toml;
        } catch (const ReaderFail& fail) {
            // A refusal is right just for rows without a value. The line must keep its default 0,
            // so the reader fills in no position here.
            EXPECT_FALSE(c.value) << c.toml << ": " << fail.message;
            EXPECT_EQ(fail.message, c.error) << c.toml;
            EXPECT_EQ(fail.line, 0u);
        }
    }
}

TEST(SettingValue, WritesTomlText) {
    SettingDecl e = decl_of(SettingType::Enum);
    struct Case {
        SettingDecl decl;
        SettingValue value;
        std::string text;
    };
    // Float text keeps its point, since a bare 3 would be an integer in TOML. An Enum index is
    // written as its quoted name, but 7 has no name and comes out as a bare number, a form the
    // TOML reader refuses for an Enum.
    const Case cases[] = {
        {decl_of(SettingType::Bool), integer(1), "true"},
        {decl_of(SettingType::Bool), integer(0), "false"},
        {decl_of(SettingType::Int), integer(-5), "-5"},
        {decl_of(SettingType::Float), number(3.0), "3.0"},
        {decl_of(SettingType::Float), number(0.25), "0.25"},
        {e, integer(1), "\"en\""},
        {e, integer(7), "7"},
        {decl_of(SettingType::String), text("say \"hi\"\n"), "\"say \\\"hi\\\"\\n\""},
        {decl_of(SettingType::Key), integer(0), "\"\""},
        {decl_of(SettingType::Key), integer(0x37B), "\"Ctrl+Shift+F12\""},
        {decl_of(static_cast<SettingType>(9)), integer(1), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trevn::setting_value_text(c.decl, c.value), c.text);
    EXPECT_EQ(trevn::option_names_text(e), "game, en, fr");
    EXPECT_EQ(trevn::option_names_text(decl_of(SettingType::Int)), "");
}

TEST(SettingValue, EnvironmentNames) {
    // The prefix, plugin id and setting name are joined by underscores, with letters raised and
    // hyphens turned into underscores.
    EXPECT_EQ(trevn::setting_env_name("trevn-overlay", "panel_key"),
              "TREVN_TREVN_OVERLAY_PANEL_KEY");
    EXPECT_EQ(trevn::setting_env_name("my-mod2", "x9"), "TREVN_MY_MOD2_X9");
    // Only ASCII letters change; other bytes are copied.
    EXPECT_EQ(trevn::setting_env_name("a.b", "\xC3\xA9"), "TREVN_A.B_\xC3\xA9");
    // Different settings of different plugins can meet in one name; the loader has to see
    // that the names are equal to refuse the variable for both.
    EXPECT_EQ(trevn::setting_env_name("a-b", "c"), "TREVN_A_B_C");
    EXPECT_EQ(trevn::setting_env_name("a", "b_c"), "TREVN_A_B_C");
}

TEST(SettingValue, AffectsGameplayFollowsItsOwner) {
    trevn::Manifest manifest;
    manifest.affects_gameplay = true;
    trevn::ModuleDecl quiet;
    quiet.id = "quiet";
    quiet.affects_gameplay = false;
    trevn::ModuleDecl loud;
    loud.id = "loud";
    loud.affects_gameplay = true;
    manifest.modules = {quiet, loud};
    // Copied after modules is filled, so both manifests hold the same two modules and differ in
    // their own flag alone.
    trevn::Manifest calm = manifest;
    calm.affects_gameplay = false;

    struct Case {
        const trevn::Manifest* manifest;
        SettingType type;
        std::string module;
        std::optional<bool> own;
        bool expected;
    };
    // A setting belongs to its named module, or to the manifest when module is empty. An owner
    // that does not affect gameplay, or a module id that is not found, gives false whatever the
    // setting says. Otherwise the setting's own flag decides; without one, a Bool or Enum counts
    // as true and a Key as false. A setting of loud is true even under calm, since the manifest's
    // flag does not override the module's.
    const Case cases[] = {
        {&manifest, SettingType::Bool, "", std::nullopt, true},
        {&manifest, SettingType::Key, "", std::nullopt, false},
        {&manifest, SettingType::Key, "", true, true},
        {&manifest, SettingType::Int, "", false, false},
        {&calm, SettingType::Bool, "", true, false},
        {&calm, SettingType::Bool, "loud", std::nullopt, true},
        {&manifest, SettingType::Bool, "quiet", true, false},
        {&manifest, SettingType::Bool, "missing", true, false},
        {&manifest, SettingType::Enum, "loud", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SettingDecl decl = decl_of(c.type);
        decl.module = c.module;
        decl.affects_gameplay = c.own;
        EXPECT_EQ(trevn::setting_affects_gameplay(decl, *c.manifest), c.expected)
            << c.module << " " << static_cast<int>(c.type);
    }
}

}  // namespace
