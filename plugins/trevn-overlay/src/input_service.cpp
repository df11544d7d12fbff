/*
 * Answers the calls that plugins make through the trevn-overlay.input table. Binding calls go on
 * to the shared InputRegistry inside guarded_entry, because the registry throws when an allocation
 * fails. The held-key question first works out who holds the input and only then reads the
 * registry's key table, so a key that is physically down still reads as up while someone else has
 * it.
 */
#include "input_service.h"

#include <windows.h>

#include "input_registry.h"
#include "key_chords.h"
#include "overlay_state.h"
#include "service_guard.h"

namespace overlay {
namespace {

// trevn-game's table reports the game's keyboard from this size on.
constexpr std::uint64_t kGameWithKeyboard = 80;

std::uint32_t slot_capture_flags() {
    return input_capture_flags();
}

TrevnResult slot_bind(std::uint64_t key, std::uint32_t mode, TrevnInputFn callback, void* user,
                      TrevnOverlayBinding** out) {
    return guarded_entry([&] {
        // Presses reach plugins on the game's main thread, which only trevn-game offers.
        if (state().game.load() == nullptr) return TREVN_ERROR_UNSUPPORTED;
        return input_registry().bind(key, mode, callback, user, out);
    });
}

TrevnResult slot_rebind(TrevnOverlayBinding* binding, std::uint64_t key) {
    return guarded_entry([&] { return input_registry().rebind(binding, key); });
}

TrevnResult slot_unbind(TrevnOverlayBinding* binding) {
    return guarded_entry([&] { return input_registry().unbind(binding); });
}

int slot_is_down(std::uint64_t key) {
    return input_is_down(key);
}

constexpr TrevnOverlayInputApi kInputApi = {
    sizeof(TrevnOverlayInputApi),
    slot_capture_flags,
    slot_bind,
    slot_rebind,
    slot_unbind,
    slot_is_down,
};

}  // namespace

std::uint32_t input_capture_flags() noexcept {
    const State& s = state();
    std::uint32_t flags = 0;
    if (s.panel_open.get()) flags |= kCapturePanelOpen;
    // What the overlay wants counts only while it is visible; wants left set on a hidden overlay
    // must not block the plugins' keys.
    if (s.visible.get()) {
        if (s.want_keyboard.get() || s.want_text_input.get()) flags |= kCaptureOverlayKeyboard;
        if (s.want_mouse.get()) flags |= kCaptureOverlayMouse;
    }
    const TrevnGameApi* game = s.game.load();
    std::uint32_t bits = 0;
    // The order matters: size is tested before the keyboard member is read, since a smaller table
    // may end before it.
    if (game == nullptr || game->size < kGameWithKeyboard || game->keyboard == nullptr ||
        game->keyboard(&bits) == 0) {
        // The overlay's own bits survive an unknown game state. This bit is not among
        // kCaptureKeyboardHolders, so it does not make input_is_down answer 0.
        return flags | kCaptureGameUnknown;
    }
    if ((bits & TREVN_GAME_KEYBOARD_TEXT_FIELD) != 0) flags |= kCaptureGameTextField;
    if ((bits & TREVN_GAME_KEYBOARD_SHORTCUT_EDITOR) != 0) flags |= kCaptureGameShortcuts;
    return flags;
}

int input_is_down(std::uint64_t key) noexcept {
    if (!valid_key(key)) return 0;
    const auto code = static_cast<std::uint32_t>(key & 0xFF);
    const std::uint32_t flags = input_capture_flags();
    // Mouse buttons and keys have different holders: code 1 is refused only for
    // kCaptureOverlayMouse, so an open panel alone does not block it, while code 65 is refused.
    if ((flags & (mouse_button_key(code) ? kCaptureOverlayMouse : kCaptureKeyboardHolders)) != 0) {
        return 0;
    }
    const KeyDownTable& keys = input_registry().keys;
    if (!keys.is_down(code)) return 0;
    // Only the modifiers asked for are tested, so extra ones do no harm: plain 65 answers 1 with
    // Shift down too, unlike the exact chord_matches.
    if ((key & TREVN_KEY_SHIFT) != 0 && !modifier_held(keys, VK_SHIFT)) return 0;
    if ((key & TREVN_KEY_CTRL) != 0 && !modifier_held(keys, VK_CONTROL)) return 0;
    if ((key & TREVN_KEY_ALT) != 0 && !modifier_held(keys, VK_MENU)) return 0;
    return 1;
}

const TrevnOverlayInputApi& input_api() {
    return kInputApi;
}

}  // namespace overlay
