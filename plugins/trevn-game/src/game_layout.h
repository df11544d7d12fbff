#pragma once
// Where trevn-game finds the game's state: the offsets and addresses it fixes at load from
// its symbols. Offsets that every build declares alike are constants (the symbols file
// declares them with `is`, so the loader refuses a build where they differ); the others are
// read at load. A group of optional symbols absent on the build leaves its feature off.
#include <cstdint>

#include "trevn/trevn.hpp"

namespace trevn_game {

struct GameLayout {
    // The application.
    uint32_t frame_counter = 0x320;  // uint64
    uint32_t quit_flag = 0x83;       // byte
    uint32_t quit_request = 0x2F8;   // byte
    // The game's ready byte (1: the start-up is done) and the global that holds the root.
    const volatile uint8_t* ready_flag = nullptr;
    const volatile uintptr_t* root = nullptr;
    // The root.
    uint32_t date = 0x1DD0;  // int32 hours
    uint32_t session = 0x1E00;
    uint32_t ironman = 0x24D0;  // byte
    // The in-game session: its class, and its speed object.
    const void* session_vtable = nullptr;
    uint32_t speed_object = 0;
    bool (*is_multiplayer)(void* session) = nullptr;
    // The front end (the main menu and the lobbies) and its state (0 the main menu).
    const void* frontend_vtable = nullptr;
    uint32_t frontend_state = 0;

    // Out of sync: the session's handler with its flag, the speed object's pause for it.
    bool has_out_of_sync = false;
    uint32_t oos_handler = 0;
    uint32_t oos_flag = 0x8;
    uint32_t oos_pause = 0x19;
    // Speed and pause: the root's speed index (0-4) and the game's pause test.
    bool has_speed_and_pause = false;
    uint32_t root_speed = 0x1E08;
    uint32_t player_pause = 0x48;
    bool (*is_paused)(void* game_speed) = nullptr;
    // The write folder.
    const char* (*write_dir)() = nullptr;
    // The GUI's hold on the keyboard: the GUI global, its text receiver, and the shortcut
    // editor's enabled byte and listener count.
    bool has_keyboard = false;
    const volatile uintptr_t* gui = nullptr;
    uint32_t gui_receiver = 0;
    uint32_t shortcut_enabled = 0;
    uint32_t shortcut_listeners = 0;

    // The restart: the application's exit and restart bytes (written together), the in-game
    // session's resign byte.
    bool has_restart = false;
    uint32_t restart_flags = 0x83;
    uint32_t resign = 0;
    // The return address of the call inside the game's idea-modifier loop (0 when absent).
    uintptr_t idea_loop_return = 0;

    uintptr_t image_base = 0;
};

// Reads the layout through the SDK, logging one info line per absent group. Throws
// trevn::Error for a required symbol or value the build lacks.
GameLayout read_layout(const trevn::Host& host);

}  // namespace trevn_game
