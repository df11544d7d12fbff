#pragma once
// trevn-game.camera: the map camera, read and panned as the arrow keys pan it, at the speed
// the game uses for the camera's height and the player's scroll speed. Inside the world's
// read gate only.
#include <atomic>
#include <cstdint>

#include "game_layout.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_game.h"

namespace trevn_game {

inline constexpr const char* kCameraService = "trevn-game.camera";

struct CameraLayout {
    uint32_t camera = 0, frame_time = 0;                         // in the in-game session
    uint32_t position = 0, look_at = 0, locked = 0, height = 0;  // in the camera
    uintptr_t settings = 0;  // the global holding the player's settings
    uint32_t scroll_speed = 0;
    float divisor = 0, lower = 0, upper = 0, factor = 0, cap = 0;
    void (*pan)(void* camera, const float* pan, float frame_time, bool keys) = nullptr;
};

// What one read of the camera found.
struct CameraState {
    uint64_t camera = 0;
    float position[3] = {};
    float look_at[3] = {};
    bool locked = false;
    float height = 0;
    float frame_time = 0;
    float scroll_speed = 0;  // not a number without the settings object
};

// 1 read, 0 no in-game session or camera, -1 a fault.
int read_camera(const GameLayout& game, const CameraLayout& layout, CameraState& state);

void register_camera_service(trevn::Host& host);
const TrevnGameCameraApi& camera_api();

}  // namespace trevn_game
