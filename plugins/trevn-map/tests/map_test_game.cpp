/*
 * Imitates the parts of the game that the map plugin reads and calls, in plain byte blocks linked
 * by pointers at the offsets the plugin uses. A test constructs one MapTestGame and calls attach()
 * on the current plugin state; from then on the plugin's hooks pass through to the functions here.
 * Those standing in for hooked functions or mode changes log their arguments in one shared list,
 * which take_calls() empties. The text helpers write game strings and leave no entry in the list.
 */
#include "map_test_game.h"

#include <cassert>
#include <cstring>
#include <mutex>

#include "modes_service.h"

namespace trevn_map::testing {
namespace {

using trevn::kit::GameString;

// The distance in bytes from one province record to the next in the map's array.
constexpr size_t kProvinceRecord = 0x2E10;

// The functions below have the game's signatures and get no MapTestGame, so they reach the live
// one through this pointer.
MapTestGame* g_game = nullptr;
// Guards g_calls; record() and take_calls() both hold it.
std::mutex g_calls_lock;
std::vector<GameCall> g_calls;
int32_t g_provinces = 0;

void record(GameCall call) {
    std::lock_guard hold(g_calls_lock);
    g_calls.push_back(std::move(call));
}

// Overwrites the string without freeing what it held, so a string with a block of its own must go
// through take_game_text() first. The capacity tells where the text lies: at the inline capacity
// it is inside the string, above it in a new block.
void set_game_text(GameString* string, std::string_view text) {
    std::memset(string, 0, sizeof *string);
    char* data = string->inline_text;
    string->capacity = trevn::kit::kGameStringInlineCapacity;
    // A text of exactly the inline capacity still stays inside.
    if (text.size() > trevn::kit::kGameStringInlineCapacity) {
        data = new char[text.size() + 1];
        string->pointer = data;
        string->capacity = text.size();
    }
    std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
    string->length = text.size();
}

// Logs the call even when there is no buffer to paint.
void game_map_color(uint8_t* colors, uint32_t kind, int32_t mode) {
    record({"map_color", mode, kind, {}, nullptr});
    if (colors == nullptr) return;
    // Starts at 1 and leaves the dummy entry 0 as the caller had it.
    for (int32_t id = 1; id < g_provinces; ++id) {
        const uint32_t colour = game_colour(id, mode);
        // Four bytes per province in the order blue, green, red, then a fixed 0xEE. Province 5 in
        // mode 2 has colour 0x110205 and is written at byte 20 as 05 02 11 EE.
        uint8_t* bgra = colors + 4 * id;
        bgra[0] = static_cast<uint8_t>(colour);
        bgra[1] = static_cast<uint8_t>(colour >> 8);
        bgra[2] = static_cast<uint8_t>(colour >> 16);
        bgra[3] = 0xEE;
    }
}

void* game_label(void* out, int32_t mode, uint8_t description) {
    record({"label", mode, description, {}, nullptr});
    set_game_text(static_cast<GameString*>(out),
                  (description != 0 ? "game tooltip " : "game name ") + std::to_string(mode));
    return out;
}

void* game_sprite(void* out, int32_t mode) {
    record({"sprite", mode, 0, {}, nullptr});
    set_game_text(static_cast<GameString*>(out), "GFX_mapmode_" + std::to_string(mode));
    return out;
}

// Gives the same text as game_sprite(); only the name in the log tells which of the two was
// called.
void* game_settings_sprite(void* out, int32_t mode) {
    record({"settings_sprite", mode, 0, {}, nullptr});
    set_game_text(static_cast<GameString*>(out), "GFX_mapmode_" + std::to_string(mode));
    return out;
}

// Copies the modes for later comparison and keeps the address only to show which array was passed.
// A null array or a count of 0 or less is logged as empty.
void game_add_modes(void*, const int32_t* modes, int32_t count, uint8_t flag) {
    std::vector<int32_t> received;
    if (modes != nullptr && count > 0) received.assign(modes, modes + count);
    record({"add_map_modes", 0, uint64_t{flag}, std::move(received), modes});
}

void* game_cstring(void* out, const char* text) {
    set_game_text(static_cast<GameString*>(out), text);
    return out;
}

// Joins the text in a copy before the old block is freed, so data may even point into the string
// itself. take_game_text() is called here for its freeing; its result is dropped.
void* game_append(void* text, const char* data, uint64_t size) {
    auto* string = static_cast<GameString*>(text);
    std::string joined(trevn::kit::game_string_view(string));
    joined.append(data, size);
    take_game_text(*string);
    set_game_text(string, joined);
    return text;
}

void game_tooltip(void*, uint8_t flag, const void*, void* tooltip) {
    record({"tooltip", 0, flag, {}, nullptr});
    // The 10 is the length of the line with its leading line break.
    if (tooltip != nullptr) game_append(tooltip, "\ngame line", 10);
}

void game_set_mode(void* session, int32_t mode, uint8_t a, uint8_t b) {
    // Logged before the fault below, so a test sees the attempt even when it fails. The detail
    // holds a in the low byte and b in the next: 1 and 1 give 0x101.
    record({"set_current_map_mode", mode, uint64_t{a} | (uint64_t{b} << 8), {}, nullptr});
    if (g_game->fault_on_set_mode) {
        // An address the process never maps, read from a volatile so that the compiler
        // writes the store (a constant null would become a trap instruction).
        volatile uintptr_t unmapped = 8;
        *reinterpret_cast<volatile int32_t*>(unmapped) = mode;
    }
    // Not reached when the fault is raised, so the session keeps its old mode.
    std::memcpy(static_cast<uint8_t*>(session) + kModeOffset, &mode, sizeof mode);
}

void game_set_dirty(void*, int32_t mode) {
    record({"set_map_mode_dirty", mode, 0, {}, nullptr});
}

// Does not check bounds: offset plus the value's size must lie within the block.
template <class T>
void put(std::vector<uint8_t>& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

// Keeps only the low byte of each number: province 300 (0x12C) in mode 80 (0x50) gives 0x11502C.
// Provinces 256 apart therefore share a colour.
uint32_t game_colour(int32_t id, int32_t mode) {
    return 0x110000u | (static_cast<uint32_t>(mode & 0xFF) << 8) | static_cast<uint32_t>(id & 0xFF);
}

void make_game_text(GameString& string, std::string_view text) {
    set_game_text(&string, text);
}

std::string take_game_text(GameString& string) {
    std::string text(trevn::kit::game_string_view(&string));
    // The text has been copied out by now. Zeroing the string afterwards resets its capacity, so
    // taking it twice does not free the block twice.
    if (string.capacity > trevn::kit::kGameStringInlineCapacity) delete[] string.pointer;
    std::memset(&string, 0, sizeof string);
    return text;
}

// The blocks are sized once and never grow, so the addresses written into them stay valid. The
// map's 0x700 bytes end exactly behind the pointer at 0x6F8.
MapTestGame::MapTestGame(int32_t provinces, int32_t mode)
    : root_(0x2000),
      session_(0x100),
      map_(0x700),
      provinces_(static_cast<size_t>(provinces) * kProvinceRecord) {
    assert(g_game == nullptr);
    g_game = this;
    g_provinces = provinces;
    // Throws away calls logged under an earlier game.
    take_calls();
    // The four tabs differ in length (14, 13, 16 and 11 modes), and attach() hands over only where
    // each begins.
    tabs[0] = {1, 3, 74, 11, 19, 2, 64, 12, 31, 32, 36, 33, 69, 79};
    tabs[1] = {0, 26, 27, 10, 67, 35, 30, 22, 16, 25, 70, 20, 21};
    tabs[2] = {4, 54, 17, 55, 24, 14, 23, 15, 29, 56, 34, 63, 75, 76, 77, 78};
    tabs[3] = {5, 6, 7, 8, 9, 52, 61, 53, 18, 62, 28};
    root_global_ = reinterpret_cast<uintptr_t>(root_.data());
    put(root_, 0x1E00, reinterpret_cast<uintptr_t>(session_.data()));
    put(session_, kModeOffset, mode);
    for (int32_t id = 0; id < provinces; ++id) {
        put(provinces_, static_cast<size_t>(id) * kProvinceRecord + 0x20, id);
    }
    // Begin and end of the array, the end being one past the last record: (end - begin) / 0x2E10
    // is the number of provinces.
    put(map_, 0x6F0, reinterpret_cast<uintptr_t>(provinces_.data()));
    put(map_, 0x6F8, reinterpret_cast<uintptr_t>(provinces_.data() + provinces_.size()));
    map_global_ = reinterpret_cast<uintptr_t>(map_.data());
}

// Makes room for the next game. The plugin state still points into this one and must be renewed
// before it is used again.
MapTestGame::~MapTestGame() {
    g_game = nullptr;
}

void MapTestGame::attach() const {
    MapState& state = map_state();
    GamePlaces& places = state.places;
    // The address of the global is handed over, not its value, so a later lose_root() takes effect
    // without another attach().
    places.root_pointer = reinterpret_cast<uintptr_t>(&root_global_);
    places.map_mode_offset = kModeOffset;
    places.map_pointer = reinterpret_cast<uintptr_t>(&map_global_);
    for (int i = 0; i < 4; ++i) places.tabs[i] = tabs[i].data();
    places.cstring_from_text = &game_cstring;
    places.text_append = &game_append;
    places.set_map_mode_dirty = &game_set_dirty;
    places.set_current_map_mode = &game_set_mode;
    // Sets the originals alone and installs no hook: tests call the plugin's hook functions
    // directly.
    state.map_color_hook.original = reinterpret_cast<void*>(&game_map_color);
    state.label_hook.original = reinterpret_cast<void*>(&game_label);
    state.sprite_hook.original = reinterpret_cast<void*>(&game_sprite);
    state.settings_call_hook.original = reinterpret_cast<void*>(&game_settings_sprite);
    state.add_modes_hook.original = reinterpret_cast<void*>(&game_add_modes);
    state.tooltip_hook.original = reinterpret_cast<void*>(&game_tooltip);
}

int32_t MapTestGame::current_mode() const {
    int32_t mode = 0;
    std::memcpy(&mode, session_.data() + kModeOffset, sizeof mode);
    return mode;
}

void MapTestGame::set_current_mode(int32_t mode) {
    put(session_, kModeOffset, mode);
}

// The id is not checked; it must be from 0 to the number of provinces less one.
void* MapTestGame::province(int32_t id) {
    return provinces_.data() + static_cast<size_t>(id) * kProvinceRecord;
}

void MapTestGame::lose_root() {
    root_global_ = 0;
}

// Puts the end one record before the begin, so a count taken from the two comes out as -1.
void MapTestGame::break_map() {
    put(map_, 0x6F8, reinterpret_cast<uintptr_t>(provinces_.data()) - kProvinceRecord);
}

// The label is built from the member id, since the parameter has been moved from; this relies on
// id being declared before label. The record borrows both texts, so it is valid only while this
// object lives.
ModeInfo::ModeInfo(std::string mode_id, uint32_t tab, TrevnMapTooltipFn tooltip, void* user)
    : id(std::move(mode_id)), label("Label " + id) {
    info.size = sizeof info;
    info.tab = tab;
    info.id = id.c_str();
    info.label = label.c_str();
    info.tooltip = tooltip;
    info.user = user;
}

ModeRecord* add_mode(const std::string& id, uint32_t tab, TrevnMapTooltipFn tooltip, void* user) {
    const ModeInfo mode(id, tab, tooltip, user);
    TrevnMapMode* handle = nullptr;
    if (register_mode(&mode.info, &handle) != TREVN_OK) return nullptr;
    return ModeRecord::of(handle);
}

void enter_session(int32_t provinces) {
    MapState& state = map_state();
    // The count is stored before the flag, so a reader that sees the session also finds its count.
    state.province_count.store(provinces);
    state.in_session.store(true);
}

std::vector<GameCall> MapTestGame::take_calls() {
    std::lock_guard hold(g_calls_lock);
    std::vector<GameCall> calls;
    // Swapping hands over the whole list and leaves an empty one in a single step under the lock.
    calls.swap(g_calls);
    return calls;
}

}  // namespace trevn_map::testing
