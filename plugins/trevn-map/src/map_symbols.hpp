// The game symbols of trevn-map's symbols.toml as the SDK's accessors reach them, in the shape
// of a generated symbols.gen.hpp: an id is the symbol's position in the file.
#pragma once

#include <trevn/trevn_symbols.hpp>

#include <cstdint>

namespace trevn_map::sym {

namespace Types {
// The base tells how a symbol is used: a Function has a call signature, a Site is a place in the
// code, Data is an array or value. The parameters of a hooked function have to stay equal to those
// of its replacement in map_hooks.h.
struct map_color
    : ::trevn::Function<void(std::uint8_t* colors, std::uint32_t kind, std::int32_t mode)> {
    static constexpr const char* symbol_name = "map_color";
};
// Loading asks the host for this site's "map_global" value and takes the three constants below
// directly.
struct map_color_count : ::trevn::Site {
    static constexpr const char* symbol_name = "map_color_count";
    // Declared with `is` in symbols.toml: the loader refuses a build where they differ.
    static constexpr std::uint64_t provinces = 0x6F0;
    // Shift and magic together divide by the record size: 35,376 bytes >> 4 is 2,211, and 2,211
    // times the magic is 3 modulo 2^64, so three provinces.
    static constexpr unsigned shift = 4;
    // The inverse of 737 modulo 2^64 (one province record is 0x2E10 = 737 << 4 bytes).
    static constexpr std::uint64_t magic = 0x8A3F37EC8C54C121ull;
};
struct map_mode_label
    : ::trevn::Function<void*(void* out, std::int32_t mode, std::uint8_t description)> {
    static constexpr const char* symbol_name = "map_mode_label";
};
struct map_mode_sprite : ::trevn::Function<void*(void* out, std::int32_t mode)> {
    static constexpr const char* symbol_name = "map_mode_sprite";
};
struct add_map_modes : ::trevn::Function<void(void* panel, const std::int32_t* modes,
                                              std::int32_t count, std::uint8_t flag)> {
    static constexpr const char* symbol_name = "add_map_modes";
};
struct mapmode_tooltip
    : ::trevn::Function<void(void* province, std::uint8_t flag, const void* other, void* tooltip)> {
    static constexpr const char* symbol_name = "mapmode_tooltip";
};
// One call instruction, given to redirect_call; its replacement has the parameters of
// map_mode_sprite, the function called there.
struct settings_sprite_call : ::trevn::Site {
    static constexpr const char* symbol_name = "settings_sprite_call";
};
// The type is that of one element. Loading keeps only the array's start, in GamePlaces::tabs, and
// no length comes with it.
struct tab_1 : ::trevn::Data<std::int32_t> {
    static constexpr const char* symbol_name = "tab_1";
};
struct tab_2 : ::trevn::Data<std::int32_t> {
    static constexpr const char* symbol_name = "tab_2";
};
struct tab_3 : ::trevn::Data<std::int32_t> {
    static constexpr const char* symbol_name = "tab_3";
};
struct tab_4 : ::trevn::Data<std::int32_t> {
    static constexpr const char* symbol_name = "tab_4";
};
// Called, not hooked. No length is passed, so the text has to end with a NUL; text_append takes a
// size instead.
struct cstring_from_text : ::trevn::Function<void*(void* out, const char* text)> {
    static constexpr const char* symbol_name = "cstring_from_text";
};
struct text_append : ::trevn::Function<void*(void* text, const char* data, std::uint64_t size)> {
    static constexpr const char* symbol_name = "text_append";
};
// Loading casts the address to SetCurrentMapModeFn with reinterpret_cast, so the compiler would
// not notice if the two signatures differed.
struct set_current_map_mode
    : ::trevn::Function<void(void* session, std::int32_t mode, std::uint8_t a, std::uint8_t b)> {
    static constexpr const char* symbol_name = "set_current_map_mode";
};
// Used twice at load: its address is taken for calls, and its "map_mode" value gives the offset of
// the mode in the session.
struct set_map_mode_dirty : ::trevn::Function<void(void* session, std::int32_t mode)> {
    static constexpr const char* symbol_name = "set_map_mode_dirty";
};
struct session_of_root : ::trevn::Site {
    static constexpr const char* symbol_name = "session_of_root";
    // Loading writes this over the equal default of GamePlaces::session_offset, so a change
    // belongs here.
    static constexpr std::uint64_t session = 0x1E00;
};
struct province_own_id : ::trevn::Site {
    static constexpr const char* symbol_name = "province_own_id";
    static constexpr std::uint64_t own_id = 0x20;
};
}  // namespace Types

// A symbol inserted in symbols.toml moves the ids of all that follow: one put before tab_1 makes
// its id 8 instead of 7, and the list has to be renumbered with it.
inline constexpr Types::map_color map_color{{0}};
inline constexpr Types::map_color_count map_color_count{{1}};
inline constexpr Types::map_mode_label map_mode_label{{2}};
inline constexpr Types::map_mode_sprite map_mode_sprite{{3}};
inline constexpr Types::add_map_modes add_map_modes{{4}};
inline constexpr Types::mapmode_tooltip mapmode_tooltip{{5}};
inline constexpr Types::settings_sprite_call settings_sprite_call{{6}};
inline constexpr Types::tab_1 tab_1{{7}};
inline constexpr Types::tab_2 tab_2{{8}};
inline constexpr Types::tab_3 tab_3{{9}};
inline constexpr Types::tab_4 tab_4{{10}};
inline constexpr Types::cstring_from_text cstring_from_text{{11}};
inline constexpr Types::text_append text_append{{12}};
inline constexpr Types::set_current_map_mode set_current_map_mode{{13}};
inline constexpr Types::set_map_mode_dirty set_map_mode_dirty{{14}};
inline constexpr Types::session_of_root session_of_root{{15}};
inline constexpr Types::province_own_id province_own_id{{16}};

}  // namespace trevn_map::sym
