#include "loader/guarded_call.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace trevn {
namespace {

constexpr uint32_t kUntouched = 0xDEADBEEF;

void returns_normally(void* argument) {
    *static_cast<int*>(argument) += 1;
}

// The pointer itself is volatile: a null the compiler can see is undefined behaviour it may
// drop, so the read would not reach the processor.
void reads_address_zero(void*) {
    volatile int* volatile nowhere = nullptr;
    (void)*nowhere;
}

void raises_code(void* argument) {
    RaiseException(*static_cast<DWORD*>(argument), 0, 0, nullptr);
}

TEST(GuardedCall, AFunctionThatReturnsLeavesTheCodeAndTheDepth) {
    int calls = 0;
    uint32_t code = kUntouched;
    EXPECT_TRUE(call_guarded(returns_normally, &calls, &code));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, kUntouched);
    EXPECT_EQ(guard_depth(), 0);
    EXPECT_FALSE(in_guarded_call());
}

TEST(GuardedCall, CatchesEveryStructuredExceptionWithItsCode) {
    struct Case {
        DWORD code;
    };
    // Access violation, a C++ exception of Microsoft's runtime, division by zero, a
    // breakpoint, and an application's own code.
    const Case cases[] = {{0xC0000005}, {0xE06D7363}, {0xC0000094}, {0x80000003}, {0xE0001234}};
    for (const Case& c : cases) {
        DWORD raised = c.code;
        uint32_t code = 0;
        EXPECT_FALSE(call_guarded(raises_code, &raised, &code));
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(guard_depth(), 0);
    }
}

TEST(GuardedCall, AHardwareFaultIsCaughtAndANullCodeAddressDropsTheCode) {
    uint32_t code = 0;
    EXPECT_FALSE(call_guarded(reads_address_zero, nullptr, &code));
    EXPECT_EQ(code, 0xC0000005u);
    EXPECT_FALSE(call_guarded(reads_address_zero, nullptr, nullptr));
    EXPECT_EQ(guard_depth(), 0);
}

TrevnResult load_faults(const TrevnHost*, TrevnPlugin*) {
    volatile int* nowhere = nullptr;
    return *nowhere;
}

const TrevnHost* g_seen_host = nullptr;
TrevnPlugin* g_seen_plugin = nullptr;

TrevnResult load_answers_conflict(const TrevnHost* host, TrevnPlugin* plugin) {
    g_seen_host = host;
    g_seen_plugin = plugin;
    return TREVN_ERROR_CONFLICT;
}

TEST(GuardedCall, PluginLoadPassesItsArgumentsAndAnswer) {
    auto* host = reinterpret_cast<const TrevnHost*>(0x1000);
    auto* plugin = reinterpret_cast<TrevnPlugin*>(0x2000);
    uint32_t code = 0;
    EXPECT_EQ(call_plugin_load_guarded(load_answers_conflict, host, plugin, &code),
              TREVN_ERROR_CONFLICT);
    EXPECT_EQ(g_seen_host, host);
    EXPECT_EQ(g_seen_plugin, plugin);
    EXPECT_EQ(code, 0u);
}

TEST(GuardedCall, PluginLoadThatFaultsAnswersInternalWithTheCode) {
    uint32_t code = 0;
    EXPECT_EQ(call_plugin_load_guarded(load_faults, nullptr, nullptr, &code), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(code, 0xC0000005u);
    EXPECT_EQ(guard_depth(), 0);
}

void throws_cpp(void*) {
    throw std::runtime_error("from inside the guard");
}

// Sets its flag when its frame is unwound.
struct SetsOnUnwind {
    bool* flag;
    ~SetsOnUnwind() { *flag = true; }
};

__attribute__((noinline)) void throws_below_a_clean_up(void* argument) {
    SetsOnUnwind clean_up{static_cast<bool*>(argument)};
    throws_cpp(nullptr);
}

__attribute__((noinline)) void faults_below_a_clean_up(void* argument) {
    SetsOnUnwind clean_up{static_cast<bool*>(argument)};
    reads_address_zero(nullptr);
}

TEST(GuardedCall, ACppExceptionIsCaughtAndTheCalleesFramesAreCleanedUp) {
    struct Case {
        const char* name;
        void (*function)(void*);
        uint32_t code;
        bool cleaned_up;
    };
    // GCC's runtime runs clean-ups only for its own exceptions; a fault passes the frame
    // with a destructor without running it, and the guard still catches it.
    const Case cases[] = {
        {"throw", throws_cpp, kGccThrowCode, false},
        {"throw below a destructor", throws_below_a_clean_up, kGccThrowCode, true},
        {"fault below a destructor", faults_below_a_clean_up, 0xC0000005, false},
    };
    for (const Case& c : cases) {
        bool cleaned_up = false;
        uint32_t code = kUntouched;
        bool answer = true;
        bool escaped = false;
        try {
            answer = call_guarded(c.function, &cleaned_up, &code);
        } catch (...) {
            escaped = true;
        }
        EXPECT_FALSE(escaped) << c.name;
        EXPECT_FALSE(answer) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(cleaned_up, c.cleaned_up) << c.name;
        EXPECT_EQ(guard_depth(), 0) << c.name;
        EXPECT_FALSE(in_guarded_call()) << c.name;
    }
}

int g_thrown_destroyed = 0;

struct Thrown {
    ~Thrown() { ++g_thrown_destroyed; }
};

void throws_an_object(void*) {
    throw Thrown();
}

TEST(GuardedCall, TheCaughtExceptionObjectIsDestroyed) {
    g_thrown_destroyed = 0;
    uint32_t code = 0;
    EXPECT_FALSE(call_guarded(throws_an_object, nullptr, &code));
    EXPECT_EQ(code, kGccThrowCode);
    EXPECT_EQ(g_thrown_destroyed, 1);
}

struct OnlyRun {
    void (*function)(void*);
    void* argument;
    bool answer = true;
};

void guard_only_access_violations(void* argument) {
    auto* run = static_cast<OnlyRun*>(argument);
    run->answer = call_guarded_only(0xC0000005, run->function, run->argument);
}

TEST(GuardedCall, AGuardForOneCodeTakesThatCodeAlone) {
    // An access violation stops at the inner guard, without touching the depth.
    OnlyRun fault{reads_address_zero, nullptr};
    uint32_t code = kUntouched;
    EXPECT_TRUE(call_guarded(guard_only_access_violations, &fault, &code));
    EXPECT_FALSE(fault.answer);
    EXPECT_EQ(code, kUntouched);

    // Any other exception passes the inner guard and reaches the outer one with its code.
    struct Case {
        const char* name;
        void (*function)(void*);
        void* argument;
        uint32_t code;
    };
    DWORD division = 0xC0000094;
    const Case cases[] = {
        {"another structured exception", raises_code, &division, 0xC0000094},
        {"a C++ exception", throws_cpp, nullptr, kGccThrowCode},
    };
    for (const Case& c : cases) {
        OnlyRun run{c.function, c.argument};
        code = 0;
        EXPECT_FALSE(call_guarded(guard_only_access_violations, &run, &code)) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_TRUE(run.answer) << c.name << ": the inner guard answered";
        EXPECT_EQ(guard_depth(), 0) << c.name;
    }

    // A C++ exception that passes the guard is caught by an ordinary catch clause above it.
    bool caught = false;
    try {
        call_guarded_only(0xC0000005, throws_cpp, nullptr);
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    int calls = 0;
    EXPECT_TRUE(call_guarded_only(0xC0000005, returns_normally, &calls));
    EXPECT_EQ(calls, 1);
}

TrevnResult load_throws(const TrevnHost*, TrevnPlugin*) {
    throw std::bad_alloc();
}

TEST(GuardedCall, APluginLoadThatThrowsAnswersInternal) {
    uint32_t code = 0;
    EXPECT_EQ(call_plugin_load_guarded(load_throws, nullptr, nullptr, &code), TREVN_ERROR_INTERNAL);
    EXPECT_EQ(code, kGccThrowCode);
    EXPECT_EQ(guard_depth(), 0);
}

void throws_and_catches(void* argument) {
    try {
        throw std::runtime_error("handled inside");
    } catch (const std::exception&) {
        *static_cast<int*>(argument) = 1;
    }
}

TEST(GuardedCall, ExceptionsHandledInsideTheCalleeNeverReachTheGuard) {
    int handled = 0;
    uint32_t code = kUntouched;
    EXPECT_TRUE(call_guarded(throws_and_catches, &handled, &code));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(code, kUntouched);
}

struct NestedRun {
    int32_t depth_in_outer = -1;
    int32_t depth_in_inner = -1;
    bool inner_answer = true;
    uint32_t inner_code = 0;
    bool outer_went_on = false;
};

void inner_faults(void* argument) {
    auto* run = static_cast<NestedRun*>(argument);
    run->depth_in_inner = guard_depth();
    reads_address_zero(nullptr);
}

void outer_calls_inner(void* argument) {
    auto* run = static_cast<NestedRun*>(argument);
    run->depth_in_outer = guard_depth();
    run->inner_answer = call_guarded(inner_faults, run, &run->inner_code);
    run->outer_went_on = guard_depth() == 1 && in_guarded_call();
}

TEST(GuardedCall, NestedGuardsCatchAtTheInnerGuardAndTheOuterCallGoesOn) {
    NestedRun run;
    uint32_t code = kUntouched;
    EXPECT_TRUE(call_guarded(outer_calls_inner, &run, &code));
    EXPECT_EQ(run.depth_in_outer, 1);
    EXPECT_EQ(run.depth_in_inner, 2);
    EXPECT_FALSE(run.inner_answer);
    EXPECT_EQ(run.inner_code, 0xC0000005u);
    EXPECT_TRUE(run.outer_went_on);
    EXPECT_EQ(code, kUntouched);
    EXPECT_EQ(guard_depth(), 0);
}

// Each frame holds a buffer so the recursion reaches the guard page quickly.
__attribute__((noinline)) void touch(volatile char* frame) {
    frame[1] = frame[0];
}

// Reads the 16 KB below the frame page by page, as a large frame's stack probe would, so
// that the overflow is raised with room left below the stack pointer for its dispatch
// (Wine ends a thread whose exception dispatch would itself run out of stack).
__attribute__((noinline)) void probe_below(volatile char* frame) {
    auto address = reinterpret_cast<uintptr_t>(frame);
    for (uintptr_t offset = 4096; offset <= 16384; offset += 4096) {
        (void)*reinterpret_cast<volatile char*>(address - offset);
    }
}

// The limit is never reached: the stack runs out long before. The frame is used after the
// inner call, so the compiler cannot turn the recursion into a loop.
__attribute__((noinline)) int recurse(int depth, int limit) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    probe_below(frame);
    if (depth == limit) return frame[0];
    int inner = recurse(depth + 1, limit);
    touch(frame);
    return inner + frame[1];
}

void overflows(void*) {
    recurse(0, 1 << 30);
}

struct OverflowRun {
    bool finished = false;
    bool first = true;
    uint32_t first_code = 0;
    bool second = true;
    uint32_t second_code = 0;
    int32_t depth_after = -1;
};

DWORD WINAPI overflow_thread(void* argument) {
    auto* run = static_cast<OverflowRun*>(argument);
    run->first = call_guarded(overflows, nullptr, &run->first_code);
    run->second = call_guarded(overflows, nullptr, &run->second_code);
    run->depth_after = guard_depth();
    run->finished = true;
    return 0;
}

TEST(GuardedCall, AStackOverflowIsCaughtTwiceOnTheSameThread) {
    OverflowRun run;
    HANDLE thread = CreateThread(nullptr, 1024 * 1024, overflow_thread, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
    if (!run.finished) {
        GTEST_SKIP() << "Wine ended the thread: it had no stack left to dispatch the overflow";
    }
    EXPECT_FALSE(run.first);
    EXPECT_EQ(run.first_code, 0xC00000FDu);
    EXPECT_FALSE(run.second);
    EXPECT_EQ(run.second_code, 0xC00000FDu);
    EXPECT_EQ(run.depth_after, 0);
}

}  // namespace
}  // namespace trevn
