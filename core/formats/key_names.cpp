/*
 * Translates key codes to readable text and back. A chord is one number: the low byte holds the
 * virtual key, and modifier bits are combined with it. key_chord_text builds on key_name, and
 * parse_key_chord strips the modifiers before handing the rest to parse_key_name. Both directions
 * compute letters, digits and function keys, and share one table for the other keys.
 */
#include "core/formats/key_names.h"

#include <array>
#include <string>

namespace trevn {
namespace {

struct NamedKey {
    const char* name;
    std::uint32_t code;
};

// Searched from the first row; the first row with a code or name wins.
constexpr std::array<NamedKey, 46> kNamedKeys = {{
    {"Backspace", 0x08},
    {"Tab", 0x09},
    {"Enter", 0x0D},
    {"Pause", 0x13},
    {"CapsLock", 0x14},
    {"Escape", 0x1B},
    {"Space", 0x20},
    {"PageUp", 0x21},
    {"PageDown", 0x22},
    {"End", 0x23},
    {"Home", 0x24},
    {"Left", 0x25},
    {"Up", 0x26},
    {"Right", 0x27},
    {"Down", 0x28},
    {"PrintScreen", 0x2C},
    {"Insert", 0x2D},
    {"Delete", 0x2E},
    {"Numpad0", 0x60},
    {"Numpad1", 0x61},
    {"Numpad2", 0x62},
    {"Numpad3", 0x63},
    {"Numpad4", 0x64},
    {"Numpad5", 0x65},
    {"Numpad6", 0x66},
    {"Numpad7", 0x67},
    {"Numpad8", 0x68},
    {"Numpad9", 0x69},
    {"NumpadMultiply", 0x6A},
    {"NumpadAdd", 0x6B},
    {"NumpadSubtract", 0x6D},
    {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F},
    {"NumLock", 0x90},
    {"ScrollLock", 0x91},
    {"Semicolon", 0xBA},
    {"Equals", 0xBB},
    {"Comma", 0xBC},
    {"Minus", 0xBD},
    {"Period", 0xBE},
    {"Slash", 0xBF},
    {"Backquote", 0xC0},
    {"LeftBracket", 0xDB},
    {"Backslash", 0xDC},
    {"RightBracket", 0xDD},
    {"Quote", 0xDE},
}};

// Changes A to Z only, whatever the locale; the bytes of non-ASCII UTF-8 characters pass through
// unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string key_name(std::uint32_t virtual_key) {
    // For digits and capital letters the virtual key equals the ASCII code, so 0x41 gives "A".
    if ((virtual_key >= 0x30 && virtual_key <= 0x39) ||
        (virtual_key >= 0x41 && virtual_key <= 0x5A)) {
        return std::string(1, static_cast<char>(virtual_key));
    }
    if (virtual_key >= 0x70 && virtual_key <= 0x87) {
        // 0x70 gives "F1" and 0x87 gives "F24".
        return "F" + std::to_string(virtual_key - 0x6F);
    }
    for (const NamedKey& key : kNamedKeys) {
        if (key.code == virtual_key) return key.name;
    }
    return {};
}

std::optional<std::uint32_t> parse_key_name(std::string_view text) {
    const std::string lower = ascii_lower(text);
    if (lower.size() == 1) {
        const char c = lower[0];
        if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 'A');
        if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c);
    }
    // The first digit cannot be 0, so "f05" is no function key, while a lone "f" was already taken
    // as the letter.
    if ((lower.size() == 2 || lower.size() == 3) && lower[0] == 'f' && lower[1] >= '1' &&
        lower[1] <= '9') {
        std::uint32_t number = static_cast<std::uint32_t>(lower[1] - '0');
        bool digits = true;
        if (lower.size() == 3) {
            if (lower[2] >= '0' && lower[2] <= '9') {
                number = number * 10 + static_cast<std::uint32_t>(lower[2] - '0');
            } else {
                digits = false;
            }
        }
        // "F12" gives 0x6F + 12 = 0x7B; "F25" falls through to the table and ends as no key.
        if (digits && number >= 1 && number <= 24) return 0x6F + number;
    }
    for (const NamedKey& key : kNamedKeys) {
        if (ascii_lower(key.name) == lower) return key.code;
    }
    return std::nullopt;
}

std::string key_chord_text(std::int64_t key_code) {
    // Eleven bits are accepted: eight for the key and three above it. Zero gives empty text, which
    // parse_key_chord reads back as 0.
    if (key_code <= 0 || key_code >= 2048) return {};
    const std::string name = key_name(static_cast<std::uint32_t>(key_code & 0xFF));
    if (name.empty()) return {};
    std::string text;
    if (key_code & kKeyCtrl) text += "Ctrl+";
    if (key_code & kKeyShift) text += "Shift+";
    if (key_code & kKeyAlt) text += "Alt+";
    return text + name;
}

std::optional<std::int64_t> parse_key_chord(std::string_view text) {
    // Empty text is a valid answer of 0, unlike nullopt, which marks text that cannot be parsed.
    if (text.empty()) return 0;
    std::int64_t modifiers = 0;
    std::string_view rest = text;
    // Each round consumes one modifier up to a plus sign; they may come in any order, though
    // key_chord_text writes Ctrl, Shift, Alt.
    for (std::size_t plus = rest.find('+'); plus != std::string_view::npos; plus = rest.find('+')) {
        const std::string part = ascii_lower(rest.substr(0, plus));
        std::int64_t bit = 0;
        if (part == "ctrl" || part == "control") {
            bit = kKeyCtrl;
        } else if (part == "shift") {
            bit = kKeyShift;
        } else if (part == "alt") {
            bit = kKeyAlt;
        } else {
            return std::nullopt;
        }
        // A repeated modifier is refused, also under its other spelling, as in "Ctrl+Control+A".
        if (modifiers & bit) return std::nullopt;
        rest = rest.substr(plus + 1);
        // "Ctrl+" names no key.
        if (rest.empty()) return std::nullopt;
        modifiers |= bit;
    }
    const std::optional<std::uint32_t> key = parse_key_name(rest);
    if (!key) return std::nullopt;
    return modifiers | static_cast<std::int64_t>(*key);
}

}  // namespace trevn
