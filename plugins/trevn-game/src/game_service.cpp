/*
 * Answers other plugins' calls from the plugin state. Session, date, speed and pause each take a
 * single copy of the shared view, so the running check and the value come from the same read;
 * readiness, menu and frame data come from atomics. Work for the main thread goes through the
 * queue instead. Out pointers may be null, and a 0 answer leaves them untouched, except in paused,
 * which writes 0.
 */
#include "game_service.h"

#include <new>

#include "game_memory.h"
#include "game_plugin.h"
#include "restart.h"

namespace trevn_game {
namespace {

uint32_t is_ready() {
    return game_plugin().frame.ready.load() ? 1 : 0;
}

uint32_t main_thread_id() {
    return game_plugin().frame.main_thread_id.load();
}

uint64_t frame_count() {
    return game_plugin().frame.last_frame_count.load();
}

TrevnResult run_on_main_thread(void (*fn)(void*), void* ctx) {
    if (fn == nullptr) return TREVN_ERROR_INVALID_ARGUMENT;
    try {
        // Closed once the game asked to quit: no frame would ever run the item.
        if (!game_plugin().queue.push(fn, ctx)) return TREVN_ERROR_WRONG_PHASE;
    } catch (const std::bad_alloc&) {
        return TREVN_ERROR_OUT_OF_MEMORY;
    }
    return TREVN_OK;
}

uint32_t session(TrevnGameSession* out) {
    const SharedView view = game_plugin().shared.read();
    if (!view.running) return 0;
    if (out != nullptr) *out = view.session;
    return 1;
}

uint32_t date(TrevnGameDate* out) {
    const SharedView view = game_plugin().shared.read();
    if (!view.running) return 0;
    if (out != nullptr) *out = view.date;
    return 1;
}

uint32_t in_main_menu() {
    const FrameState& frame = game_plugin().frame;
    // A frame nested inside another one hides the menu: with main_menu set and a depth of 1 the
    // answer is 0.
    return frame.main_menu.load() && frame.inner_frame_depth.load() == 0 ? 1 : 0;
}

uint32_t out_of_sync() {
    return game_plugin().events.oos.state.load();
}

struct KeyboardRead {
    const GameLayout& layout;
    uint32_t bits = 0;
    void operator()() {
        const uintptr_t gui = *layout.gui;
        if (gui == 0) return;
        if (game_value<uintptr_t>(gui + layout.gui_receiver) != 0) {
            bits |= TREVN_GAME_KEYBOARD_TEXT_FIELD;
        }
        if (game_value<uint8_t>(gui + layout.shortcut_enabled) != 0 &&
            game_value<uint64_t>(gui + layout.shortcut_listeners) != 0) {
            bits |= TREVN_GAME_KEYBOARD_SHORTCUT_EDITOR;
        }
    }
};

uint32_t keyboard(uint32_t* bits) {
    const GameLayout& layout = game_plugin().layout;
    if (!layout.has_keyboard) return 0;
    KeyboardRead read{layout};
    // A failed read drops bits already gathered: if the text field bit was set before the second
    // read failed, the caller still gets 1, with no bits.
    if (!read_guarded(read)) read.bits = 0;
    if (bits != nullptr) *bits = read.bits;
    return 1;
}

TrevnResult restart(TrevnPlugin* caller, uint32_t flags) {
    return restart_game(caller, flags);
}

uint32_t speed(int32_t* out) {
    const SharedView view = game_plugin().shared.read();
    // A running session whose speed is 0 or below counts as having no speed to report.
    if (!view.running || view.speed <= 0) return 0;
    if (out != nullptr) *out = view.speed;
    return 1;
}

uint32_t paused(int32_t* out) {
    const SharedView view = game_plugin().shared.read();
    const int32_t state = view.running ? view.paused : 0;
    if (out != nullptr) *out = state;
    // The raw state goes out while the return is only yes or no: state 2 writes 2 and returns 1.
    return state != 0 ? 1 : 0;
}

const char* user_dir() {
    GamePlugin& plugin = game_plugin();
    return plugin.write_folder.get(plugin.layout.write_dir, plugin.faults);
}

// Filled by position, so the order must follow TrevnGameApi. Swapping entries of equal signature,
// such as speed and paused, would still compile.
constexpr TrevnGameApi kGameApi = {
    sizeof(TrevnGameApi),
    is_ready,
    main_thread_id,
    frame_count,
    run_on_main_thread,
    session,
    date,
    in_main_menu,
    out_of_sync,
    keyboard,
    restart,
    speed,
    paused,
    user_dir,
};

}  // namespace

const TrevnGameApi& game_api() {
    return kGameApi;
}

}  // namespace trevn_game
