#pragma once
// Effects of plugins in the game's script: the set-up of the plugin's effect class from the
// game's, the detour of the game's member reader that builds an object of that class for a
// registered key, and the class's slots that call the registering plugin.
#include <cstdint>
#include <string>
#include <string_view>

#include "trevn/trevn.hpp"
#include "trevn/trevn_script.h"

namespace trevn_script {

// The game-side object of one use of a registered effect.
inline constexpr size_t kPluginEffectSize = 320;
inline constexpr size_t kGameEffectRoom = 56;  // the game's effect object at the start
inline constexpr size_t kEffectIndex = 56;
inline constexpr size_t kEffectValueLength = 60;
inline constexpr size_t kEffectValue = 64;
inline constexpr uint32_t kUnknownWordToken = 15;  // the lexer's id of a word it does not know

// Reads the offsets and the game's effect class, builds the plugin's class, hooks the member
// reader and offers trevn-script.effects; throws trevn::Error (6 for a foreign class).
void setup_effects(trevn::Host& host);

// The detour of the game's CEffect::ReadMember.
void on_read_member(void* effect, void* reader, int token);

// The call record of an effect object in a scope.
TrevnScriptEffectCall make_effect_call(const void* effect, const void* scope);

// UTF-8 as the game reads its text (UTF-8 when Oru says so, else Windows-1252), without line
// feeds.
std::string text_for_game(std::string_view text);

// The service's slot.
TrevnResult register_effect(TrevnPlugin* caller, const TrevnScriptEffect* effect) noexcept;
const TrevnScriptEffectsApi& effects_api();

// "parsed ..." or "no registered effect; ..." of the game-ready line.
std::string effects_summary();

}  // namespace trevn_script

extern "C" {
// The slots of the plugin's effect class; further arguments go unchanged to the game.
void* trevn_script_effect_destroy(void* self, uint32_t flags);
bool trevn_script_effect_assign(void* self, const void* token);
void* trevn_script_effect_describe(void* self, void* result, void* scope, void* a, void* b,
                                   void* c);
void trevn_script_effect_execute(void* self, void* scope, void* a, void* b);
}
