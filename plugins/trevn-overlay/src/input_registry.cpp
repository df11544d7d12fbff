/*
 * Turns key-down and mouse-button-down messages into calls of the callbacks plugins bound to
 * chords. on_key_message describes the press, the registry looks its chord up under its own mutex,
 * and the match goes into a queue with a second mutex. deliver_input_events later empties that
 * queue on the game's main thread and calls the callbacks with neither mutex held. Whether the
 * game sees the message is settled at once, from the binding's mode, without waiting for the
 * callback. A binding's handle is the address of its entry, so entries must stay in place while
 * others are added.
 */
#include "input_registry.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "input_service.h"
#include "key_chords.h"
#include "overlay_state.h"
#include "window_hooks.h"

namespace overlay {
namespace {

// The binding pointer serves only as a handle: delivery looks it up again before using it.
struct QueuedPress {
    TrevnOverlayBinding* binding = nullptr;
    TrevnInputEvent event{};
};

// The presses waiting for the game's main thread, under a mutex of their own (never taken
// with the registry's).
struct InputQueue {
    std::mutex mutex;
    std::vector<QueuedPress> pending;
};

InputQueue& input_queue() {
    static InputQueue queue;
    return queue;
}

KeyPress press_of(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const KeyDownTable& keys = input_registry().keys;
    KeyPress press;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        press.code = static_cast<std::uint32_t>(wparam);
        // Bit 30 of a key-down's lparam is set when the key was already down, which marks
        // auto-repeat.
        press.repeat = (lparam & (LPARAM{1} << 30)) != 0;
        // Key messages carry no cursor position, so it is asked for here; if that fails, x and y
        // keep their defaults.
        POINT cursor{};
        if (GetCursorPos(&cursor) && ScreenToClient(window, &cursor)) {
            press.x = cursor.x;
            press.y = cursor.y;
        }
        press.shift = modifier_held(keys, VK_SHIFT);
        press.ctrl = modifier_held(keys, VK_CONTROL);
    } else {
        press.code = static_cast<std::uint32_t>(mouse_button_code(message, wparam));
        press.x = GET_X_LPARAM(lparam);
        press.y = GET_Y_LPARAM(lparam);
        press.shift = (wparam & MK_SHIFT) != 0 || keys.is_down(VK_SHIFT);
        press.ctrl = (wparam & MK_CONTROL) != 0 || keys.is_down(VK_CONTROL);
    }
    // Mouse messages have no Alt flag in wparam, so both kinds of press ask here.
    press.alt = modifier_held(keys, VK_MENU);
    return press;
}

}  // namespace

bool modifier_held(const KeyDownTable& keys, int key) {
    return keys.is_down(static_cast<std::uint32_t>(key)) || GetKeyState(key) < 0;
}

bool valid_key(std::uint64_t key) noexcept {
    // 2047 is eleven bits: the key code in the low byte and three bits above it. 321 (0x141) is
    // key code 0x41 with bit 8 set; 2048 is refused.
    return key >= 1 && key <= 2047 && chord_key(static_cast<std::uint32_t>(key & 0xFF));
}

InputRegistry& input_registry() {
    static InputRegistry registry;
    return registry;
}

// Called with mutex_ held. Unbound entries are found too, so callers check active themselves.
TrevnOverlayBinding* InputRegistry::find(const TrevnOverlayBinding* binding) {
    // Compared by address only: a handle that is not one of ours is never read.
    for (TrevnOverlayBinding& known : bindings_) {
        if (&known == binding) return &known;
    }
    return nullptr;
}

// Called with mutex_ held. The panel's own key counts as taken; `except` lets a binding be given
// the chord it already has.
bool InputRegistry::taken(std::uint64_t key, const TrevnOverlayBinding* except) const {
    if (static_cast<std::int64_t>(key) == state().panel_key.load()) return true;
    return std::any_of(bindings_.begin(), bindings_.end(), [&](const TrevnOverlayBinding& b) {
        return &b != except && b.active && b.chord == key;
    });
}

TrevnResult InputRegistry::bind(std::uint64_t key, std::uint32_t mode, TrevnInputFn callback,
                                void* user, TrevnOverlayBinding** out) {
    if (out == nullptr || callback == nullptr || mode > 3 || (key != 0 && !valid_key(key))) {
        return TREVN_ERROR_INVALID_ARGUMENT;
    }
    const std::lock_guard hold(mutex_);
    // Unbound entries still count towards the limit, since unbind keeps them in the list.
    if (bindings_.size() >= kMaxBindings) return TREVN_ERROR_OUT_OF_MEMORY;
    const bool conflict = key != 0 && taken(key, nullptr);
    TrevnOverlayBinding& binding = bindings_.emplace_back();
    // On a conflict the binding is still made and handed out, without a key, so the plugin can
    // rebind it later. Key 0 asks for the same state without an error.
    binding.chord = conflict ? 0 : key;
    binding.mode = mode;
    binding.callback = callback;
    binding.user = user;
    binding.active = true;
    *out = &binding;
    return conflict ? TREVN_ERROR_CONFLICT : TREVN_OK;
}

TrevnResult InputRegistry::rebind(TrevnOverlayBinding* handle, std::uint64_t key) {
    if (handle == nullptr || (key != 0 && !valid_key(key))) return TREVN_ERROR_INVALID_ARGUMENT;
    const std::lock_guard hold(mutex_);
    TrevnOverlayBinding* binding = find(handle);
    if (binding == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!binding->active) return TREVN_ERROR_NOT_FOUND;
    if (key != 0 && taken(key, binding)) {
        // A refused rebind also takes away the key the binding had before.
        binding->chord = 0;
        return TREVN_ERROR_CONFLICT;
    }
    binding->chord = key;
    return TREVN_OK;
}

TrevnResult InputRegistry::unbind(TrevnOverlayBinding* handle) {
    if (handle == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    const std::lock_guard hold(mutex_);
    TrevnOverlayBinding* binding = find(handle);
    if (binding == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!binding->active) return TREVN_ERROR_NOT_FOUND;
    // The entry stays: a press still queued for it is skipped at delivery, and a second unbind
    // answers not found instead of invalid argument.
    binding->active = false;
    binding->chord = 0;
    return TREVN_OK;
}

MatchResult InputRegistry::match(const KeyPress& press, std::uint32_t flags, std::uint64_t frame) {
    MatchResult result;
    if (!chord_key(press.code)) return result;
    // Mouse buttons are held back only by the overlay's mouse capture, other keys only by the
    // keyboard holders.
    const std::uint32_t held = mouse_button_key(press.code) ? (flags & kCaptureOverlayMouse)
                                                            : (flags & (kCaptureKeyboardHolders));
    if (held != 0) return result;
    const auto chord =
        static_cast<std::uint64_t>(make_chord(press.code, press.shift, press.ctrl, press.alt));
    {
        const std::lock_guard hold(mutex_);
        const auto found = std::find_if(
            bindings_.begin(), bindings_.end(),
            [&](const TrevnOverlayBinding& b) { return b.active && b.chord == chord; });
        if (found == bindings_.end()) return result;
        result.binding = &*found;
        // Hiding and delivering are independent: with only the hide flag, a held key's repeats are
        // kept from the game, yet the callback runs just for the first press.
        result.swallow = (found->mode & TREVN_INPUT_HIDE_FROM_GAME) != 0;
        result.deliver = !press.repeat || (found->mode & TREVN_INPUT_REPEATS) != 0;
    }
    // A repeat that is neither delivered nor hidden is the game's alone.
    if (!result.deliver && !result.swallow) return MatchResult{};
    result.matched = true;
    result.event.size = sizeof(TrevnInputEvent);
    result.event.flags = press.repeat ? TREVN_INPUT_EVENT_REPEAT : 0;
    result.event.chord = chord;
    result.event.x = press.x;
    result.event.y = press.y;
    result.event.frame = frame;
    return result;
}

// Copies the callback out under the lock so the caller can run it after release; a callback may
// then bind or unbind without deadlocking on mutex_.
bool InputRegistry::callback_of(const TrevnOverlayBinding* handle, TrevnInputFn& callback,
                                void*& user) {
    const std::lock_guard hold(mutex_);
    const TrevnOverlayBinding* binding = find(handle);
    if (binding == nullptr || !binding->active) return false;
    callback = binding->callback;
    user = binding->user;
    return true;
}

// Ends the handles given out so far; queued presses are separate, see reset_input_queue.
void InputRegistry::reset() {
    const std::lock_guard hold(mutex_);
    bindings_.clear();
    keys.clear();
}

// True means the message is to be kept from the game. Key-up and button-up messages are never
// matched.
bool on_key_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN && !is_button_down_message(message)) {
        return false;
    }
    const KeyPress press = press_of(window, message, wparam, lparam);
    const TrevnGameApi* game = state().game.load();
    const std::uint64_t frame = game != nullptr ? game->frame_count() : 0;
    const MatchResult result = input_registry().match(press, input_capture_flags(), frame);
    if (!result.matched) return false;
    if (result.deliver) queue_input_event(result);
    return result.swallow;
}

void queue_input_event(const MatchResult& result) noexcept {
    const TrevnGameApi* game = state().game.load();
    if (game == nullptr) return;
    try {
        InputQueue& queue = input_queue();
        const std::lock_guard hold(queue.mutex);
        // When the queue is full the newest press is dropped, and the waiting ones keep their
        // order.
        if (queue.pending.size() >= kMaxQueuedPresses) return;
        // Only the press that finds the queue empty asks for a run: three presses before the next
        // run make one request and are delivered together.
        const bool was_empty = queue.pending.empty();
        queue.pending.push_back(QueuedPress{result.binding, result.event});
        // trevn-game only pushes the work under its own lock and runs it later, outside it:
        // asking with the queue's mutex held cannot wait for the delivery.
        if (was_empty && game->run_on_main_thread(deliver_input_events, nullptr) != TREVN_OK) {
            // Left in place, the press would keep the queue non-empty, and no later press would
            // ask for a run again.
            queue.pending.clear();
        }
    } catch (...) {
        // Out of memory (or a lock that failed): the press is lost, the game goes on.
    }
}

void deliver_input_events(void*) noexcept {
    std::vector<QueuedPress> presses;
    try {
        InputQueue& queue = input_queue();
        const std::lock_guard hold(queue.mutex);
        // Swapping empties the queue before any callback runs, so a press arriving meanwhile asks
        // for a new run.
        presses.swap(queue.pending);
    } catch (...) {
        return;
    }
    for (const QueuedPress& press : presses) {
        TrevnInputFn callback = nullptr;
        void* user = nullptr;
        try {
            if (!input_registry().callback_of(press.binding, callback, user)) continue;
            // The event lives in this function's local list, so its pointer is good only during
            // the call.
            callback(user, &press.event);
        } catch (...) {
            // A plugin's exception ends its own call, not the others' nor the game's frame.
        }
    }
}

std::size_t queued_presses() {
    InputQueue& queue = input_queue();
    const std::lock_guard hold(queue.mutex);
    return queue.pending.size();
}

// A run already asked for then finds nothing to deliver.
void reset_input_queue() {
    InputQueue& queue = input_queue();
    const std::lock_guard hold(queue.mutex);
    queue.pending.clear();
}

}  // namespace overlay
