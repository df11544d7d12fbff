/*
 * Builds the table of addresses and offsets through which the game's state is reached. Required
 * entries are read first, without a presence test, so a missing one ends the read by an exception.
 * Optional groups follow, each filled only when its tested symbols are present; otherwise its
 * fields keep their defaults. Nothing here calls the game's functions or reads its objects.
 */
#include "game_layout.h"

#include "game_symbols.hpp"

namespace trevn_game {
namespace {

// The in-game session's class is found through one of its virtuals: the slot at +0x100.
constexpr uintptr_t kSpeedSlotInVtable = 0x100;

// Keeps the low 32 bits, so it suits offsets inside an object, not full addresses.
uint32_t offset_value(const trevn::Host& host, const auto& symbol, const char* value) {
    return static_cast<uint32_t>(host.symbol_value(symbol, value));
}

// Fn is a function type, not a pointer: bool(void*) yields bool (*)(void*). The cast checks
// nothing, so Fn must match the game function's real signature.
template <class Fn>
Fn* function_at(const trevn::Host& host, const auto& symbol) {
    return reinterpret_cast<Fn*>(host.address_of(symbol));
}

}  // namespace

GameLayout read_layout(const trevn::Host& host) {
    GameLayout layout;
    layout.ready_flag = trevn::symbol_address(sym::ready_flag);
    layout.root = trevn::symbol_address(sym::root);
    layout.speed_object = offset_value(host, sym::speed_object, "speed");

    // The symbol gives the slot's address, so stepping back 0x100 bytes reaches the table's start:
    // a slot at 0x5100 gives 0x5000. The char cast makes the subtraction count bytes.
    layout.session_vtable =
        static_cast<const char*>(host.address_of(sym::session_speed_slot)) - kSpeedSlotInVtable;
    layout.is_multiplayer = function_at<bool(void*)>(host, sym::is_multiplayer);
    layout.frontend_vtable = host.address_of(sym::frontend_vtable);
    layout.frontend_state = offset_value(host, sym::frontend_state, "state");

    // The flag and pause symbols are tested for presence only; their offsets are the header's
    // constants.
    if (host.has(sym::oos_handler) && host.has(sym::oos_flag) && host.has(sym::oos_pause)) {
        layout.oos_handler = offset_value(host, sym::oos_handler, "handler");
        layout.has_out_of_sync = true;
    } else {
        host.log(TREVN_LOG_INFO,
                 "the out-of-sync symbols are absent on this build: out_of_sync() stays 0");
    }
    if (host.has(sym::speed_of_root) && host.has(sym::is_paused)) {
        layout.is_paused = function_at<bool(void*)>(host, sym::is_paused);
        layout.has_speed_and_pause = true;
    } else {
        host.log(TREVN_LOG_INFO,
                 "the speed and pause symbols are absent on this build: speed() and paused() "
                 "answer 0");
    }
    if (host.has(sym::physfs_get_write_dir)) {
        layout.write_dir = function_at<const char*()>(host, sym::physfs_get_write_dir);
    } else {
        host.log(TREVN_LOG_INFO,
                 "PHYSFS_getWriteDir is absent on this build: user_dir() answers NULL");
    }
    // Both symbols must exist before any field is set, so has_keyboard never accompanies a partly
    // read group.
    if (host.has(sym::gui_text_receiver) && host.has(sym::gui_shortcut_pick)) {
        layout.gui = reinterpret_cast<const volatile uintptr_t*>(trevn::symbol_address(sym::gui));
        layout.gui_receiver = offset_value(host, sym::gui_text_receiver, "receiver");
        layout.shortcut_enabled = offset_value(host, sym::gui_shortcut_pick, "enabled");
        layout.shortcut_listeners = offset_value(host, sym::gui_shortcut_pick, "listeners");
        layout.has_keyboard = true;
    } else {
        host.log(TREVN_LOG_INFO,
                 "the GUI's keyboard symbols are absent on this build: keyboard() answers 0");
    }
    if (host.has(sym::restart_store) && host.has(sym::resign_check)) {
        layout.resign = offset_value(host, sym::resign_check, "resign");
        layout.has_restart = true;
    } else {
        host.log(TREVN_LOG_INFO,
                 "the restart symbols are absent on this build: restart() answers unsupported");
    }
    // When absent, the address stays 0 and no line is logged.
    if (host.has(sym::idea_modifiers_loop)) {
        // The call inside the loop returns 0x14 bytes into it.
        layout.idea_loop_return =
            reinterpret_cast<uintptr_t>(host.address_of(sym::idea_modifiers_loop)) + 0x14;
    }

    // Without game information the image base is 0.
    const TrevnGameInfo* game = trevn::Host::table().game;
    layout.image_base = reinterpret_cast<uintptr_t>(game != nullptr ? game->image_base : nullptr);
    return layout;
}

}  // namespace trevn_game
