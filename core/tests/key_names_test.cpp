/*
 * Checks the conversion between key codes and their text in both directions, for single keys and
 * for chords with modifiers. A chord code holds the key in its low byte and adds 0x100 for Shift,
 * 0x200 for Ctrl and 0x400 for Alt. Writing yields one fixed spelling, while parsing accepts other
 * cases and modifier orders.
 */
#include "core/formats/key_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(KeyNames, ChordTextRoundTrips) {
    struct Case {
        std::int64_t code;
        const char* text;
    };
    // 0x37B is 0x200 + 0x100 + 0x7B, so Ctrl, Shift and F12. Text lists modifiers as Ctrl, Shift,
    // Alt, whatever order they were typed in.
    const Case cases[] = {
        {0x41, "A"},
        {0x37B, "Ctrl+Shift+F12"},
        {0x509, "Shift+Alt+Tab"},
        {0x160, "Shift+Numpad0"},
        {0x730, "Ctrl+Shift+Alt+0"},
        {0x270, "Ctrl+F1"},
        {0x487, "Alt+F24"},
        {0x0DE, "Quote"},
        {0x208, "Ctrl+Backspace"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::key_chord_text(c.code), c.text) << std::hex << c.code;
        EXPECT_EQ(trevn::parse_key_chord(c.text), c.code) << c.text;
    }
}

TEST(KeyNames, CodesThatAreNoBindingHaveNoText) {
    // 0x700 has three modifiers but no key, and the low byte of 0x60C has no name. 2048 lies above
    // the modifier bits, so adding it spoils even the valid key 0x41.
    const std::int64_t codes[] = {0,    -1,   -0x37B, 0x700, 0x100,      0x60C,
                                  0x6C, 0x5B, 0x10,   2048,  2048 + 0x41};
    for (std::int64_t code : codes) EXPECT_EQ(trevn::key_chord_text(code), "") << code;
}

TEST(KeyNames, ParsesChordsInAnyCaseAndModifierOrder) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> code;
    };
    // Empty text parses to 0, the code without a binding, while malformed text gives nullopt.
    // Control is another spelling of Ctrl, so "Ctrl+Control+A" repeats a modifier and is refused.
    const Case cases[] = {
        {"ctrl+shift+f12", 0x37B},     {"Shift+Control+F12", 0x37B},     {"CTRL+SHIFT+F12", 0x37B},
        {"Alt+Shift+Tab", 0x509},      {"alt+ctrl+shift+pageup", 0x721}, {"", 0},
        {"Ctrl+Ctrl+A", std::nullopt}, {"Ctrl+Control+A", std::nullopt}, {"Ctrl+", std::nullopt},
        {"Ctrl", std::nullopt},        {"Shift", std::nullopt},          {"+A", std::nullopt},
        {"Ctrl++", std::nullopt},      {"Win+A", std::nullopt},          {"Ctrl+Foo", std::nullopt},
        {"Ctrl +A", std::nullopt},     {"Ctrl+F25", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(trevn::parse_key_chord(c.text), c.code) << c.text;
}

TEST(KeyNames, ParsesKeyNames) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> code;
    };
    // A lone "f" is the letter, while F with a number from 1 to 24 is 0x70 + number - 1, so F10 is
    // 0x79. A leading zero is refused.
    const Case cases[] = {
        {"a", 0x41},
        {"Z", 0x5A},
        {"7", 0x37},
        {"f", 0x46},
        {"f1", 0x70},
        {"F9", 0x78},
        {"f24", 0x87},
        {"F10", 0x79},
        {"F0", std::nullopt},
        {"F25", std::nullopt},
        {"F09", std::nullopt},
        {"F1a", std::nullopt},
        {"numpadadd", 0x6B},
        {"PAGEUP", 0x21},
        {"Quote", 0xDE},
        {";", std::nullopt},
        {"", std::nullopt},
        {"Numpad", std::nullopt},
        {"ctrl", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(trevn::parse_key_name(c.text), c.code) << c.text;
}

// Every key with a name reads back from its name, and the name set is exactly the digits,
// letters, F1-F24 and the 46 named keys.
TEST(KeyNames, EveryNameReadsBackAsItsCode) {
    int named = 0;
    for (std::uint32_t code = 0; code < 256; ++code) {
        const std::string name = trevn::key_name(code);
        if (name.empty()) continue;
        ++named;
        // Two codes sharing a name would fail here, as a name parses to one code only.
        EXPECT_EQ(trevn::parse_key_name(name), code) << name;
    }
    EXPECT_EQ(named, 10 + 26 + 24 + 46);
    EXPECT_EQ(trevn::key_name(0x87), "F24");
    EXPECT_EQ(trevn::key_name(0x6F), "NumpadDivide");
    EXPECT_EQ(trevn::key_name(0x6C), "");
}

}  // namespace
