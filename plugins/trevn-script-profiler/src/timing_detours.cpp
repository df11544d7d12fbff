/*
 * Times the game's AND-block, effect and scripted-trigger functions by standing in front of them.
 * Each detour asks for the calling thread's record and uses a depth counter in it to tell an
 * outermost call (a root) from a nested one. A root is bracketed by two time stamp counter
 * readings and handed to record_root with its object's address, a list number and the caller's
 * rva; a nested call only raises a counter. The hook objects must hold the game's function in
 * `original` before a detour runs, and set_image_base must come before the first root for its rva
 * to count from the image base.
 */
#include "timing_detours.h"

#include <x86intrin.h>

#include "thread_records.h"

namespace script_profiler {
namespace {

trevn::Hook g_and_hook;
trevn::Hook g_effect_hook;
trevn::Hook g_scripted_hook;
// Only the low 32 bits are kept, which is enough because caller_rva subtracts modulo 2^32.
std::uint32_t g_image_base_low = 0;

// Distance of a return address from the image base. The unsigned subtraction stays right across a
// 4 GiB boundary: base 0x1FFFF0000 and address 0x200001000 give 0x00001000 - 0xFFFF0000 = 0x11000.
std::uint32_t caller_rva(void* return_address) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(return_address)) -
           g_image_base_low;
}

}  // namespace

// Hands out a reference, not a copy, so that whoever places the hook fills the same object whose
// `original` the detour calls.
trevn::Hook& and_trigger_hook() {
    return g_and_hook;
}
trevn::Hook& effect_hook() {
    return g_effect_hook;
}
trevn::Hook& scripted_trigger_hook() {
    return g_scripted_hook;
}

// Narrowing drops the high half of the base on purpose; caller_rva drops the same half of the
// return address.
void set_image_base(std::uint64_t base) {
    g_image_base_low = static_cast<std::uint32_t>(base);
}

// The detours are not inlined so that __builtin_return_address(0) is the game's call site.
__attribute__((noinline)) bool on_and_trigger_evaluate(void* trigger, void* scope) {
    const auto original = reinterpret_cast<TriggerEvaluateFn>(g_and_hook.original);
    ThreadRecord* record = thread_record();
    // Without a record for this thread the call goes straight through, neither timed nor counted.
    if (record == nullptr) return original(trigger, scope);
    // A nested block's time already lies inside the root's, so it is only counted. For A calling B
    // calling C the depth goes 1, 2, 3 and back, nested_triggers rises by 2 and one root is
    // recorded.
    if (record->and_depth != 0) {
        ++record->and_depth;
        ++record->nested_triggers;
        const bool result = original(trigger, scope);
        --record->and_depth;
        return result;
    }
    const std::uint32_t rva = caller_rva(__builtin_return_address(0));
    // Set before the call, so that AND blocks evaluated inside it take the nested branch above.
    record->and_depth = 1;
    const std::uint64_t before = __rdtsc();
    const bool result = original(trigger, scope);
    const std::uint64_t after = __rdtsc();
    record->and_depth = 0;
    // The ticks include everything the block ran, nested detours too. The bookkeeping here comes
    // after the second reading and so stays out of this root's time.
    record_root(*record, reinterpret_cast<std::uintptr_t>(trigger), kTriggerList, after - before,
                rva);
    return result;
}

__attribute__((noinline)) void on_effect_execute(void* effect, void* scope, std::int32_t flags) {
    const auto original = reinterpret_cast<EffectExecuteFn>(g_effect_hook.original);
    ThreadRecord* record = thread_record();
    if (record == nullptr) return original(effect, scope, flags);
    // Nested effects leave and_depth alone; only a root effect resets and restores it.
    if (record->effect_depth != 0) {
        ++record->effect_depth;
        ++record->nested_effects;
        original(effect, scope, flags);
        --record->effect_depth;
        return;
    }
    const std::uint32_t rva = caller_rva(__builtin_return_address(0));
    // AND blocks run by a root effect are roots of their own: they count in both lists.
    const std::uint32_t saved_and_depth = record->and_depth;
    // With and_depth at 2 on entry, 2 is saved and 0 set, so an AND block inside the effect is
    // timed as a root and leaves 0 behind. Restoring the 2 afterwards lets the outer AND calls
    // count down correctly.
    record->and_depth = 0;
    record->effect_depth = 1;
    const std::uint64_t before = __rdtsc();
    original(effect, scope, flags);
    const std::uint64_t after = __rdtsc();
    record->effect_depth = 0;
    record->and_depth = saved_and_depth;
    record_root(*record, reinterpret_cast<std::uintptr_t>(effect), kEffectList, after - before,
                rva);
}

__attribute__((noinline)) bool on_scripted_trigger_evaluate(void* trigger, void* scope) {
    const auto original = reinterpret_cast<TriggerEvaluateFn>(g_scripted_hook.original);
    ThreadRecord* record = thread_record();
    if (record == nullptr) return original(trigger, scope);
    // This depth is separate from and_depth, so an AND block evaluated inside a scripted trigger
    // can still be a root in the trigger list.
    if (record->scripted_depth != 0) {
        ++record->scripted_depth;
        ++record->nested_scripted_triggers;
        const bool result = original(trigger, scope);
        --record->scripted_depth;
        return result;
    }
    const std::uint32_t rva = caller_rva(__builtin_return_address(0));
    record->scripted_depth = 1;
    const std::uint64_t before = __rdtsc();
    const bool result = original(trigger, scope);
    const std::uint64_t after = __rdtsc();
    record->scripted_depth = 0;
    // Plus 1: the game's own evaluation runs the AND block of the same object, which has the
    // plain address as its key in the trigger list.
    record_root(*record, reinterpret_cast<std::uintptr_t>(trigger) + 1, kScriptedTriggerList,
                after - before, rva);
    return result;
}

}  // namespace script_profiler
