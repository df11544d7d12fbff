#pragma once
// Calls into code the caller cannot trust, under a structured-exception guard that turns
// an exception leaving the callee into an answer with the exception code. The loader guards
// plugins' calls with it; plugins that read game memory link their own copy (each DLL has its
// guard's handler and depth slot) and use call_guarded_only.
#include <cstdint>

namespace trevn {

// Exceptions of GCC's C++ runtime: a throw (caught by a guard like any other exception),
// and the unwind its clean-ups run on (never caught: it stays inside the callee).
inline constexpr uint32_t kGccThrowCode = 0x20474343;
inline constexpr uint32_t kGccUnwindCode = 0x21474343;

// True when the function returned; false when an exception left it, and then its code is
// stored at `code` (when not null). On success `code` is not written.
bool call_guarded(void (*function)(void*), void* argument, uint32_t* code);

// True when the function returned; false when an exception of exactly the code `only` left
// it. Every other exception, a C++ throw included, goes on to the frames above as if there
// were no guard. The guard depth is not touched: it counts the loader's own guarded calls.
bool call_guarded_only(uint32_t only, void (*function)(void*), void* argument);

// True while the calling thread is inside a guarded call.
bool in_guarded_call();
// The calling thread's guard depth.
int32_t guard_depth();

}  // namespace trevn
