/*
 * Serves the map camera by following pointers from the game's root to the session and on to the
 * camera, with each read guarded against faults. register_camera_service fills the layout once
 * from the build's symbols; read and pan then take a fresh CameraState on each call, so no camera
 * pointer is kept between calls. pan works out a speed from that state and hands it to the game's
 * own pan function.
 */
#include "camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "game_calls.h"
#include "game_memory.h"
#include "game_plugin.h"
#include "game_symbols.hpp"
#include "world_memory.h"
#include "world_service.h"

namespace trevn_game {
namespace {

TrevnResult read(TrevnGameCamera* out) {
    if (out == nullptr || out->size < 16) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    const GamePlugin& plugin = game_plugin();
    CameraState state;
    const int found = read_camera(plugin.layout, plugin.camera, state);
    if (found == 0) return TREVN_ERROR_WRONG_PHASE;
    if (found < 0) return TREVN_ERROR_INTERNAL;
    TrevnGameCamera record{};
    record.size = out->size;
    std::memcpy(record.position, state.position, sizeof record.position);
    std::memcpy(record.look_at, state.look_at, sizeof record.look_at);
    record.locked = state.locked ? 1 : 0;
    // The record is built whole and cut to the caller's size, so a caller with a shorter struct
    // gets the leading fields and its own size back.
    std::memcpy(out, &record, std::min<size_t>(out->size, sizeof record));
    return TREVN_OK;
}

TrevnResult pan(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return TREVN_ERROR_INVALID_ARGUMENT;
    if (!world_readable()) return TREVN_ERROR_WRONG_PHASE;
    GamePlugin& plugin = game_plugin();
    const CameraLayout& layout = plugin.camera;
    CameraState state;
    const int found = read_camera(plugin.layout, layout, state);
    if (found == 0) return TREVN_ERROR_WRONG_PHASE;
    if (found < 0) return TREVN_ERROR_INTERNAL;
    // Tested before the zero vector, so a locked camera answers wrong phase even to a pan of (0,
    // 0).
    if (state.locked) return TREVN_ERROR_WRONG_PHASE;
    if (x == 0 && y == 0) return TREVN_OK;
    // x * x overflows a float for inputs above about 1.8e19 and would turn the direction into
    // zeros or NaN; hypot in double stays finite for every pair of finite floats.
    const double length = std::hypot(static_cast<double>(x), static_cast<double>(y));
    // Only longer vectors are shortened: (3, 4) has length 5 and becomes (0.6, 0.8), while (0.3,
    // 0.4) stays and pans at half speed.
    if (length > 1) {
        x = static_cast<float>(x / length);
        y = static_cast<float>(y / length);
    }
    float z = state.height / layout.divisor;
    // Clamps the height ratio to lower..upper. A ratio that is not a number fails both comparisons
    // and comes out as upper.
    z = layout.lower > z ? layout.lower : std::min(layout.upper, z);
    const float speed = layout.factor * state.scroll_speed * z;
    const float vector[2] = {speed * x, speed * y};
    const float frame_time = std::min(state.frame_time, layout.cap);
    // A missing settings object leaves the scroll speed not a number, which carries into the
    // vector; this test keeps such values out of the game's camera.
    if (!std::isfinite(vector[0]) || !std::isfinite(vector[1]) || !std::isfinite(frame_time)) {
        return TREVN_ERROR_INTERNAL;
    }
    // A pan function that faulted may have left the camera half-moved: not called again.
    auto call = [&] {
        layout.pan(reinterpret_cast<void*>(state.camera), vector, frame_time, true);
    };
    if (!call_game_once(plugin.world_calls.camera_pan, "camera pan function",
                        "trevn-game.camera's pan", call)) {
        return TREVN_ERROR_INTERNAL;
    }
    return TREVN_OK;
}

constexpr TrevnGameCameraApi kCameraApi = {sizeof(TrevnGameCameraApi), read, pan};

// Starts as not a number, so that a read that stores nothing does not pass for a real constant of
// 0.
float image_float(uintptr_t address) {
    float value = std::numeric_limits<float>::quiet_NaN();
    read_value(address, value);
    return value;
}

}  // namespace

// Null pointers on the way are a normal state and give 0; only a failed read gives -1. Unless the
// answer is 1, `state` may be partly filled and must not be used.
int read_camera(const GameLayout& game, const CameraLayout& layout, CameraState& state) {
    uint64_t root = 0, session = 0, vtable = 0, camera = 0;
    if (!read_value(reinterpret_cast<uintptr_t>(game.root), root)) return -1;
    if (root == 0) return 0;
    if (!read_value(root + game.session, session)) return -1;
    if (session == 0) return 0;
    if (!read_value(session, vtable)) return -1;
    // The session pointer can hold an object of another class; the camera's offset holds only for
    // this vtable.
    if (vtable != reinterpret_cast<uintptr_t>(game.session_vtable)) return 0;
    if (!read_value(session + layout.camera, camera)) return -1;
    if (camera == 0) return 0;
    uint8_t locked = 0;
    uint64_t settings = 0;
    if (!guarded_copy(reinterpret_cast<const void*>(camera + layout.position), state.position,
                      sizeof state.position) ||
        !guarded_copy(reinterpret_cast<const void*>(camera + layout.look_at), state.look_at,
                      sizeof state.look_at) ||
        !read_value(camera + layout.locked, locked) ||
        !read_value(camera + layout.height, state.height) ||
        !read_value(session + layout.frame_time, state.frame_time) ||
        !read_value(layout.settings, settings)) {
        return -1;
    }
    state.camera = camera;
    state.locked = locked != 0;
    // Null settings are no fault: the camera can still be read, and only pan, which needs the
    // speed, refuses.
    state.scroll_speed = std::numeric_limits<float>::quiet_NaN();
    if (settings != 0 && !read_value(settings + layout.scroll_speed, state.scroll_speed)) {
        return -1;
    }
    return 1;
}

const TrevnGameCameraApi& camera_api() {
    return kCameraApi;
}

void register_camera_service(trevn::Host& host) {
    namespace s = sym;
    // All five symbols are required together, since the layout mixes values from each of them.
    if (!host.has(s::camera_of_session) || !host.has(s::camera_pan) || !host.has(s::camera_lock) ||
        !host.has(s::camera_key_speed) || !host.has(s::camera_frame_time_cap)) {
        host.log(TREVN_LOG_INFO, "the map camera's symbols are absent on this build: no service {}",
                 kCameraService);
        return;
    }
    GamePlugin& plugin = game_plugin();
    const uintptr_t base = plugin.layout.image_base;
    // Offsets inside an object are used as they are; values that name a place in the image get the
    // image base added below.
    auto offset = [&](const auto& symbol, const char* value) {
        return static_cast<uint32_t>(host.symbol_value(symbol, value));
    };
    CameraLayout layout;
    layout.camera = offset(s::camera_of_session, "camera");
    layout.frame_time = offset(s::camera_of_session, "frame_time");
    layout.position = offset(s::camera_pan, "position");
    layout.look_at = offset(s::camera_pan, "look_at");
    layout.locked = offset(s::camera_lock, "locked");
    layout.height = offset(s::camera_key_speed, "height");
    layout.settings = base + host.symbol_value(s::camera_key_speed, "settings");
    layout.scroll_speed = offset(s::camera_key_speed, "scroll_speed");
    // The speed constants are read once here and kept, so a later change of them in the image has
    // no effect on pan.
    layout.divisor = image_float(base + host.symbol_value(s::camera_key_speed, "divisor"));
    layout.lower = image_float(base + host.symbol_value(s::camera_key_speed, "lower"));
    layout.upper = image_float(base + host.symbol_value(s::camera_key_speed, "upper"));
    layout.factor = image_float(base + host.symbol_value(s::camera_key_speed, "factor"));
    layout.cap = image_float(base + host.symbol_value(s::camera_frame_time_cap, "cap"));
    layout.pan = reinterpret_cast<decltype(layout.pan)>(host.address_of(s::camera_pan));
    // Stored before the service is registered, because read and pan use plugin.camera as soon as a
    // caller can reach them.
    plugin.camera = layout;
    host.register_service(kCameraService, 1, &kCameraApi);
    host.log(TREVN_LOG_INFO,
             "service {} v{}: arrows' speed scroll * {} * clamp(height / {}, {}, {}), frame time "
             "at most {}",
             kCameraService, 1, layout.factor, layout.divisor, layout.lower, layout.upper,
             layout.cap);
}

}  // namespace trevn_game
