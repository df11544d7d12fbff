#pragma once
// The game double's code and data that the game plugin declares as symbols (written in
// assembly in double_sites.cpp). Offsets are those of the objects in double_game.h.
#include <cstdint>

extern "C" {

// The globals that hold the root object, the GUI and the countries database, and the game's
// ready byte. The world's places (province_count, player_country, …) follow the frame's in
// double_sites.cpp: each holds the offsets the game plugin reads as the displacements of its
// instructions (offsets of the campaign's objects in double_campaign.cpp).
extern void* double_root;
extern void* double_gui;
extern void* double_countries_db;
extern uint8_t double_ready_byte;

// One frame of the application: counts it, then runs double_frame_body. outer is 0 for a
// frame drawn inside a save load.
uintptr_t double_frame(void* app, uint8_t outer);
// The frame's own work, in C++.
uintptr_t double_frame_body(void* app, uint8_t outer);

// The application's quit flag and quit request.
bool double_main_loop_frame(void* app);
bool double_main_loop_quit(void* app);
void double_ready_store(uint8_t value);
// The root's date in hours.
int32_t double_root_and_date();
void* double_session_of_root(void* root);
void double_set_session(void* root, void* session);
// The in-game session's speed object (the session class's virtual at +0x100).
void* double_speed_object(void* session);
uint8_t double_ironman_gate(void* root);
bool double_is_multiplayer(void* session);
uint32_t double_frontend_state(void* front_end);
void* double_oos_handler(void* session);
bool double_oos_flag(void* handler);
bool double_oos_pause(void* speed);
int32_t double_speed_of_root(void* root);
bool double_is_paused(void* speed);
void* double_gui_text_receiver();
bool double_gui_shortcut_pick(void* gui);

// The province under a point of the client area (x, y as two floats): the world's map
// answers it; 0 for none. An assembly jump to double_province_from_point_body.
int32_t double_province_from_point(void* map, uint64_t point);
int32_t double_province_from_point_body(void* map, uint64_t point);

// The classes' virtual tables: the in-game session, the front end and the loading screen.
extern const void* const double_session_vtable[];
extern const void* const double_frontend_vtable[];
extern const void* const double_loading_vtable[];
extern const void* const double_graphical_map_vtable[];
}
