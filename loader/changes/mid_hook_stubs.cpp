#include "loader/changes/mid_hook_stubs.h"

#include <windows.h>

#include <cstring>

#include "loader/changes/change_registry.h"

// The dispatcher's entry routine: copies the holder's address from the record's rip field to
// 32 bytes above the stack pointer at the call (inside the 48 bytes the context stub left
// free, past this routine's shadow space) where crash reporting looks for it, then runs the
// dispatcher with the record. Its frame carries an exception handler: a fault in a callback
// goes to the process's unhandled-exception filter, never back into the game's code.
extern "C" void trevn_mid_hook_dispatcher_entry();
extern "C" void trevn_mid_hook_counted_dispatcher_entry();
extern "C" void trevn_run_mid_hook_chain(TrevnRegisters* registers) {
    trevn::run_mid_hook_chain(registers);
}
extern "C" void trevn_run_mid_hook_chain_counted(TrevnRegisters* registers) {
    trevn::run_mid_hook_chain_counted(registers);
}
extern "C" EXCEPTION_DISPOSITION trevn_mid_hook_exception_handler(EXCEPTION_RECORD* record, void*,
                                                                  CONTEXT* context, void*) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0)
        return ExceptionContinueSearch;
    EXCEPTION_POINTERS pointers{record, context};
    const LONG answer = UnhandledExceptionFilter(&pointers);
    if (answer == EXCEPTION_EXECUTE_HANDLER)
        TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    if (answer == EXCEPTION_CONTINUE_EXECUTION) return ExceptionContinueExecution;
    return ExceptionContinueSearch;
}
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
namespace {

void put(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// movdqu [rsp + 16n], xmm n (store) or movdqu xmm n, [rsp + 16n] (load).
void put_xmm(std::vector<uint8_t>& out, int n, bool store) {
    const uint8_t op = store ? 0x7F : 0x6F;
    if (n == 0) {
        put(out, {0xF3, 0x0F, op, 0x04, 0x24});
    } else if (n < 8) {
        put(out, {0xF3, 0x0F, op, static_cast<uint8_t>(0x44 | (n << 3)), 0x24,
                  static_cast<uint8_t>(16 * n)});
    } else {
        put(out, {0xF3, 0x44, 0x0F, op, static_cast<uint8_t>(0x84 | ((n - 8) << 3)), 0x24});
        put32(out, static_cast<uint32_t>(16 * n));
    }
}

}  // namespace

std::vector<uint8_t> context_stub_bytes(uint64_t dispatcher_entry) {
    std::vector<uint8_t> out;
    put(out, {0xFF, 0x35, 0x79, 0x01, 0x00, 0x00});
    put(out, {0x54, 0x54});
    put(out, {0x55, 0x50, 0x53, 0x51, 0x52, 0x56, 0x57});
    for (uint8_t r = 0; r < 8; ++r) put(out, {0x41, static_cast<uint8_t>(0x50 + r)});
    put(out, {0x9C});
    put(out, {0x48, 0x81, 0xEC, 0x00, 0x01, 0x00, 0x00});
    for (int n = 15; n >= 0; --n) put_xmm(out, n, true);
    put(out, {0x48, 0x8B, 0x8C, 0x24, 0x80, 0x01, 0x00, 0x00});
    put(out, {0x48, 0x83, 0xC1, 0x10});
    put(out, {0x48, 0x89, 0x8C, 0x24, 0x80, 0x01, 0x00, 0x00});
    put(out, {0x48, 0x8D, 0x0C, 0x24});
    put(out, {0x48, 0x89, 0xE3});
    put(out, {0x48, 0x83, 0xEC, 0x30});
    put(out, {0x48, 0x83, 0xE4, 0xF0});
    put(out, {0xFF, 0x15, 0xA8, 0x00, 0x00, 0x00});
    put(out, {0x48, 0x89, 0xDC});
    for (int n = 0; n < 16; ++n) put_xmm(out, n, false);
    put(out, {0x48, 0x81, 0xC4, 0x00, 0x01, 0x00, 0x00});
    put(out, {0x9D});
    for (uint8_t r = 8; r-- > 0;) put(out, {0x41, static_cast<uint8_t>(0x58 + r)});
    put(out, {0x5F, 0x5E, 0x5A, 0x59, 0x5B, 0x58, 0x5D});
    put(out, {0x48, 0x8D, 0x64, 0x24, 0x08});
    put(out, {0x5C});
    put(out, {0xC3});
    put64(out, dispatcher_entry);
    put64(out, 0);
    return out;
}

std::vector<uint8_t> entry_stub_bytes(uint64_t entry_stub, uint64_t context_stub, uint64_t holder) {
    std::vector<uint8_t> out;
    put(out, {0xFF, 0x35, 0x0A, 0x00, 0x00, 0x00});
    put(out, {0xE9});
    put32(out, static_cast<uint32_t>(context_stub + 6 - (entry_stub + 11)));
    put(out, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
    put64(out, holder);
    return out;
}

std::vector<uint8_t> call_stub_bytes(uint64_t site_address, uint64_t target) {
    const uint64_t return_address = site_address + 5;
    std::vector<uint8_t> out;
    put(out, {0x48, 0x8D, 0x64, 0x24, 0xF8});
    put(out, {0xC7, 0x04, 0x24});
    put32(out, static_cast<uint32_t>(return_address));
    put(out, {0xC7, 0x44, 0x24, 0x04});
    put32(out, static_cast<uint32_t>(return_address >> 32));
    put(out, {0xFF, 0x25, 0x06, 0x00, 0x00, 0x00});
    put(out, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC});
    put64(out, target);
    return out;
}

uint64_t mid_hook_dispatcher_entry(bool counted) {
    return counted ? reinterpret_cast<uint64_t>(&trevn_mid_hook_counted_dispatcher_entry)
                   : reinterpret_cast<uint64_t>(&trevn_mid_hook_dispatcher_entry);
}

std::vector<uint8_t> counting_stub_bytes(uint64_t counter, uint64_t function) {
    std::vector<uint8_t> out;
    put(out, {0x50});
    put(out, {0x48, 0xB8});
    put64(out, counter);
    put(out, {0xF0, 0x48, 0xFF, 0x00});
    put(out, {0x58});
    put(out, {0xFF, 0x25, 0x02, 0x00, 0x00, 0x00, 0xCC, 0xCC});
    put64(out, function);
    return out;
}

namespace {

template <bool Counted>
void run_chain(TrevnRegisters* registers) {
    auto* holder = reinterpret_cast<MidHookHolder*>(registers->rip);
    const MidHookChain* chain = holder->current.load(std::memory_order_acquire);
    registers->rip = chain->resume;
    for (uint64_t i = 0; i < chain->count; ++i) {
        const MidHookEntry& entry = chain->entries[i];
        if constexpr (Counted) {
            if (entry.counter != nullptr)
                InterlockedIncrement64(reinterpret_cast<volatile LONG64*>(entry.counter));
        }
        entry.callback(registers, entry.user);
        if (registers->rip == chain->resume) continue;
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

void report_rip_change(MidHookHolder* holder, uint32_t owner, uint64_t new_rip) {
    try {
        ChangeRegistry& registry = *holder->registry;
        const std::string text = "mid hook " + registry.describe_address(holder->site_address) +
                                 " changed rip to " + registry.describe_address(new_rip) +
                                 ": the rest of the chain at this address is skipped (reported "
                                 "once)";
        std::lock_guard lock(registry.dispatch_log_lock);
        if (registry.dispatch_log) registry.dispatch_log(owner, text);
    } catch (...) {
    }
}

}  // namespace trevn
