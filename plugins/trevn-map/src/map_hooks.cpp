/*
 * Stands in for the game's own functions that colour the map, name modes, pick their sprites, fill
 * the mode buttons and write tooltips. Each hook looks up whether the mode's number is borrowed by
 * a plugin's record; if not, the call goes on to the original with its arguments unchanged.
 * Tooltips take two steps: on_mapmode_tooltip notes the hovered province and mode in MapState and
 * appends text already stored, and pull_tooltip, called from the frame step, asks the plugin for
 * that text and stores it for a later hover.
 */
#include "map_hooks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "map_memory.h"
#include "map_state.h"
#include "map_symbols.hpp"
#include "plugins/common/game_string.h"
#include "plugins/common/game_text.h"

namespace trevn_map {
namespace {

using MapColorFn = sym::Types::map_color::Pointer;
using LabelFn = sym::Types::map_mode_label::Pointer;
using SpriteFn = sym::Types::map_mode_sprite::Pointer;
using AddModesFn = sym::Types::add_map_modes::Pointer;
using TooltipFn = sym::Types::mapmode_tooltip::Pointer;

constexpr int32_t kPoliticalMode = 1;
constexpr size_t kButtonCapacity = 128;

// The cast is unchecked: Fn must be the type of the very function that `hook` replaced.
template <class Fn>
Fn original_of(const trevn::Hook& hook) {
    return reinterpret_cast<Fn>(hook.original);
}

// The record a hook answers for: none while refused, or for a number no mode borrows.
ModeRecord* lent(const MapState& state, int32_t mode) noexcept {
    if (state.refused.load(std::memory_order_relaxed)) return nullptr;
    return state.registry.borrower(mode);
}

// Whether a text appended to the tooltip's text needs a line feed first: its last byte is not
// NUL, a line feed, a space or ')'. A text that cannot be read needs none.
bool needs_line_feed(const void* tooltip) noexcept {
    trevn::kit::GameString string{};
    const auto address = reinterpret_cast<uintptr_t>(tooltip);
    if (!read_game_value(address, string)) return false;
    // A length of 0 has no last byte, and one above the capacity means the bytes are not a sound
    // string.
    if (string.length == 0 || string.length > string.capacity) return false;
    // Short texts lie inside the string object itself, longer ones behind its pointer; the
    // capacity tells which. For a length of 5 the last byte is at text + 4.
    const uintptr_t text = string.capacity > trevn::kit::kGameStringInlineCapacity
                               ? reinterpret_cast<uintptr_t>(string.pointer)
                               : address;
    char last = 0;
    if (!read_game_value(text + string.length - 1, last)) return false;
    return last != '\0' && last != '\n' && last != ' ' && last != ')';
}

}  // namespace

void on_map_color(uint8_t* colors, uint32_t kind, int32_t mode) {
    MapState& state = map_state();
    const auto game = original_of<MapColorFn>(state.map_color_hook);
    ModeRecord* record = lent(state, mode);
    if (record == nullptr) {
        game(colors, kind, mode);
        return;
    }
    state.paints.fetch_add(1, std::memory_order_relaxed);
    // The shared pointer keeps this set of colours alive to the end of the paint, even if the
    // record is given a new one meanwhile.
    const std::shared_ptr<const Colors> colours = record->colours();
    const auto provinces = static_cast<size_t>(map_province_count(state.places));
    // Provinces the mode leaves unpainted show their political colour.
    if (colours == nullptr || !colours->complete || colours->values.size() < provinces) {
        game(colors, kind, kPoliticalMode);
    }
    if (colours == nullptr || colors == nullptr) return;
    // The smaller of the two sizes bounds reads from `values` as well as writes to `colors`. Id 0
    // is skipped.
    const size_t end = std::min(colours->values.size(), provinces);
    const uint32_t* values = colours->values.data();
    for (size_t id = 1; id < end; ++id) {
        const uint32_t value = values[id];
        // Anything above 24 bits marks a province without a colour; what is in the buffer stays.
        if (value >= 0x1000000) continue;
        uint8_t* bgra = colors + 4 * id;
        // Lowest byte first: 0x123456 is written as 56 34 12, then FF.
        bgra[0] = static_cast<uint8_t>(value);
        bgra[1] = static_cast<uint8_t>(value >> 8);
        bgra[2] = static_cast<uint8_t>(value >> 16);
        bgra[3] = 0xFF;
    }
}

void* on_map_mode_label(void* out, int32_t mode, uint8_t description) {
    MapState& state = map_state();
    ModeRecord* record = lent(state, mode);
    if (record == nullptr) return original_of<LabelFn>(state.label_hook)(out, mode, description);
    // These are the record's copies in the game's encoding, so they go to the game without
    // conversion.
    const std::string& text = description != 0 ? record->description_game : record->label_game;
    return state.places.cstring_from_text(out, text.c_str());
}

void* on_map_mode_sprite(void* out, int32_t mode) {
    MapState& state = map_state();
    ModeRecord* record = lent(state, mode);
    if (record == nullptr) return original_of<SpriteFn>(state.sprite_hook)(out, mode);
    // A mode without a sprite of its own gets the fallback name, never an empty one.
    return state.places.cstring_from_text(
        out, record->sprite.empty() ? kNotSelectedSprite : record->sprite.c_str());
}

void* on_settings_sprite_call(void* out, int32_t mode) {
    MapState& state = map_state();
    // Has its own hook and original, apart from on_map_mode_sprite, so one number can show a
    // sprite on the map and a different one to this caller.
    if (lent(state, mode) == nullptr) {
        return original_of<SpriteFn>(state.settings_call_hook)(out, mode);
    }
    // The settings writer leaves such a mode out: no borrowed number reaches the saved quick
    // bar, where a game without the plugin would find it.
    return state.places.cstring_from_text(out, kNotSelectedSprite);
}

void on_add_map_modes(void* panel, const int32_t* modes, int32_t count, uint8_t flag) {
    MapState& state = map_state();
    const auto game = original_of<AddModesFn>(state.add_modes_hook);
    int tab = 0;
    for (int i = 0; i < 4; ++i) {
        // A tab is known by the address of its number list, not by its contents; 0 means the list
        // is none of the four.
        if (modes != nullptr && modes == state.places.tabs[i]) tab = i + 1;
    }
    // Room is tested for the whole pool before it is known how many numbers the tab gets, so
    // numbers_of_tab cannot write past the array.
    if (tab == 0 || state.refused.load(std::memory_order_relaxed) || count < 0 ||
        static_cast<size_t>(count) + kPool.size() > kButtonCapacity) {
        game(panel, modes, count, flag);
        return;
    }
    // The game's list has no room to grow, so a joined one is built in MapState. With 10 game
    // modes and 2 added, the new numbers go to places 10 and 11, the game's to 0 to 9, and the
    // count passed on is 12.
    int32_t* buttons = state.buttons[tab - 1];
    const size_t added =
        state.registry.numbers_of_tab(static_cast<uint32_t>(tab), buttons + count, kPool.size());
    if (added == 0) {
        game(panel, modes, count, flag);
        return;
    }
    std::memcpy(buttons, modes, static_cast<size_t>(count) * sizeof(int32_t));
    game(panel, buttons, count + static_cast<int32_t>(added), flag);
}

void on_mapmode_tooltip(void* province, uint8_t flag, const void* other, void* tooltip) {
    MapState& state = map_state();
    const auto game = original_of<TooltipFn>(state.tooltip_hook);
    if (!state.in_session.load(std::memory_order_acquire) ||
        state.refused.load(std::memory_order_relaxed)) {
        game(province, flag, other, tooltip);
        return;
    }
    // The call carries no mode number, so the current mode is read from the game.
    const std::optional<CurrentMode> current = read_current_mode(state.places);
    ModeRecord* record = current ? state.registry.borrower(current->mode) : nullptr;
    if (record == nullptr) {
        game(province, flag, other, tooltip);
        return;
    }
    // The game's own lines would be those of a number it never shows.
    state.tooltips.fetch_add(1, std::memory_order_relaxed);
    int32_t id = 0;
    if (province == nullptr ||
        !read_game_value(reinterpret_cast<uintptr_t>(province) + state.places.province_id_offset,
                         id)) {
        return;
    }
    int32_t provinces = state.province_count.load(std::memory_order_relaxed);
    if (provinces == 0) provinces = map_province_count(state.places);
    // Valid ids run from 1 to provinces - 1; for others nothing is noted or appended.
    if (id <= 0 || id >= provinces) return;
    // Stored before the mode, whose release store pairs with the acquiring exchange in
    // pull_tooltip; whoever sees the mode also sees this province.
    state.last_province.store(id, std::memory_order_relaxed);
    state.last_mode.store(record, std::memory_order_release);
    if (tooltip == nullptr) return;
    try {
        // Takes stored text instead of calling the plugin, so a first hover may add nothing until
        // the frame step has fetched it.
        std::string text = record->tooltip_text(id);
        if (text.empty()) return;
        if (needs_line_feed(tooltip)) text.insert(text.begin(), '\n');
        state.places.text_append(tooltip, text.data(), text.size());
    } catch (...) {
        // Out of memory: the tooltip goes without the mode's line this time.
    }
}

void pull_tooltip(ModeRecord* shown) {
    MapState& state = map_state();
    // Taking the hover clears it, so one hover leads to one question, and the plugin is not asked
    // again until the hook runs anew.
    ModeRecord* hovered = state.last_mode.exchange(nullptr, std::memory_order_acq_rel);
    // A hover noted under another mode is dropped, as is one whose mode has no tooltip callback.
    if (hovered == nullptr || hovered != shown || hovered->tooltip == nullptr) return;
    const int32_t province = state.last_province.load(std::memory_order_relaxed);
    std::array<char, kTooltipBuffer> buffer{};
    size_t written = 0;
    try {
        written = hovered->tooltip(hovered->user, hovered->handle(), province, buffer.data(),
                                   buffer.size());
    } catch (...) {
        // A callback that throws counts as having written nothing.
        written = 0;
    }
    // The plugin's count may exceed the buffer, so it is held to one less than the size. The cut
    // can split a character, which the valid prefix below then leaves out.
    written = std::min(written, buffer.size() - 1);
    const std::string_view text = trevn::utf8_valid_prefix({buffer.data(), written}, written);
    // An empty text is stored too, replacing what an earlier question left.
    hovered->set_tooltip_text(province, trevn::game_text_from_utf8(text, state.utf8));
}

}  // namespace trevn_map
