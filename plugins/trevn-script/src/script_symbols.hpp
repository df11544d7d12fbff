// The game symbols of trevn-script's symbols.toml as the SDK's accessors reach them, in the
// shape of a generated symbols.gen.hpp: an id is the symbol's position in the file.
#pragma once

#include <trevn/trevn_symbols.hpp>

#include <cstdint>

namespace trevn_script::sym {

namespace Types {
// The template argument is the game function's signature. A detour or a call through this symbol
// relies on it, so it must match the game's own parameters and return value.
struct effect_read_member : ::trevn::Function<void(void* effect, void* reader, int token)> {
    static constexpr const char* symbol_name = "effect_read_member";
};
// A site carries no signature: it names a place in the game, not something to call through this
// type.
struct effect_lhs_site : ::trevn::Site {
    static constexpr const char* symbol_name = "effect_lhs_site";
};
struct effect_assign_site : ::trevn::Site {
    static constexpr const char* symbol_name = "effect_assign_site";
};
// Declared as a site, so unlike effect_ctor it offers no signature to call.
struct effect_set_token : ::trevn::Site {
    static constexpr const char* symbol_name = "effect_set_token";
};
struct effect_ctor : ::trevn::Function<void*(void* effect)> {
    static constexpr const char* symbol_name = "effect_ctor";
};
struct effect_vtable_site : ::trevn::Site {
    static constexpr const char* symbol_name = "effect_vtable_site";
};
struct effect_dtor : ::trevn::Function<void(void* effect)> {
    static constexpr const char* symbol_name = "effect_dtor";
};
// The item is passed by address, as in ArrayAppendFn: the caller needs a pointer variable holding
// the item.
struct array_append : ::trevn::Function<void(void* array, void** item)> {
    static constexpr const char* symbol_name = "array_append";
};
struct scope_province_site : ::trevn::Site {
    static constexpr const char* symbol_name = "scope_province_site";
};
struct scope_country_site : ::trevn::Site {
    static constexpr const char* symbol_name = "scope_country_site";
};
struct cstring_from_text : ::trevn::Function<void*(void* string, const char* text)> {
    static constexpr const char* symbol_name = "cstring_from_text";
};
// The load hooks this with on_daily_tick, which has to keep the same signature.
struct daily_tick : ::trevn::Function<void(void* game_state)> {
    static constexpr const char* symbol_name = "daily_tick";
};
// Its value named "date" becomes date_offset in the script state when the day end is set up.
struct daily_tick_date_site : ::trevn::Site {
    static constexpr const char* symbol_name = "daily_tick_date_site";
};
struct has_dlc_assign : ::trevn::Function<bool(void* trigger, const void* token)> {
    static constexpr const char* symbol_name = "has_dlc_assign";
};
struct set_session : ::trevn::Function<void(void* root, void* session)> {
    static constexpr const char* symbol_name = "set_session";
};
struct has_dlc_make : ::trevn::Site {
    static constexpr const char* symbol_name = "has_dlc_make";
};
}  // namespace Types

// The number in braces is the id, counted from 0 in file order. A symbol added in the middle
// shifts those after it: one placed before daily_tick would turn its 11 into 12, and the ids here
// must move with it.
inline constexpr Types::effect_read_member effect_read_member{{0}};
inline constexpr Types::effect_lhs_site effect_lhs_site{{1}};
inline constexpr Types::effect_assign_site effect_assign_site{{2}};
inline constexpr Types::effect_set_token effect_set_token{{3}};
inline constexpr Types::effect_ctor effect_ctor{{4}};
inline constexpr Types::effect_vtable_site effect_vtable_site{{5}};
inline constexpr Types::effect_dtor effect_dtor{{6}};
inline constexpr Types::array_append array_append{{7}};
inline constexpr Types::scope_province_site scope_province_site{{8}};
inline constexpr Types::scope_country_site scope_country_site{{9}};
inline constexpr Types::cstring_from_text cstring_from_text{{10}};
// The day end needs this symbol and the next; without either, it is not set up.
inline constexpr Types::daily_tick daily_tick{{11}};
inline constexpr Types::daily_tick_date_site daily_tick_date_site{{12}};
// The ids 13 to 15 form the has_dlc group, which is tested apart from the effects and the day end.
inline constexpr Types::has_dlc_assign has_dlc_assign{{13}};
inline constexpr Types::set_session set_session{{14}};
inline constexpr Types::has_dlc_make has_dlc_make{{15}};

}  // namespace trevn_script::sym
