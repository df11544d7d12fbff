/*
 * Walks from the crashed registers towards the callers, one loop turn per frame: locate_frame
 * names the address, and the kind of region it lies in decides the way up. Ordinary code is
 * unwound with the system's function tables, a trampoline is unwound as the original code it
 * stands for, and a mid hook's stub is left by restoring the registers it saved. Where none of
 * these works, scan_stack fills the remaining frames, and its result ends the walk. The context,
 * address and stack pointer move together, so a step that fails must not leave them half changed.
 */
#include "loader/crash/stack_walk.h"

#include <algorithm>

#include "loader/changes/change_registry.h"
#include "loader/changes/mid_hook_dispatch.h"
#include "loader/guarded_call.h"
#include "loader/plugin_manager.h"

namespace trevn {
namespace {

// Five tries with a sleep before each but the first ask for 4 x 2 = 8 ms at most per frame, after
// which the frame is marked registry_busy.
constexpr int kRegionAttempts = 5;
constexpr DWORD kRegionRetryMs = 2;
// A bound on the chain, so that damaged unwind data that points back to itself cannot hold the
// helper thread in a loop.
constexpr int kMaxChainedEntries = 32;
constexpr uint8_t kChainedUnwindInfo = 0x20;  // UNW_FLAG_CHAININFO in the first byte

// Subtracting only after the lower bound has passed avoids computing base + size, which could
// wrap. With base 0x140000000 and size 0x1000, 0x140000FFF is inside and 0x140001000 is not.
bool in_game(uint64_t address, const CrashResolver& resolver) {
    return resolver.game_size != 0 && address >= resolver.game_base &&
           address - resolver.game_base < resolver.game_size;
}

// With bounds known (stack high not 0), whether a stack pointer lies outside them.
bool outside_stack(uint64_t sp, uint64_t low, uint64_t high) {
    return high != 0 && (sp < low || sp >= high);
}

// The start of the function that holds a game address: its function entry, followed through
// chained unwind information to the primary one. 0 without a function entry.
uint64_t function_start(uint64_t address) {
    DWORD64 image_base = 0;
    const RUNTIME_FUNCTION* found = RtlLookupFunctionEntry(address, &image_base, nullptr);
    if (found == nullptr) return 0;
    RUNTIME_FUNCTION entry;
    // The table entry and the unwind data are read through read_own_memory, since the crash may
    // have damaged either. Failing here gives 0; failing further along the chain gives the start
    // of the last entry that could be read.
    if (!read_own_memory(reinterpret_cast<uint64_t>(found), &entry, sizeof entry)) return 0;
    for (int step = 0; step < kMaxChainedEntries; ++step) {
        const uint64_t info = image_base + entry.UnwindData;
        uint8_t header[4];
        if (!read_own_memory(info, header, sizeof header)) break;
        if ((header[0] & kChainedUnwindInfo) == 0) break;
        // The chained entry follows the unwind codes, whose count is rounded up to even.
        const uint64_t codes = (header[2] + 1u) & ~1u;
        RUNTIME_FUNCTION chained;
        if (!read_own_memory(info + 4 + 2 * codes, &chained, sizeof chained)) break;
        entry = chained;
    }
    return image_base + entry.BeginAddress;
}

// Code a return address may point into: the game, a loaded module, or what the registry made.
bool is_code_place(uint64_t address, const CrashResolver& resolver) {
    if (in_game(address, resolver)) return true;
    void* base = nullptr;
    if (RtlPcToFileHeader(reinterpret_cast<void*>(address), &base) != nullptr && base != nullptr)
        return true;
    RegionInfo region;
    // find_region answers false when the table is locked. There is a single try here, as this runs
    // for many stack slots, so while the table is held an address known only to the registry is
    // passed over.
    return resolver.registry != nullptr && resolver.registry->find_region(address, region) &&
           region.kind != RegionKind::none;
}

// Return addresses on the stack above `sp`, as frames after the `count` there are.
size_t scan_stack(uint64_t sp, uint64_t high, const CrashResolver& resolver, CrashFrame* frames,
                  size_t count, size_t capacity) {
    if (sp == 0 || count >= capacity || high == 0) return count;
    // Rounding up to a multiple of 8 would wrap for the last seven addresses. Otherwise 0x1003
    // starts at 0x1008 and 0x1008 stays as it is.
    if (sp > UINT64_MAX - 7) return count;
    const uint64_t start = (sp + 7) & ~uint64_t{7};
    // The scan covers at most kScanWindow bytes and stops at the stack's high end; if adding the
    // window would wrap, the high end alone is the limit.
    const uint64_t end = sp > UINT64_MAX - kScanWindow ? high : std::min(high, sp + kScanWindow);
    for (uint64_t slot = start; slot < end && end - slot >= 8 && count < capacity; slot += 8) {
        uint64_t value = 0;
        // An unreadable slot is skipped rather than ending the scan, so slots beyond it still
        // count.
        if (!read_own_memory(slot, &value, sizeof value)) continue;
        // A cheap range test for user-mode addresses on 64-bit Windows, which drops small integers
        // and null before the costlier lookups.
        if (value < 0x10000 || value > 0x7FFFFFFFFFFF) continue;
        // Pointing into code is not enough, because stacks also hold function pointers; the value
        // must pass is_after_call too.
        if (!is_code_place(value, resolver) || !is_after_call(value)) continue;
        CrashFrame& frame = frames[count++];
        locate_frame(value, resolver, frame);
        frame.source = kSourceScan;
        frame.stack_pointer = slot;
    }
    return count;
}

struct UnwindStep {
    DWORD64 image_base;
    DWORD64 pc;
    RUNTIME_FUNCTION* entry;
    CONTEXT* context;
};

// Runs under call_guarded because RtlVirtualUnwind reads the crashed stack directly and can fault
// on a bad pointer. It updates the step's context in place, so the caller keeps a copy to go back
// to.
void run_unwind_step(void* argument) {
    auto* step = static_cast<UnwindStep*>(argument);
    void* handler_data = nullptr;
    DWORD64 establisher = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, step->image_base, step->pc, step->entry, step->context,
                     &handler_data, &establisher, nullptr);
}

// Out of a mid hook's context stub at its dispatch return point: the holder's address the
// dispatcher left above the stack pointer names the site, and rbx still holds the game's
// saved registers. False when any of it cannot be had.
bool leave_context_stub(uint64_t sp, uint64_t low, uint64_t high, const CrashResolver& resolver,
                        CONTEXT& context, CrashFrame& frame) {
    if (resolver.registry == nullptr) return false;
    uint64_t holder = 0;
    if (!read_own_memory(sp + mid_hook_anchor_offset, &holder, sizeof holder)) return false;
    RegionInfo site;
    if (!resolver.registry->find_mid_hook_site(reinterpret_cast<const MidHookHolder*>(holder),
                                               site))
        return false;
    TrevnRegisters saved;
    if (!read_own_memory(context.Rbx, &saved, sizeof saved)) return false;
    // The last check before anything is written: up to here a false answer leaves both the context
    // and the frame untouched, and the caller can still scan from the old stack pointer.
    if (outside_stack(saved.rsp, low, high)) return false;
    // The frame's region becomes the hook's site, so the report names the hooked place rather than
    // the stub.
    frame.region = site;
    context.Rax = saved.rax;
    context.Rbx = saved.rbx;
    context.Rcx = saved.rcx;
    context.Rdx = saved.rdx;
    context.Rsi = saved.rsi;
    context.Rdi = saved.rdi;
    context.Rbp = saved.rbp;
    context.R8 = saved.r8;
    context.R9 = saved.r9;
    context.R10 = saved.r10;
    context.R11 = saved.r11;
    context.R12 = saved.r12;
    context.R13 = saved.r13;
    context.R14 = saved.r14;
    context.R15 = saved.r15;
    context.EFlags = static_cast<DWORD>(saved.rflags);
    context.Rsp = saved.rsp;
    context.Rip = site.site_address;
    return true;
}

}  // namespace

const char* frame_source_name(uint32_t source) {
    switch (source) {
        case kSourceContext:
            return "context";
        case kSourceUnwind:
            return "unwind";
        case kSourceContextStub:
            return "context stub";
        case kSourceTrampoline:
            return "trampoline";
        case kSourceScan:
            return "scan";
        default:
            return "?";
    }
}

// Clears the whole frame first, so a caller must set source, stack pointer and repeats after this
// call, not before.
void locate_frame(uint64_t address, const CrashResolver& resolver, CrashFrame& frame) {
    frame = CrashFrame{};
    frame.address = address;
    module_of_address(address, resolver, frame.module);
    if (resolver.plugins != nullptr && frame.module.base != 0)
        frame.plugin =
            resolver.plugins->find_by_module(reinterpret_cast<HMODULE>(frame.module.base));

    if (resolver.registry != nullptr) {
        // Never waited for: the crashed thread itself may hold the table lock.
        bool found = false;
        for (int attempt = 0; attempt < kRegionAttempts && !found; ++attempt) {
            if (attempt > 0) Sleep(kRegionRetryMs);
            found = resolver.registry->find_region(address, frame.region);
        }
        frame.registry_busy = !found;
        if (found && frame.region.kind == RegionKind::trampoline)
            frame.function = frame.region.site_address;
    }

    // Outside the game a trampoline keeps its site as the function; for a game address the
    // function comes from the unwind tables instead.
    if (!in_game(address, resolver)) return;
    frame.function = function_start(address);
    if (resolver.plugins == nullptr) return;
    const SymbolAt at = resolver.plugins->symbol_at(address);
    if (at.symbol == nullptr) return;
    frame.symbol = at.symbol;
    frame.symbol_plugin = at.record;
    frame.symbol_others = at.others;
    // A symbol at 0x1000 with 21 declared bytes and an address of 0x1010 give offset 16, which is
    // inside; 0x1015 gives 21, which is not.
    frame.symbol_offset = address - at.symbol->address;
    frame.symbol_inside = frame.symbol_offset < at.symbol->decl.bytes.size();
}

size_t walk_crash_stack(const CONTEXT& context, uint64_t stack_low, uint64_t stack_high,
                        const CrashResolver& resolver, CrashFrame* frames, size_t capacity) {
    CONTEXT current_context = context;
    uint64_t address = current_context.Rip;
    uint64_t sp = current_context.Rsp;
    uint32_t next_source = kSourceContext;
    uint32_t steps = 0;
    size_t count = 0;
    for (;;) {
        CrashFrame* frame = nullptr;
        // Direct recursion repeats the same address and source, so it folds into one entry instead
        // of using up the capacity. The entry keeps the stack pointer of its first occurrence, and
        // functions that call each other in turn do not fold.
        if (count > 0 && frames[count - 1].address == address &&
            frames[count - 1].source == next_source) {
            frame = &frames[count - 1];
            ++frame->repeats;
        } else {
            if (count >= capacity) return count;
            frame = &frames[count++];
            locate_frame(address, resolver, *frame);
            frame->source = next_source;
            frame->stack_pointer = sp;
        }
        // Tested after the frame is recorded, so a crash with a ruined stack pointer still reports
        // where it happened.
        if (outside_stack(sp, stack_low, stack_high)) return count;

        // The way on from this frame.
        const RegionInfo& region = frame->region;
        if (region.dispatch_return) {
            if (!leave_context_stub(sp, stack_low, stack_high, resolver, current_context, *frame))
                return scan_stack(sp, stack_high, resolver, frames, count, capacity);
            address = current_context.Rip;
            sp = current_context.Rsp;
            next_source = kSourceContextStub;
            // This path does not require the stack pointer to rise as the unwinding below does, so
            // the step limit is what ends a cycle.
            if (++steps >= kMaxUnwindSteps) return count;
            continue;
        }
        if (region.kind == RegionKind::trampoline) {
            if (region.original_address == 0)
                return scan_stack(sp, stack_high, resolver, frames, count, capacity);
            // Only the lookup address changes; the recorded frame keeps the trampoline's own
            // address, and the caller found next is marked as coming from a trampoline.
            address = region.original_address;
            next_source = kSourceTrampoline;
        } else if (region.kind == RegionKind::stub || region.kind == RegionKind::stub_memory) {
            return scan_stack(sp, stack_high, resolver, frames, count, capacity);
        } else {
            next_source = kSourceUnwind;
        }

        // One frame up.
        uint64_t new_address = 0;
        uint64_t new_sp = 0;
        DWORD64 image_base = 0;
        RUNTIME_FUNCTION* entry = RtlLookupFunctionEntry(address, &image_base, nullptr);
        if (entry != nullptr) {
            // A fault may come after some registers were already changed, so the copy is put back
            // before scanning.
            const CONTEXT before = current_context;
            current_context.Rip = address;
            UnwindStep step{image_base, address, entry, &current_context};
            uint32_t code = 0;
            if (!call_guarded(&run_unwind_step, &step, &code)) {
                current_context = before;
                return scan_stack(sp, stack_high, resolver, frames, count, capacity);
            }
            new_address = current_context.Rip;
            new_sp = current_context.Rsp;
        } else {
            // On the first step an address without unwind data or module is accepted: after a call
            // through a null pointer, Rip is 0 and the return address still lies at the stack
            // pointer. Later on such an address suggests the walk has gone astray, so the stack is
            // scanned.
            if (steps != 0 && frame->module.base == 0)
                return scan_stack(sp, stack_high, resolver, frames, count, capacity);
            // A leaf function: the return address is at the stack pointer.
            if (outside_stack(sp, stack_low, stack_high)) return count;
            if (!read_own_memory(sp, &new_address, sizeof new_address)) return count;
            new_sp = sp + 8;
            current_context.Rip = new_address;
            current_context.Rsp = new_sp;
        }
        if (new_address == 0) return count;
        // Callers lie higher on the stack, so each unwound frame must raise the stack pointer.
        // Without this, damaged data could send the walk round in place.
        if (new_sp <= sp || outside_stack(new_sp, stack_low, stack_high))
            return scan_stack(sp, stack_high, resolver, frames, count, capacity);
        address = new_address;
        sp = new_sp;
        if (++steps >= kMaxUnwindSteps) return count;
    }
}

}  // namespace trevn
