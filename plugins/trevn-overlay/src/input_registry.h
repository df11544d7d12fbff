#pragma once
// What the overlay keeps of the player's keys for trevn-overlay.input: which keys and mouse
// buttons are down now, as the game window's messages said; the plugins' bindings; and the
// presses that wait for the game's main thread.
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "trevn/trevn_overlay.h"

// One binding of a plugin; plugins hold its address. Never freed while the process runs: an
// unbound binding stays, inactive and without a chord, so a stale handle is safe to pass.
struct TrevnOverlayBinding {
    std::uint64_t chord = 0;  // 0: none
    std::uint32_t mode = 0;   // TREVN_INPUT_HIDE_FROM_GAME, TREVN_INPUT_REPEATS
    TrevnInputFn callback = nullptr;
    void* user = nullptr;
    bool active = false;
};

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

// A modifier as the window's messages left it, or as Windows reports it for this thread.
bool modifier_held(const KeyDownTable& keys, int key);

// A key or button press as the window procedure sees it.
struct KeyPress {
    std::uint32_t code = 0;
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool repeat = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// What a press matched: the binding, whether the game must not see the press, and whether
// its callback gets it (with the event).
struct MatchResult {
    TrevnOverlayBinding* binding = nullptr;
    bool swallow = false;
    bool deliver = false;
    TrevnInputEvent event{};
    bool matched = false;
};

inline constexpr std::size_t kMaxBindings = 256;
inline constexpr std::size_t kMaxQueuedPresses = 256;

// A key value a binding may carry: 1 to 2047, its code neither 0 nor a modifier or Windows
// key.
bool valid_key(std::uint64_t key) noexcept;

class InputRegistry {
public:
    KeyDownTable keys;

    // The service's bind, rebind and unbind, but for the check of trevn-game; a key is taken
    // when it is the overlay's panel key or another active binding's chord. Allocation
    // failures throw.
    TrevnResult bind(std::uint64_t key, std::uint32_t mode, TrevnInputFn callback, void* user,
                     TrevnOverlayBinding** out);
    TrevnResult rebind(TrevnOverlayBinding* binding, std::uint64_t key);
    TrevnResult unbind(TrevnOverlayBinding* binding);

    // The active binding whose chord is exactly the press's, given who holds the input
    // (capture_flags bits) and the game's frame.
    MatchResult match(const KeyPress& press, std::uint32_t flags, std::uint64_t frame);

    // The callback and user value of a binding that is still active; false otherwise.
    bool callback_of(const TrevnOverlayBinding* binding, TrevnInputFn& callback, void*& user);

    // No bindings, no keys down; for the tests.
    void reset();

private:
    // With the mutex held.
    TrevnOverlayBinding* find(const TrevnOverlayBinding* binding);
    bool taken(std::uint64_t key, const TrevnOverlayBinding* except) const;

    std::mutex mutex_;
    std::deque<TrevnOverlayBinding> bindings_;
};

InputRegistry& input_registry();

// Offers a key or button message of the game window to the plugins' key bindings; true when
// a binding took it and asks to hide it from the game.
bool on_key_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// A matched press for delivery on the game's main thread: appended to the queue (at most 256
// wait; more are dropped), and the first after an empty queue asks trevn-game for one run of
// deliver_input_events. Without trevn-game, when trevn-game refuses, or without memory the
// presses are dropped.
void queue_input_event(const MatchResult& result) noexcept;
// The work item on the game's main thread: every queued press to its binding's callback, if
// the binding is still active, with no overlay lock held.
void deliver_input_events(void* unused) noexcept;

// The presses waiting; for the tests.
std::size_t queued_presses();
void reset_input_queue();

}  // namespace overlay
