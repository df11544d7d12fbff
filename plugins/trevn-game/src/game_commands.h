#pragma once
// trevn-game.commands over the real game: the game addresses each command type needs, the
// backend that builds the game's own command objects and posts them, and the service's
// registration.
#include <atomic>
#include <cstdint>

#include "commands.h"
#include "trevn/trevn.hpp"

namespace trevn_game {

inline constexpr const char* kCommandsService = "trevn-game.commands";

// Filled once at registration; a type whose symbols are absent keeps a null constructor or
// game function.
struct CommandLayout {
    void* (*allocate)(uint64_t size) = nullptr;
    bool (*post)(void* session, void* command) = nullptr;
    uint32_t game = 0, session = 0;  // the in-game session's game, and that game's session
    uint32_t hotjoin = 0;
    uint32_t server = 0, single_player = 0, posting_window = 0;

    void* (*drill)(void* self, void* unit, uint8_t reason) = nullptr;
    uint32_t drill_size = 0;
    uint8_t drill_reason = 0;
    void* (*split)(void* self, void* unit, int32_t count) = nullptr;
    uint32_t split_size = 0;
    void* (*merge)(void* self, void* list) = nullptr;
    uint32_t merge_size = 0;

    void (*option_selected)(void* window, int32_t option) = nullptr;
    uintptr_t event_window_vtable = 0;
    uint32_t popup_head = 0, node_next = 0;
    uint32_t window_pending = 0, keep_alive = 0, buttons = 0;
    uint32_t button_next = 0, button_name = 0, button_state = 0;

    void* (*speed_up)(void* self) = nullptr;
    void* (*speed_down)(void* self) = nullptr;
    bool (*speed_admin)(void* session) = nullptr;
    uint32_t speed_up_size = 0, speed_down_size = 0;
    uint32_t root_speed = 0, menu = 0, menu_shown = 0;

    void* (*explore)(void* self, void* unit, uint8_t reason, int32_t target,
                     uint32_t mission) = nullptr;
    uint32_t explore_size = 0;
    uint8_t explore_reason = 0;

    bool (*siege_toggle)(void* unit, void* area) = nullptr;
    bool (*suppress_toggle)(void* unit, void* area, const char* text, bool post) = nullptr;
    uint32_t static_part = 0, area = 0;

    void* (*move)(void* self, void* unit, int32_t province, bool clear_previous, bool safe,
                  bool cancel_transport, bool clear_all_but_next) = nullptr;
    uint32_t move_size = 0, is_valid = 0;
};

// The game functions the commands call, each switched off by its first fault: its command
// may be half built, half posted or already the game's, so it is never called again and the
// types that need it answer 10 from then on (main thread).
struct CommandCalls {
    std::atomic<bool> allocate{false};
    std::atomic<bool> post{false};
    std::atomic<bool> destroy{false};
    std::atomic<bool> drill{false};
    std::atomic<bool> split{false};
    std::atomic<bool> merge{false};
    std::atomic<bool> option_selected{false};
    std::atomic<bool> speed_up{false};
    std::atomic<bool> speed_down{false};
    std::atomic<bool> speed_admin{false};
    std::atomic<bool> explore{false};
    std::atomic<bool> move{false};
    std::atomic<bool> is_valid{false};
    std::atomic<bool> siege_toggle{false};
    std::atomic<bool> suppress_toggle{false};
};

// Registers trevn-game.commands v1-v3 when the build declares the commands' symbols; logs
// what each type has. Throws trevn::Error for a declared symbol without an address, a value
// that cannot be read or a failed registration.
void register_commands_service(trevn::Host& host);

const TrevnGameCommandsApi& commands_api();

// The number of a button's option: the digits after its name's last underscore; -1 when the
// name has none, anything else after it, or a value above 100000.
int32_t option_number(const char* name, size_t length);

}  // namespace trevn_game
