#pragma once
// The plugin's state, one instance made when the DLL is loaded and never freed: the game's
// threads run the hooks until the process ends, after any destructor of ours could run.
#include <atomic>
#include <cstdint>

#include "file_modes.h"
#include "mode_registry.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_game.h"
#include "trevn/trevn_overlay.h"

namespace trevn_map {

// The game's functions the plugin calls, by the signatures of its symbols.toml.
using CstringFromTextFn = void* (*)(void* out, const char* text);
using TextAppendFn = void* (*)(void* text, const char* data, uint64_t size);
using SetCurrentMapModeFn = void (*)(void* session, int32_t mode, uint8_t a, uint8_t b);
using SetMapModeDirtyFn = void (*)(void* session, int32_t mode);

// Where the game keeps what the plugin reads, taken at load.
struct GamePlaces {
    uintptr_t root_pointer = 0;  // the address of the global that holds the game root
    uint64_t session_offset = 0x1E00;
    uint64_t map_mode_offset = 0;    // the session's current map mode (int32)
    uintptr_t map_pointer = 0;       // the address of the global that holds the map
    uint64_t map_provinces = 0x6F0;  // the map's province array: begin, end
    unsigned province_shift = 4;
    uint64_t province_magic = 0x8A3F37EC8C54C121ull;
    uint64_t province_id_offset = 0x20;
    const void* tabs[4] = {};  // the game's arrays of tabs 1 to 4
    CstringFromTextFn cstring_from_text = nullptr;
    TextAppendFn text_append = nullptr;
    SetMapModeDirtyFn set_map_mode_dirty = nullptr;
    SetCurrentMapModeFn set_current_map_mode = nullptr;
};

struct MapState {
    ModeRegistry registry;
    // The game's text: UTF-8 when Oru says so, else Windows-1252. Decided at load, before the
    // service is offered.
    bool utf8 = false;
    // Set while another program's map-mode hooks are present: the hooks pass everything to
    // the game, registrations and show requests are refused.
    std::atomic<bool> refused{false};
    // Other plugins' tables; each may be absent.
    const TrevnGameWorldApi* world = nullptr;
    const TrevnOverlayPanelApi* panel = nullptr;
    GamePlaces places;

    // The hooks: their originals are the game's functions (the previous call target for the
    // settings writer's call).
    trevn::Hook map_color_hook;
    trevn::Hook label_hook;
    trevn::Hook sprite_hook;
    trevn::Hook settings_call_hook;
    trevn::Hook add_modes_hook;
    trevn::Hook tooltip_hook;

    // The session, as the session handler sets it. The count is stored before the flag is
    // set and cleared after it: a reader that sees the flag sees the session's count.
    std::atomic<bool> in_session{false};
    std::atomic<int32_t> province_count{0};  // 0 while unknown
    // The plugin mode the map shows; null while a game mode is shown or no session runs.
    std::atomic<ModeRecord*> shown{nullptr};

    // The hooks' counters, reported and reset at session end.
    std::atomic<uint64_t> paints{0};
    std::atomic<uint64_t> tooltips{0};
    // The province and mode of the last tooltip asked for: the province is stored before
    // the mode (release), and the frame step exchanges the mode before it reads the province.
    std::atomic<int32_t> last_province{0};
    std::atomic<ModeRecord*> last_mode{nullptr};

    // The buttons of each tab: the game's entries followed by those of plugin modes. Shared by
    // every call for a tab: the game makes the buttons of one tab on one thread at a time.
    int32_t buttons[4][128] = {};

    // The frame step's own, on the game's main thread.
    bool no_colour_squares = false;  // the overlay refused colour rows once
    bool show_faulted = false;       // set_current_map_mode faulted in this session
    bool fault_drop_logged = false;  // a request dropped for it was logged

    // Modes of mods' rule files, from trevn-game.ready on; on the game's main thread alone.
    FileModes file_modes;
};

MapState& map_state();
// For tests: a fresh state from now on. The old one is kept, as a thread may still use it.
void renew_map_state();

}  // namespace trevn_map
