#pragma once
// Which plugins a crash involved, decided from the frames of the crashed thread's stack. The
// verdict says where the crash happened and which plugins were involved, not who caused it.
#include <cstddef>
#include <cstdint>

#include "core/formats/crash_level.h"
#include "loader/crash/crash_resolver.h"
#include "loader/crash/report_buffer.h"
#include "loader/crash/stack_walk.h"
#include "trevn/trevn.h"

namespace trevn {

inline constexpr size_t kMaxInvolved = 8;

// A plugin whose function hook only passed the call on to the game's function it hooks.
struct PassedOn {
    const LoadedPlugin* plugin = nullptr;
    uint64_t function = 0;  // the hooked game function
};

struct CrashAttribution {
    CrashLevel level = CrashLevel::no_plugin;
    // A plugin's own handle, or one of its modules' when the change was the module's; no
    // handle twice.
    const TrevnPlugin* involved[kMaxInvolved] = {};
    size_t involved_count = 0;
    PassedOn passed_on[kMaxInvolved] = {};
    size_t passed_on_count = 0;
};

// Level 3 when the crash address lies in a plugin's DLL, 2 when it lies in code a plugin
// changed or placed, 1 when a plugin's code or change is on the stack, else 0. A plugin on
// the stack whose function hook only passed the call on to the game function that crashed is
// listed as passed on instead (levels 1 and 0 only).
CrashAttribution attribute_crash(const CrashFrame* frames, size_t count,
                                 const CrashResolver& resolver);

// Appends the verdict: "no plugin involved", or "in plugin a's code (also b, c)" and its kin.
void crash_summary(const CrashAttribution& attribution, const CrashResolver& resolver,
                   ReportBuffer& buffer);

}  // namespace trevn
