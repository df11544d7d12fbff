#include "loader/guarded_call.h"

#include <malloc.h>
#include <windows.h>

// MinGW has no __try/__except. The guard is a small assembly frame with its own
// language-specific handler in the unwind data: the system's exception dispatch calls the
// handler only for an exception that no frame inside the callee handled, exactly as it
// would call an __except filter. The handler then unwinds the callee's frames (running
// their clean-ups) and resumes at a label inside the thunk that answers 0.
//
// int trevn_guard_thunk(void (*function)(void*), void* argument, uint32_t* code)
// The code address is kept in the frame, 32 bytes above the frame's stack pointer (past the
// callee's home space), where the handler finds it through the establisher frame.
asm(R"(
    .text
    .p2align 4
    .globl trevn_guard_thunk
    .def trevn_guard_thunk; .scl 2; .type 32; .endef
    .seh_proc trevn_guard_thunk
trevn_guard_thunk:
    .seh_handler trevn_guard_handler, @except
    subq $40, %rsp
    .seh_stackalloc 40
    .seh_endprologue
    movq %r8, 32(%rsp)
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    movl $1, %eax
    addq $40, %rsp
    ret
    .globl trevn_guard_resume
trevn_guard_resume:
    xorl %eax, %eax
    addq $40, %rsp
    ret
    .seh_endproc
)");

extern "C" int trevn_guard_thunk(void (*function)(void*), void* argument, uint32_t* code);
extern "C" char trevn_guard_resume[];

extern "C" EXCEPTION_DISPOSITION trevn_guard_handler(EXCEPTION_RECORD* record, void* frame,
                                                     CONTEXT* context,
                                                     DISPATCHER_CONTEXT* dispatch) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    DWORD code = record->ExceptionCode;
    if (code == trevn::kGccThrowCode || code == trevn::kGccUnwindCode) {
        return ExceptionContinueSearch;
    }
    uint32_t* slot = *reinterpret_cast<uint32_t**>(static_cast<char*>(frame) + 32);
    *slot = code;
    RtlUnwindEx(frame, trevn_guard_resume, record, nullptr, context, dispatch->HistoryTable);
    return ExceptionContinueSearch;  // not reached: the unwind resumes in the thunk
}

namespace trevn {
namespace {

// A plain TLS slot: reading and writing it never allocates, unlike emulated thread_local.
const DWORD g_depth_slot = TlsAlloc();

int32_t read_depth() {
    DWORD error = GetLastError();  // TlsGetValue clears it; the callee's error stays visible
    auto depth = static_cast<int32_t>(reinterpret_cast<intptr_t>(TlsGetValue(g_depth_slot)));
    SetLastError(error);
    return depth;
}

void write_depth(int32_t depth) {
    TlsSetValue(g_depth_slot, reinterpret_cast<void*>(static_cast<intptr_t>(depth)));
}

// Raises the depth for the guard's lifetime; lowered on every exit, also when a C++
// exception passes through.
struct DepthRaise {
    DepthRaise() { write_depth(read_depth() + 1); }
    ~DepthRaise() { write_depth(read_depth() - 1); }
    DepthRaise(const DepthRaise&) = delete;
    DepthRaise& operator=(const DepthRaise&) = delete;
};

struct PluginLoadCall {
    TrevnPluginLoadFn load;
    const TrevnHost* host;
    TrevnPlugin* plugin;
    TrevnResult result;
};

void run_plugin_load(void* argument) {
    auto* call = static_cast<PluginLoadCall*>(argument);
    call->result = call->load(call->host, call->plugin);
}

}  // namespace

bool call_guarded(void (*function)(void*), void* argument, uint32_t* code) {
    uint32_t caught = 0;
    {
        DepthRaise raise;
        if (trevn_guard_thunk(function, argument, &caught) != 0) return true;
    }
    if (code != nullptr) *code = caught;
    // The overflow used up the guard page; re-arm it so a later overflow on this thread
    // raises an exception again instead of ending the process.
    if (caught == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
    return false;
}

TrevnResult call_plugin_load_guarded(TrevnPluginLoadFn load, const TrevnHost* host,
                                     TrevnPlugin* plugin, uint32_t* code) {
    PluginLoadCall call{load, host, plugin, TREVN_ERROR_INTERNAL};
    if (!call_guarded(run_plugin_load, &call, code)) return TREVN_ERROR_INTERNAL;
    return call.result;
}

bool in_guarded_call() {
    return read_depth() > 0;
}

int32_t guard_depth() {
    return read_depth();
}

}  // namespace trevn
