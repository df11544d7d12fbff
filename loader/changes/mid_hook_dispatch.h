#pragma once
// What runs on game threads when they pass a mid hook: the published list of a site's
// callbacks and the dispatchers that walk it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "trevn/trevn.h"

namespace trevn {

class ChangeRegistry;

using MidHookCallback = void (*)(TrevnRegisters* registers, void* user);

struct MidHookEntry {
    MidHookCallback callback = nullptr;
    void* user = nullptr;
    uint32_t owner = 0;
    bool mid_hook = true;  // false for a block replacement, which may move rip
    uint64_t* counter = nullptr;
};

// One published list of a site's callbacks. Never changed after it is published, and never
// freed while its site lives: a game thread may still walk it.
struct MidHookChain {
    MidHookChain* previous = nullptr;
    uint64_t resume = 0;
    uint64_t count = 0;
    std::unique_ptr<MidHookEntry[]> entries;
};

// The mid-hook side of an inline site: its entry stub pushes the holder's address, and the
// dispatcher reads the current snapshot through it.
struct MidHookHolder {
    uint64_t entry_stub = 0;
    ChangeRegistry* registry = nullptr;
    uint64_t site_address = 0;
    std::atomic<MidHookChain*> current{nullptr};
    std::atomic<bool> reported{false};
    MidHookHolder() = default;
    MidHookHolder(const MidHookHolder&) = delete;
    MidHookHolder& operator=(const MidHookHolder&) = delete;
    ~MidHookHolder();  // frees every snapshot it published
};

// The dispatchers, entered from the context stub with the saved registers; the record's rip
// field holds the holder's address on entry and the resume address on return.
void run_mid_hook_chain(TrevnRegisters* registers);
void run_mid_hook_chain_counted(TrevnRegisters* registers);

// The addresses of the dispatchers' entry routines that a context stub calls: the plain one,
// and the one that counts each callback's calls.
uint64_t mid_hook_dispatcher_entry(bool counted);

// Where crash reporting finds the holder's address above the dispatcher's stack pointer.
inline constexpr uint64_t mid_hook_anchor_offset = 32;

// Logs, once per site, that a mid hook moved rip and the rest of the chain was skipped.
void report_rip_change(MidHookHolder* holder, uint32_t owner, uint64_t new_rip);

}  // namespace trevn
