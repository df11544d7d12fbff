// What the timing detours add to each script block the game runs while a span is measuring:
// a direct call of a function that does nothing against the same call through the AND and
// effect detours (root calls on a few thousand distinct blocks, and nested calls), and the
// day handler's owner resolution of the blocks a day adds. Not a test: run it by hand under
// Wine.
#include <windows.h>
#include <x86intrin.h>

#include <cstdio>
#include <vector>

#include "thread_records.h"
#include "timing_detours.h"

namespace {

constexpr int kCalls = 2'000'000;
constexpr int kBlocks = 4096;

__attribute__((noinline)) bool empty_trigger(void*, void*) {
    asm volatile("");
    return true;
}
__attribute__((noinline)) void empty_effect(void*, void*, std::int32_t) {
    asm volatile("");
}

void* g_root = nullptr;

// The root trigger evaluates its children through the detour (every child call is nested); a
// child does nothing.
__attribute__((noinline)) bool parent_trigger(void* trigger, void* scope) {
    if (trigger != g_root) return true;
    void** children = static_cast<void**>(trigger);
    for (int i = 0; i < 8; ++i) script_profiler::on_and_trigger_evaluate(children[i], scope);
    return true;
}

double seconds_now() {
    LARGE_INTEGER counter;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <class Call>
double ns_per_call(int calls, Call&& call) {
    const double start = seconds_now();
    for (int i = 0; i < calls; ++i) call(i);
    return (seconds_now() - start) * 1e9 / calls;
}

}  // namespace

int main() {
    using namespace script_profiler;
    std::vector<char> blocks(kBlocks * 64);
    const auto block = [&](int i) { return static_cast<void*>(&blocks[(i % kBlocks) * 64]); };
    bool (*volatile direct_trigger)(void*, void*) = &empty_trigger;
    void (*volatile direct_effect)(void*, void*, std::int32_t) = &empty_effect;

    and_trigger_hook().original = reinterpret_cast<void*>(&empty_trigger);
    effect_hook().original = reinterpret_cast<void*>(&empty_effect);
    thread_record();  // the thread's first call makes its record; not part of the steady cost

    const double direct = ns_per_call(kCalls, [&](int i) { direct_trigger(block(i), nullptr); });
    const double and_root =
        ns_per_call(kCalls, [&](int i) { on_and_trigger_evaluate(block(i), nullptr); });
    const double direct_fx =
        ns_per_call(kCalls, [&](int i) { direct_effect(block(i), nullptr, 0); });
    const double effect_root =
        ns_per_call(kCalls, [&](int i) { on_effect_execute(block(i), nullptr, 0); });

    // Nested calls: a root whose eight children go through the detour.
    std::vector<void*> children(8);
    for (int i = 0; i < 8; ++i) children[i] = block(i);
    g_root = children.data();
    and_trigger_hook().original = reinterpret_cast<void*>(&parent_trigger);
    const double with_children =
        ns_per_call(kCalls / 8, [&](int) { on_and_trigger_evaluate(children.data(), nullptr); });
    and_trigger_hook().original = reinterpret_cast<void*>(&empty_trigger);
    const double children_direct = ns_per_call(kCalls / 8, [&](int) {
        for (int i = 0; i < 8; ++i) direct_trigger(children[i], nullptr);
    });

    std::printf("direct call of an empty trigger: %.1f ns\n", direct);
    std::printf("AND detour, root call (%d distinct blocks): %.1f ns (+%.1f ns)\n", kBlocks,
                and_root, and_root - direct);
    std::printf("direct call of an empty effect: %.1f ns\n", direct_fx);
    std::printf("effect detour, root call: %.1f ns (+%.1f ns)\n", effect_root,
                effect_root - direct_fx);
    std::printf(
        "root AND block with 8 nested ones through the detour: %.1f ns "
        "(the 9 calls direct: %.1f ns)\n",
        with_children, children_direct);
    const MergedTotals totals = merge_threads(GetCurrentThreadId());
    std::printf("merged: %zu blocks, %llu nested\n", totals.blocks.size(),
                static_cast<unsigned long long>(totals.nested_triggers));
    return 0;
}
