#pragma once
// What the overlay keeps of the player's keys for trevn-overlay.input: which keys and mouse
// buttons are down now, as the game window's messages said.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace overlay {

// One entry per virtual-key code. The window procedure writes it; any thread may read it.
class KeyDownTable {
public:
    // Codes of 256 and above are ignored.
    void set(std::uint32_t code, bool down) noexcept {
        if (code < keys_.size()) keys_[code].store(down ? 1 : 0, std::memory_order_relaxed);
    }
    bool is_down(std::uint32_t code) const noexcept {
        return code < keys_.size() && keys_[code].load(std::memory_order_relaxed) != 0;
    }
    void clear() noexcept {
        for (std::atomic<std::uint8_t>& key : keys_) key.store(0, std::memory_order_relaxed);
    }

private:
    std::array<std::atomic<std::uint8_t>, 256> keys_{};
};

struct InputRegistry {
    KeyDownTable keys;
};

InputRegistry& input_registry();

// Offers a key or button message of the game window to the plugins' key bindings; true when
// a binding took it and asks to hide it from the game.
bool on_key_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace overlay
