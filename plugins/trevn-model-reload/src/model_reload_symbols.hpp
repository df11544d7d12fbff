// The symbols of trevn-model-reload's symbols.toml as the SDK addresses them, in the shape of
// a generated symbols.gen.hpp: an id is the symbol's position in the file. The values are read
// by name when the plugin loads.
#pragma once

#include <trevn/trevn_symbols.hpp>

#include <cstdint>

namespace sym {

namespace Types {
// Each use makes a struct on an SDK base and turns its name into the string symbol_name. The name
// is therefore also the text a value can be read by, so it has to stay the same as the symbol's
// name in symbols.toml.
#define TREVN_MODEL_RELOAD_SYMBOL(name, base)             \
    struct name : base {                                  \
        static constexpr const char* symbol_name = #name; \
    }
TREVN_MODEL_RELOAD_SYMBOL(graphics_types, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(mesh_type_id, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(mesh_type_vtable, ::trevn::Slot);
// A Function symbol carries the signature its call is made with. Nothing in C++ checks that
// signature against the game's own function, so a wrong parameter or return type still compiles
// and shows only when the call is made.
TREVN_MODEL_RELOAD_SYMBOL(mesh_type_reload, ::trevn::Function<void(void* type)>);
TREVN_MODEL_RELOAD_SYMBOL(string_assign,
                          ::trevn::Function<void*(void* text, const char* chars, uint64_t count)>);
TREVN_MODEL_RELOAD_SYMBOL(console_dispatch,
                          ::trevn::Function<void*(void* manager, void* result, void* tokens)>);
TREVN_MODEL_RELOAD_SYMBOL(console_manager_get, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(string_free, ::trevn::Function<void(void* text)>);
TREVN_MODEL_RELOAD_SYMBOL(province_units, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(province_graphics, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(province_graphics_count, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(province_graphics_clear,
                          ::trevn::Function<void(void* province_graphics)>);
TREVN_MODEL_RELOAD_SYMBOL(
    create_province_sprites,
    ::trevn::Function<void(void* province_graphics, void* province, void* map, bool remove_only)>);
TREVN_MODEL_RELOAD_SYMBOL(province_envoys, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(envoy_recreate,
                          ::trevn::Function<void(void* envoy_graphics, uint32_t index)>);
TREVN_MODEL_RELOAD_SYMBOL(trade_goods_recreate,
                          ::trevn::Function<void(void* trade_route, uint32_t index)>);
TREVN_MODEL_RELOAD_SYMBOL(map_trade_routes, ::trevn::Site);
TREVN_MODEL_RELOAD_SYMBOL(map_ambient_objects, ::trevn::Site);
#undef TREVN_MODEL_RELOAD_SYMBOL
}  // namespace Types

// The number is the symbol's position, counted from 0 to 17, in the same order as the structs
// above. A symbol put in the middle moves the ids after it: one added just before string_assign
// would turn that id from 4 into 5. The outer braces initialise the struct and the inner ones its
// SDK base, as the struct has no data members of its own.
inline constexpr Types::graphics_types graphics_types{{0}};
inline constexpr Types::mesh_type_id mesh_type_id{{1}};
inline constexpr Types::mesh_type_vtable mesh_type_vtable{{2}};
inline constexpr Types::mesh_type_reload mesh_type_reload{{3}};
inline constexpr Types::string_assign string_assign{{4}};
inline constexpr Types::console_dispatch console_dispatch{{5}};
inline constexpr Types::console_manager_get console_manager_get{{6}};
inline constexpr Types::string_free string_free{{7}};
inline constexpr Types::province_units province_units{{8}};
inline constexpr Types::province_graphics province_graphics{{9}};
inline constexpr Types::province_graphics_count province_graphics_count{{10}};
inline constexpr Types::province_graphics_clear province_graphics_clear{{11}};
inline constexpr Types::create_province_sprites create_province_sprites{{12}};
inline constexpr Types::province_envoys province_envoys{{13}};
inline constexpr Types::envoy_recreate envoy_recreate{{14}};
inline constexpr Types::trade_goods_recreate trade_goods_recreate{{15}};
inline constexpr Types::map_trade_routes map_trade_routes{{16}};
inline constexpr Types::map_ambient_objects map_ambient_objects{{17}};

}  // namespace sym
