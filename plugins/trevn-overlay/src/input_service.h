#pragma once
// trevn-overlay.input: the table other plugins call to bind keys and mouse buttons, ask who
// holds the input and whether a chord is held.
#include <cstdint>

#include "trevn/trevn_overlay.h"

namespace overlay {

inline constexpr std::uint32_t kCapturePanelOpen = TREVN_INPUT_PANEL_OPEN;
inline constexpr std::uint32_t kCaptureOverlayKeyboard = TREVN_INPUT_OVERLAY_KEYBOARD;
inline constexpr std::uint32_t kCaptureOverlayMouse = TREVN_INPUT_OVERLAY_MOUSE;
inline constexpr std::uint32_t kCaptureGameTextField = TREVN_INPUT_GAME_TEXT_FIELD;
inline constexpr std::uint32_t kCaptureGameShortcuts = TREVN_INPUT_GAME_SHORTCUT_EDITOR;
inline constexpr std::uint32_t kCaptureGameUnknown = TREVN_INPUT_GAME_UNKNOWN;
// Who may hold the keys: a key binding fires only while none of them does.
inline constexpr std::uint32_t kCaptureKeyboardHolders =
    kCapturePanelOpen | kCaptureOverlayKeyboard | kCaptureGameTextField | kCaptureGameShortcuts;

// Who holds the keyboard and the mouse now, as capture_flags answers.
std::uint32_t input_capture_flags() noexcept;

// The service's is_down: 1 while the key and the modifiers it asks for are held and neither
// the overlay nor the game holds that kind of input.
int input_is_down(std::uint64_t key) noexcept;

// The table registered as trevn-overlay.input version 1.
const TrevnOverlayInputApi& input_api();

}  // namespace overlay
