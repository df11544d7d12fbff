#pragma once
// A synthetic game for the map plugin's tests: the root global, the root and its session with
// the current map mode, the map with its province array, the four tab arrays, and game
// functions of the test's own that record their calls. attach() makes them what a fresh
// plugin state reads and calls, as the load would.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "map_state.h"
#include "plugins/common/game_string.h"
#include "trevn/trevn_map.h"

namespace trevn_map::testing {

inline constexpr uint64_t kModeOffset = 0x24;

// The colour the game paints a province in a mode: blue the id, green the mode, red 0x11.
uint32_t game_colour(int32_t id, int32_t mode);

struct GameCall {
    std::string function;  // "map_color", "label", "sprite", "settings_sprite", "add_map_modes",
                           // "tooltip", "set_current_map_mode", "set_map_mode_dirty"
    int32_t mode = 0;
    uint64_t detail = 0;            // the kind, the flag, the description byte, or a and b
    std::vector<int32_t> modes;     // add_map_modes: the array as the game received it
    const void* pointer = nullptr;  // add_map_modes: the array's address
};

class MapTestGame {
public:
    // A map of `provinces` entries (the dummy entry 0 included) and a session showing `mode`.
    explicit MapTestGame(int32_t provinces = 100, int32_t mode = 1);
    ~MapTestGame();
    MapTestGame(const MapTestGame&) = delete;
    MapTestGame& operator=(const MapTestGame&) = delete;

    // Fills map_state()'s places and hook originals with this game's.
    void attach() const;

    int32_t current_mode() const;
    void set_current_mode(int32_t mode);
    void* session() { return session_.data(); }
    // The record of a province id in the map's array.
    void* province(int32_t id);
    // The game's root global holds null (no session can be read).
    void lose_root();
    // The map's end before its begin.
    void break_map();

    // The game's tab arrays, as its data holds them.
    std::vector<int32_t> tabs[4];
    int32_t quick_bar[4] = {1, 3, 2, 80};

    // The calls the game's functions received since the last take_calls().
    std::vector<GameCall> take_calls();
    // set_current_map_mode raises an access violation while this is set.
    bool fault_on_set_mode = false;

private:
    std::vector<uint8_t> root_;
    std::vector<uint8_t> session_;
    std::vector<uint8_t> map_;
    std::vector<uint8_t> provinces_;
    uintptr_t root_global_ = 0;
    uintptr_t map_global_ = 0;
};

// A game string of the game's allocator holding the text.
void make_game_text(trevn::kit::GameString& string, std::string_view text);
// A game string made by the game's cstring_from_text or text_append, as text; its block freed.
std::string take_game_text(trevn::kit::GameString& string);

// A registration record that passes the checks: tab, id and label "Label <id>".
struct ModeInfo {
    std::string id;
    std::string label;
    TrevnMapModeInfo info{};
    ModeInfo(std::string mode_id, uint32_t tab = 4, TrevnMapTooltipFn tooltip = nullptr,
             void* user = nullptr);
    ModeInfo(const ModeInfo&) = delete;
    ModeInfo& operator=(const ModeInfo&) = delete;
};
// Registers through the service; null when it answered anything but 0.
ModeRecord* add_mode(const std::string& id, uint32_t tab = 4, TrevnMapTooltipFn tooltip = nullptr,
                     void* user = nullptr);

// A session in the plugin's state, as the session handler leaves it, with this count.
void enter_session(int32_t provinces);

}  // namespace trevn_map::testing
