#pragma once
// The three timing detours a profiling span places on the game's script functions. Each times
// only the outermost call of its kind on a thread and counts the nested ones.
#include <cstdint>

#include "trevn/trevn.hpp"

namespace script_profiler {

using TriggerEvaluateFn = bool (*)(void* trigger, void* scope);
using EffectExecuteFn = void (*)(void* effect, void* scope, std::int32_t flags);

// The hook objects: while a span runs each holds its change id and the entry that runs the
// game's function.
trevn::Hook& and_trigger_hook();
trevn::Hook& effect_hook();
trevn::Hook& scripted_trigger_hook();

// The game image's base address, set at load, from which caller rvas are counted.
void set_image_base(std::uint64_t base);

bool on_and_trigger_evaluate(void* trigger, void* scope);
void on_effect_execute(void* effect, void* scope, std::int32_t flags);
bool on_scripted_trigger_evaluate(void* trigger, void* scope);

}  // namespace script_profiler
