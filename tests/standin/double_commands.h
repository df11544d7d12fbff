#pragma once
// The game double's unit-panel commands, map camera, restart, SDL quit event and idea-modifier
// loop: the places trevn-game declares (double_command_sites.cpp) and the C++ behind them.
// The double carries out every command the game's post function accepts and says so.
#include <cstdint>

#include "tests/standin/double_scripts.h"

extern "C" {

// The places, exported as double_<symbol>.
bool double_command_post(void* session, void* command);
void* double_command_new(uint64_t size);
void* double_drill_command(void* self, void* unit, uint8_t reason);
void* double_split_command(void* self, void* unit, int32_t count);
void* double_merge_command(void* self, void* list);
void double_option_selected(void* window, int32_t option);
void* double_speed_up_command(void* self);
void* double_speed_down_command(void* self);
bool double_speed_admin(void* session);
void* double_explore_command(void* self, void* unit, uint8_t reason, int32_t target,
                             uint32_t mission);
bool double_siege_toggle_area(void* unit, void* area);
bool double_suppress_toggle_area(void* unit, void* area, const char* text, bool post);
void* double_move_command(void* self, void* unit, int32_t province, bool clear_previous, bool safe,
                          bool cancel_transport, bool clear_all_but_next);
void double_camera_pan(void* camera, const float* pan, float frame_time, bool keys);
int32_t double_sdl_push_event(void* event);
void double_idea_modifiers_loop(void* country);
void double_idea_step(void* country);
extern void* double_camera_settings;
extern void* double_sdl_push_event_slot;
extern const void* const double_event_window_vtable[];
}

namespace trevn::standin {

namespace offsets {
// The in-game session's parts for the commands, the camera and the restart.
inline constexpr size_t kResign = 0x5C8;  // byte: the in-game idler leaves the campaign
inline constexpr size_t kGame = 0x5D0;
inline constexpr size_t kMenu = 0x5D8;
inline constexpr size_t kPopupHead = 0x5E0;
inline constexpr size_t kCamera = 0x5F0;
inline constexpr size_t kFrameTime = 0x5F8;  // float seconds
// The application's restart byte beside its exit byte.
inline constexpr size_t kRestartFlag = 0x84;
}  // namespace offsets

// A new in-game session's game with its command session (single player unless multiplayer),
// no in-game menu, an empty pop-up list and the map camera.
void furnish_commands(uint8_t* session, bool multiplayer);
// The in-game menu opens or closes; an event window for a pending event pops up with
// options "…_0" to "…_(options-1)".
void show_in_game_menu(bool shown);
void pop_up_event(uint32_t pending, int options);
// A player joins the running multiplayer game (the game drops posted commands meanwhile), or
// has joined.
void set_hot_join(bool joining);
// The game leaves the campaign when its idler's resign byte is set: back to the main menu.
void play_resign();
// Whether SDL's queue received a quit event.
bool sdl_quit_received();
// The application left its main loop on its exit byte (a restart sets it with the restart
// byte); after the loop the game starts itself again once, with its own command line.
bool application_left();
void restart_if_asked();
// Crashes as broken script or saves make the game crash: a write into the entry of the
// province one past the map, and a read inside the idea-modifier loop.
void crash_past_the_map();
void crash_in_idea_loop();

// The script "orders": a campaign with an event window, the in-game menu and a joining player,
// for plugins that order through trevn-game.commands.
extern const Script kOrdersScript;
// The script "restart-campaign": ready in the lobby, then a campaign that runs on.
extern const Script kRestartCampaignScript;

}  // namespace trevn::standin
