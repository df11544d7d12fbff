#pragma once
// The game double's script objects as the script profiler meets them: owner objects of the
// nine classes (each starting with its read-only virtual table), their trigger and effect
// blocks at the game's offsets, and the three script functions the profiler times
// (CAndTrigger::Evaluate, CEffect::Execute, CScriptedTrigger::Evaluate), exported as
// double_profiler_<symbol>. Each day of the script "profiler" runs the blocks on the main
// thread and on a second thread; with --crash-in-effect the event's immediate effect crashes
// (its block on the stack).
#include <cstdint>

#include "tests/standin/double_scripts.h"

namespace trevn::standin {

// The script "profiler": a single-player campaign in which a day passes every frame.
extern const Script kProfilerScript;

// A day of the script "profiler": a day passes, its script blocks run on the main thread
// (within the day's time) and, with `second_thread`, then on a new thread.
void profiler_day(bool second_thread);

// Makes the event's immediate effect crash at the next day.
void crash_in_effect();

}  // namespace trevn::standin

extern "C" {
bool double_profiler_and_trigger_evaluate(void* trigger, void* scope);
void double_profiler_effect_execute(void* effect, void* scope, int32_t flags);
bool double_profiler_scripted_trigger_evaluate(void* trigger, void* scope);
}
