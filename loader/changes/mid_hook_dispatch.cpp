/*
 * Runs a site's callbacks on the thread that passed it. A context stub calls one of two assembly
 * entry routines with the saved registers; that routine sets up the exception handler and goes
 * through a C-linkage wrapper into run_chain, which finds the holder in the record's rip field,
 * walks the holder's current snapshot and leaves in rip the address where the thread goes on.
 * Callbacks share the record; the holder carries the snapshot and the flag that limits reports to
 * one.
 */
#include "loader/changes/mid_hook_dispatch.h"

#include <windows.h>

#include <string>

#include "loader/changes/change_registry.h"

// The dispatcher's entry routine: copies the holder's address from the record's rip field to
// 32 bytes above the stack pointer at the call (inside the 48 bytes the context stub left
// free, past this routine's shadow space) where crash reporting looks for it, then runs the
// dispatcher with the record. Its frame carries an exception handler: a fault in a callback
// goes to the process's unhandled-exception filter, never back into the game's code.
extern "C" void trevn_mid_hook_dispatcher_entry();
extern "C" void trevn_mid_hook_counted_dispatcher_entry();
// Has C linkage so that the assembly below can call it by an unmangled name.
extern "C" void trevn_run_mid_hook_chain(TrevnRegisters* registers) {
    trevn::run_mid_hook_chain(registers);
}
extern "C" void trevn_run_mid_hook_chain_counted(TrevnRegisters* registers) {
    trevn::run_mid_hook_chain_counted(registers);
}
// Called by the system for an exception that passes the entry routine's frame, both while a
// handler is sought and when the stack is unwound.
extern "C" EXCEPTION_DISPOSITION trevn_mid_hook_exception_handler(EXCEPTION_RECORD* record, void*,
                                                                  CONTEXT* context, void*) {
    // An unwind pass has nothing to decide; asking the filter here as well could present one fault
    // to it twice.
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0)
        return ExceptionContinueSearch;
    EXCEPTION_POINTERS pointers{record, context};
    const LONG answer = UnhandledExceptionFilter(&pointers);
    // When the filter chooses to run a handler, the process ends with the exception's code as its
    // exit code.
    if (answer == EXCEPTION_EXECUTE_HANDLER)
        TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    if (answer == EXCEPTION_CONTINUE_EXECUTION) return ExceptionContinueExecution;
    return ExceptionContinueSearch;
}
// The 40 bytes are 32 of shadow space and 8 that realign the stack after the pushed return
// address; 40 + 8 + 32 = 80 puts the holder 32 bytes above the caller's stack pointer. 0x190 is
// the offset of rip in TrevnRegisters. The nop keeps the call's return address out of the
// epilogue, where the unwinder would leave the frame without calling its handler.
#define TREVN_DISPATCHER_ENTRY(entry, dispatcher)                      \
    asm("    .text\n"                                                  \
        "    .globl " #entry                                           \
        "\n"                                                           \
        "    .def " #entry                                             \
        "; .scl 2; .type 32; .endef\n"                                 \
        "    .seh_proc " #entry "\n" #entry                            \
        ":\n"                                                          \
        "    subq $40, %rsp\n"                                         \
        "    .seh_stackalloc 40\n"                                     \
        "    .seh_endprologue\n"                                       \
        "    .seh_handler trevn_mid_hook_exception_handler, @except\n" \
        "    movq 0x190(%rcx), %rax\n"                                 \
        "    movq %rax, 80(%rsp)\n"                                    \
        "    call " #dispatcher                                        \
        "\n"                                                           \
        "    nop\n"                                                    \
        "    addq $40, %rsp\n"                                         \
        "    ret\n"                                                    \
        "    .seh_endproc\n")
TREVN_DISPATCHER_ENTRY(trevn_mid_hook_dispatcher_entry, trevn_run_mid_hook_chain);
TREVN_DISPATCHER_ENTRY(trevn_mid_hook_counted_dispatcher_entry, trevn_run_mid_hook_chain_counted);

namespace trevn {

// Walks from the newest snapshot back and reads the link before the delete frees it. No thread may
// still be walking a snapshot at this point.
MidHookHolder::~MidHookHolder() {
    for (MidHookChain* chain = current.load(); chain != nullptr;) {
        MidHookChain* previous = chain->previous;
        delete chain;
        chain = previous;
    }
}

// Hands out the assembly routines, not the C++ dispatchers, which by themselves have neither the
// handler frame nor the stored holder address.
uint64_t mid_hook_dispatcher_entry(bool counted) {
    return counted ? reinterpret_cast<uint64_t>(&trevn_mid_hook_counted_dispatcher_entry)
                   : reinterpret_cast<uint64_t>(&trevn_mid_hook_dispatcher_entry);
}

namespace {

template <bool Counted>
void run_chain(TrevnRegisters* registers) {
    auto* holder = reinterpret_cast<MidHookHolder*>(registers->rip);
    // One load serves the whole walk, so a snapshot published meanwhile takes effect from the next
    // pass. Acquire keeps the reads of the snapshot's fields from moving ahead of the load.
    const MidHookChain* chain = holder->current.load(std::memory_order_acquire);
    // Must come before the first callback, which would otherwise see the holder's address in rip;
    // the check after each call compares against the same value. With no entries the thread simply
    // resumes there.
    registers->rip = chain->resume;
    for (uint64_t i = 0; i < chain->count; ++i) {
        const MidHookEntry& entry = chain->entries[i];
        if constexpr (Counted) {
            if (entry.counter != nullptr)
                InterlockedIncrement64(reinterpret_cast<volatile LONG64*>(entry.counter));
        }
        entry.callback(registers, entry.user);
        // Compared by value: a callback that writes the resume address again counts as not having
        // moved rip.
        if (registers->rip == chain->resume) continue;
        // The kind is tested first so that a block replacement does not use up the flag; the
        // exchange lets one thread report when several get here at once.
        if (entry.mid_hook && !holder->reported.exchange(true))
            report_rip_change(holder, entry.owner, registers->rip);
        break;
    }
}

}  // namespace

void run_mid_hook_chain(TrevnRegisters* registers) {
    run_chain<false>(registers);
}
void run_mid_hook_chain_counted(TrevnRegisters* registers) {
    run_chain<true>(registers);
}

// The catch-all covers the string building too, which can throw when memory runs out; the report
// is then dropped and the new rip still holds.
void report_rip_change(MidHookHolder* holder, uint32_t owner, uint64_t new_rip) {
    // On a game thread, inside the game's own code: nothing may leave here.
    try {
        ChangeRegistry& registry = *holder->registry;
        registry.dispatch_report(
            owner, "mid hook " + registry.describe_address(holder->site_address) +
                       " changed rip to " + registry.describe_address(new_rip) +
                       ": the rest of the chain at this address is skipped (reported once)");
    } catch (...) {
    }
}

}  // namespace trevn
