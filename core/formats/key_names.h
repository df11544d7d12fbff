#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trevn {

// A key code is a Windows virtual-key code in bits 0-7 with modifier bits above it; 0 means no
// key. The same bits are what plugins read from a key setting.
inline constexpr std::int64_t kKeyShift = 0x100;
inline constexpr std::int64_t kKeyCtrl = 0x200;
inline constexpr std::int64_t kKeyAlt = 0x400;

// The name of a virtual-key code ("A", "F12", "PageUp"), or "" for a key without a name.
std::string key_name(std::uint32_t virtual_key);
// The virtual-key code of a key name, in any ASCII case.
std::optional<std::uint32_t> parse_key_name(std::string_view text);

// "Ctrl+Shift+Alt+<key>" with the modifiers always in that order; "" when the code is no
// key binding (0, out of range, modifiers only, or a key without a name).
std::string key_chord_text(std::int64_t key_code);
// The key code of a chord text with modifiers in any order; "" gives 0 (no key).
std::optional<std::int64_t> parse_key_chord(std::string_view text);

}  // namespace trevn
