// The symbols of trevn-script-profiler's symbols.toml as the SDK addresses them, in the shape of
// a generated symbols.gen.hpp: an id is the symbol's position in the file.
#pragma once

#include <trevn/trevn_symbols.hpp>

#include <cstdint>

namespace sym {

namespace Types {
// Each use makes an empty struct on an SDK base that carries the kind of symbol, with the struct's
// own name as its text: `(event_vtable, ::trevn::Slot)` gives `event_vtable::symbol_name ==
// "event_vtable"`, so a renamed struct asks for another symbol. The comma between a signature's
// parameters sits inside parentheses, so the preprocessor still sees two arguments.
#define TREVN_PROFILER_SYMBOL(name, base)                 \
    struct name : base {                                  \
        static constexpr const char* symbol_name = #name; \
    }
TREVN_PROFILER_SYMBOL(and_trigger_evaluate, ::trevn::Function<bool(void* trigger, void* scope)>);
TREVN_PROFILER_SYMBOL(effect_execute,
                      ::trevn::Function<void(void* effect, void* scope, int32_t flags)>);
// Not every build declares this symbol; `place_hooks` uses it only when
// `Fixed::scripted_trigger_hook` is set.
TREVN_PROFILER_SYMBOL(scripted_trigger_evaluate,
                      ::trevn::Function<bool(void* trigger, void* scope)>);
TREVN_PROFILER_SYMBOL(church_aspect_db_site, ::trevn::Site);
TREVN_PROFILER_SYMBOL(event_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(decision_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(on_action_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(casus_belli_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(triggered_modifier_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(province_triggered_modifier_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(mission_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(church_aspect_vtable, ::trevn::Slot);
TREVN_PROFILER_SYMBOL(scripted_trigger_vtable, ::trevn::Slot);
#undef TREVN_PROFILER_SYMBOL
}  // namespace Types

// The ids count from 0 in file order, here 0 to 12 for thirteen symbols. A symbol inserted in the
// middle of the file shifts each id after it, so these numbers must move with it. Types and
// objects share their names, which is why the types sit in `Types`.
inline constexpr Types::and_trigger_evaluate and_trigger_evaluate{{0}};
inline constexpr Types::effect_execute effect_execute{{1}};
inline constexpr Types::scripted_trigger_evaluate scripted_trigger_evaluate{{2}};
inline constexpr Types::church_aspect_db_site church_aspect_db_site{{3}};
inline constexpr Types::event_vtable event_vtable{{4}};
inline constexpr Types::decision_vtable decision_vtable{{5}};
inline constexpr Types::on_action_vtable on_action_vtable{{6}};
inline constexpr Types::casus_belli_vtable casus_belli_vtable{{7}};
inline constexpr Types::triggered_modifier_vtable triggered_modifier_vtable{{8}};
inline constexpr Types::province_triggered_modifier_vtable province_triggered_modifier_vtable{{9}};
inline constexpr Types::mission_vtable mission_vtable{{10}};
inline constexpr Types::church_aspect_vtable church_aspect_vtable{{11}};
inline constexpr Types::scripted_trigger_vtable scripted_trigger_vtable{{12}};

}  // namespace sym
