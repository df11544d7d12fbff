#include "core/base/guarded_call.h"

#include <malloc.h>
#include <unwind.h>
#include <windows.h>
#include <winternl.h>

// MinGW has no __try/__except. The guard is a small assembly frame with its own
// language-specific handler in the unwind data: the system's exception dispatch calls the
// handler only for an exception that no frame inside the callee handled, exactly as it
// would call an __except filter. The handler then unwinds the callee's frames (running
// their clean-ups) and resumes at a label inside the thunk that answers 0.
//
// int trevn_guard_thunk(void (*function)(void*), void* argument, GuardCatch* caught)
// The record's address is kept in the frame, 32 bytes above the frame's stack pointer (past
// the callee's home space), where the handler finds it through the establisher frame.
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

namespace {
// What the guard takes (`only`: one exception code, or 0 for every code) and what the handler
// found: the exception's code and, for an exception of GCC's C++ runtime, its exception
// object, which the guard frees once the callee's frames are unwound.
struct GuardCatch {
    uint32_t only = 0;
    uint32_t code = 0;
    _Unwind_Exception* gcc_exception = nullptr;
};
}  // namespace

extern "C" int trevn_guard_thunk(void (*function)(void*), void* argument, GuardCatch* caught);
extern "C" char trevn_guard_resume[];

extern "C" EXCEPTION_DISPOSITION trevn_guard_handler(EXCEPTION_RECORD* record, void* frame,
                                                     CONTEXT* context,
                                                     DISPATCHER_CONTEXT* dispatch) {
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
        return ExceptionContinueSearch;
    }
    DWORD code = record->ExceptionCode;
    // GCC's runtime raises this one only to stop the unwind in a frame of the callee that
    // has clean-ups to run; it is not an exception leaving the callee.
    if (code == trevn::kGccUnwindCode) return ExceptionContinueSearch;
    GuardCatch* caught = *reinterpret_cast<GuardCatch**>(static_cast<char*>(frame) + 32);
    // A guard for one code lets every other exception go on to the frames above it, as if
    // the guard were not there.
    if (caught->only != 0 && code != caught->only) return ExceptionContinueSearch;
    caught->code = code;
    if (code == trevn::kGccThrowCode && record->NumberParameters >= 1) {
        // A C++ exception of GCC's runtime: the clean-ups of the callee's frames end by
        // resuming the unwind at the target named in the exception object, so name this
        // guard there, as a catch clause would.
        auto* exception = reinterpret_cast<_Unwind_Exception*>(record->ExceptionInformation[0]);
        exception->private_[1] = reinterpret_cast<_Unwind_Word>(frame);
        exception->private_[2] = reinterpret_cast<_Unwind_Word>(trevn_guard_resume);
        exception->private_[3] = 0;
        record->NumberParameters = 4;
        for (int i = 1; i < 4; ++i) record->ExceptionInformation[i] = exception->private_[i];
        caught->gcc_exception = exception;
    }
    RtlUnwindEx(frame, trevn_guard_resume, record, nullptr, context, dispatch->HistoryTable);
    return ExceptionContinueSearch;  // not reached: the unwind resumes in the thunk
}

namespace trevn {
namespace {

// A plain TLS slot: reading and writing it never allocates, unlike emulated thread_local.
const DWORD g_depth_slot = TlsAlloc();

// The slot's cell in the thread's own block, where TlsGetValue reads it, for the first 64
// slots (null above). Plugins' publishes pass a guard every frame, and four calls into the
// system per guard cost the game's frame microseconds whenever their code has gone cold.
void** depth_cell() {
    if (g_depth_slot >= sizeof(TEB::TlsSlots) / sizeof(void*)) return nullptr;
    // The block's own address, where NtCurrentTeb reads it.
    TEB* teb = nullptr;
    __asm__("movq %%gs:0x30, %0" : "=r"(teb));
    return &teb->TlsSlots[g_depth_slot];
}

int32_t read_depth() {
    if (void** cell = depth_cell()) {
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(*cell));
    }
    DWORD error = GetLastError();  // TlsGetValue clears it; the callee's error stays visible
    auto depth = static_cast<int32_t>(reinterpret_cast<intptr_t>(TlsGetValue(g_depth_slot)));
    SetLastError(error);
    return depth;
}

void write_depth(int32_t depth) {
    void* value = reinterpret_cast<void*>(static_cast<intptr_t>(depth));
    if (void** cell = depth_cell()) {
        *cell = value;
        return;
    }
    TlsSetValue(g_depth_slot, value);
}

// Raises the depth for the guard's lifetime; lowered on every exit, also when a C++
// exception passes through.
struct DepthRaise {
    DepthRaise() { write_depth(read_depth() + 1); }
    ~DepthRaise() { write_depth(read_depth() - 1); }
    DepthRaise(const DepthRaise&) = delete;
    DepthRaise& operator=(const DepthRaise&) = delete;
};

}  // namespace

bool call_guarded(void (*function)(void*), void* argument, uint32_t* code) {
    GuardCatch caught;
    {
        DepthRaise raise;
        if (trevn_guard_thunk(function, argument, &caught) != 0) return true;
    }
    if (code != nullptr) *code = caught.code;
    if (caught.gcc_exception != nullptr) _Unwind_DeleteException(caught.gcc_exception);
    // The overflow used up the guard page; re-arm it so a later overflow on this thread
    // raises an exception again instead of ending the process.
    if (caught.code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
    return false;
}

bool call_guarded_only(uint32_t only, void (*function)(void*), void* argument) {
    GuardCatch caught;
    caught.only = only;
    if (trevn_guard_thunk(function, argument, &caught) != 0) return true;
    if (caught.gcc_exception != nullptr) _Unwind_DeleteException(caught.gcc_exception);
    if (caught.code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
    return false;
}

bool in_guarded_call() {
    return read_depth() > 0;
}

int32_t guard_depth() {
    return read_depth();
}

}  // namespace trevn
