#pragma once
// The frames of a crashed thread's stack: unwound with the system's unwind data, stepped out
// of the registry's mid-hook context stubs and trampolines, and, where unwinding cannot go
// on, found by scanning the stack for return addresses. Each frame is named by its module,
// plugin, changed game code and nearest declared symbol. Runs on the crash helper thread:
// nothing is allocated, no lock is waited for, and memory that may be invalid is read
// through ReadProcessMemory.
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "loader/changes/change_records.h"
#include "loader/crash/code_address.h"
#include "loader/crash/crash_resolver.h"

namespace trevn {

struct LoadedPlugin;
struct ResolvedSymbol;

// How a frame was found.
enum FrameSource : uint32_t {
    kSourceContext = 0,      // the crashed thread's registers
    kSourceUnwind = 1,       // unwinding
    kSourceContextStub = 2,  // the game's registers saved by a mid hook's context stub
    kSourceTrampoline = 3,   // unwound from a trampoline's original code
    kSourceScan = 4,         // a return address found by scanning the stack
};

// "context", "unwind", "context stub", "trampoline", "scan"; "?" for any other value.
const char* frame_source_name(uint32_t source);

struct CrashFrame {
    uint64_t address = 0;
    ModuleInfo module;
    const LoadedPlugin* plugin = nullptr;    // the plugin whose DLL the module is
    RegionInfo region;                       // kind none: nothing of the change registry
    bool registry_busy = false;              // the registry stayed locked through every try
    const ResolvedSymbol* symbol = nullptr;  // the nearest declared symbol at or below
    const LoadedPlugin* symbol_plugin = nullptr;
    int32_t symbol_others = 0;  // other plugins that declare the same address
    uint64_t symbol_offset = 0;
    bool symbol_inside = false;  // the offset lies within the symbol's declared bytes
    uint64_t function = 0;       // start of the containing function; a trampoline's site
    uint32_t source = kSourceContext;
    uint64_t stack_pointer = 0;  // for a scanned frame, the slot it was found in
    uint32_t repeats = 0;        // identical frames that followed, folded into this one
};

// The limits of one walk.
inline constexpr size_t kMaxCrashFrames = 64;
inline constexpr uint32_t kMaxUnwindSteps = 0x20000;
inline constexpr uint64_t kScanWindow = 0x20000;

// Fills up to `capacity` frames from the crashed thread's registers and stack bounds (stack
// high 0: bounds unknown, nothing is scanned); answers how many.
size_t walk_crash_stack(const CONTEXT& context, uint64_t stack_low, uint64_t stack_high,
                        const CrashResolver& resolver, CrashFrame* frames, size_t capacity);

// Fills a frame for an address; its source, stack pointer and repeats are the caller's.
void locate_frame(uint64_t address, const CrashResolver& resolver, CrashFrame& frame);

}  // namespace trevn
