#pragma once
// The game double's objects and what the game and the player do to them. Every object is a
// zeroed byte block at the game's offsets (double_game.h) that lives until the process ends,
// as the game's own objects outlive a frame that may still point at them.
#include <cstdint>

namespace trevn::standin {

struct GameWorld {
    uint8_t* app = nullptr;
    uint8_t* root = nullptr;
    uint8_t* front_end = nullptr;
    uint8_t* loading_screen = nullptr;
    uint8_t* gui = nullptr;
    uint8_t* session = nullptr;  // the in-game session last put in place, or null
};

GameWorld& world();

// The game's start: the application, the root (no session, date unset), the front end, the
// loading screen and the GUI; the globals point at them; the ready byte says 2.
void make_world();

// The hours the game counts for a date of its calendar (years of 365 days).
int32_t hours_of(int year, int month, int day);

void become_ready();
// The front end in the root, in the given state (0 the main menu, 3 a lobby).
void show_front_end(uint32_t state);
// A new campaign: the loading screen, then a new session with its speed object, network state
// and out-of-sync handler; the date stays unset until set_date.
void new_game(bool ironman, bool multiplayer);
void set_date(int year, int month, int day);
// Each day: CGameState::HandleDailyTick, then `day_script` (when given) as the day's script,
// both within the day's time when benchmarking.
void advance_days(int days, void (*day_script)() = nullptr);
// The root's speed index (0-4 in the game).
void set_root_speed(int32_t speed);
void set_pause(bool by_player, bool by_other);
void set_ironman(bool on);
void set_multiplayer(bool on);
// A save loaded while the frame runs: the loading screen and three frames drawn inside the
// load, then a new session with the save's ironman flag and date.
void load_save_in_inner_frames(bool ironman, int year, int month, int day);
void set_out_of_sync(bool detected, bool paused);
void focus_text_field(bool on);
void open_shortcut_editor(bool on);
// The player selects a province and opens its province view; the view closes; the player
// observes a country (its tag) in place of playing SWE.
void select_and_view(int32_t province);
void close_province_view();
void observe_country(const char* tag);
// The session loses its network state: the game's multiplayer test then reads address 0.
void lose_network();

}  // namespace trevn::standin
