#pragma once
// The plugin's one state, made with the DLL and never freed: trevn.control, which symbol groups
// the build has, the game's places, the three registries and the hooks. The game's threads read
// it from the hooks and from the plugin's effect and trigger classes.
#include <array>
#include <atomic>
#include <cstdint>

#include "day_end.h"
#include "effect_registry.h"
#include "plugin_names.h"
#include "trevn/trevn.hpp"
#include "trevn/trevn_control.h"

namespace trevn_script {

inline constexpr uint32_t kEffectSlots = 19;
inline constexpr uint32_t kTriggerSlots = 16;

using EffectCtorFn = void* (*)(void* effect);
using EffectDtorFn = void (*)(void* effect);
using ArrayAppendFn = void (*)(void* array, void** item);
using CstringFromTextFn = void* (*)(void* string, const char* text);
using DescribeFn = void* (*)(void* effect, void* result, void* scope, void* a, void* b, void* c);

// The game's effect code and the offsets it uses, read once at load.
struct EffectPlaces {
    uint32_t lhs = 0;       // the reader's left-hand token
    uint32_t rhs = 0;       // the reader's right-hand token
    uint32_t children = 0;  // a container effect's child array
    uint32_t token = 0;     // an effect's token field
    uint32_t assign_slot = 0;
    uint32_t province = 0;  // the scope's own province id
    uint32_t tag = 0;       // the scope's country tag
    uint32_t override_tag = 0;
    uint32_t override_valid = 0;
    EffectCtorFn effect_ctor = nullptr;
    EffectDtorFn effect_dtor = nullptr;
    ArrayAppendFn array_append = nullptr;
    CstringFromTextFn cstring_from_text = nullptr;
    DescribeFn game_describe = nullptr;  // the game's slot 13
    std::array<const void*, kEffectSlots> vtable{};  // the plugin's class
};

// The has_dlc trigger class of the plugin: the game's, with evaluate replaced.
struct TriggerPlaces {
    uint32_t index_offset = 0;  // the name's index, in the trigger's padding
    std::array<const void*, kTriggerSlots> vtable{};
};

struct ScriptState {
    const TrevnControlApi* control = nullptr;
    bool effects_present = false;
    bool day_end_present = false;
    std::atomic<bool> has_dlc_active{false};

    EffectRegistry effects;
    EffectPlaces effect_places;
    DayEndRegistry day_end;
    uint32_t date_offset = 0;  // the game date (int32 hours) in the game state
    PluginNames names;
    TriggerPlaces trigger_places;

    trevn::Hook read_member_hook;
    trevn::Hook daily_tick_hook;
    trevn::Hook has_dlc_assign_hook;
    trevn::Hook set_session_hook;
};

ScriptState& script_state();
// A fresh state for the next test; the old one stays (hooks may still point into it).
void renew_script_state();

}  // namespace trevn_script
