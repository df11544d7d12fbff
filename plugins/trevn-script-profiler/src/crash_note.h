#pragma once
// The profiler's note in a crash report: the owners of script (events, decisions, modifiers,
// ...) whose objects or blocks the crashed thread's stack points to. It runs on the loader's
// crash-report thread while the crashed thread is stopped: no lock, no heap, no exception
// handling; every read goes through ReadProcessMemory, so a bad pointer cannot fault here.
#include <cstddef>
#include <cstdint>

#include "owner_index.h"
#include "trevn/trevn_control.h"

namespace script_profiler {

// The nine class addresses and the game image's bounds the note compares against; set at
// load, read by the note only.
void set_crash_note_facts(const OwnerClasses& classes, std::uint64_t image_base,
                          std::uint64_t image_end);

// The provider registered with the loader: bytes written (no terminating zero).
std::size_t crash_note(void* user, const TrevnCrashContext* context, char* buffer,
                       std::size_t capacity);

// The note over a stack range [stack_pointer, stack_high) of the current process, without the
// context (tests); the scan stops at the GetTickCount64 tick `deadline` (0: 2 s from now).
std::size_t stack_note(std::uint64_t stack_pointer, std::uint64_t stack_high, char* buffer,
                       std::size_t capacity, std::uint64_t deadline = 0);

}  // namespace script_profiler
