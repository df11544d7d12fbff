/*
 * Tests the path from an exception to a crash report: screening each exception, deciding whether a
 * crash is in progress, handing the crash to a helper thread, and keeping the top-level exception
 * filter in place. Some tests feed made-up exception records straight to the functions, while
 * others raise real faults through vectored handlers. Each test has its own TestCapture, but the
 * fake clock, the vectored handlers and the top-level filter belong to the whole process, so a
 * test that changes them must put them back.
 */
#include "loader/crash/crash_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/unique_handle.h"
#include "loader/crash/tests/capture_fixture.h"
#include "loader/crash/tests/crash_world.h"
#include "loader/guarded_call.h"

namespace trevn {
namespace {

using test::FakeClock;
using test::TestCapture;

constexpr uint32_t kAccessViolation = 0xC0000005;
constexpr uint32_t kStackOverflow = 0xC00000FD;

// An exception as the system hands it to handlers.
struct FakeException {
    EXCEPTION_RECORD record{};
    CONTEXT context{};
    // These point at this object's own members, so a copy would still refer to the original. The
    // object must also outlive every use of the pointers.
    EXCEPTION_POINTERS pointers{&record, &context};

    FakeException(uint32_t code, uint64_t address) {
        record.ExceptionCode = code;
        record.ExceptionAddress = reinterpret_cast<void*>(address);
    }
};

// Passes every exception of the process to screen_exception on a test's capture, first in
// line, while it lives.
class Screening {
public:
    explicit Screening(CrashCapture& capture) {
        // The capture is set before the handler is registered, since the handler can run from then
        // on. The destructor goes the other way round and removes the handler before clearing the
        // pointer.
        g_capture = &capture;
        handler_ = AddVectoredExceptionHandler(1, screen);
    }
    ~Screening() {
        RemoveVectoredExceptionHandler(handler_);
        g_capture = nullptr;
    }
    Screening(const Screening&) = delete;
    Screening& operator=(const Screening&) = delete;

private:
    static LONG CALLBACK screen(EXCEPTION_POINTERS* pointers) {
        if (CrashCapture* capture = g_capture.load()) screen_exception(*capture, pointers);
        // Screening only observes: the search goes on, so that a guard or GameHandler can still
        // deal with the exception.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    // A vectored handler gets no argument of its own, so the capture has to be static. That allows
    // one Screening at a time.
    static inline std::atomic<CrashCapture*> g_capture{nullptr};
    void* handler_ = nullptr;
};

// Stands in for a handler of the game's that catches the tests' deliberate fault and goes
// on after it; last in line.
class GameHandler {
public:
    GameHandler() : handler_(AddVectoredExceptionHandler(0, skip)) {}
    ~GameHandler() { RemoveVectoredExceptionHandler(handler_); }
    GameHandler(const GameHandler&) = delete;
    GameHandler& operator=(const GameHandler&) = delete;

private:
    // Steps over the deliberate fault by comparing the code at Rip with the known bytes and moving
    // Rip past them, so that the thread resumes at the next instruction. Other exceptions are
    // passed on, including access violations raised by other code.
    static LONG CALLBACK skip(EXCEPTION_POINTERS* pointers) {
        static const uint8_t kFault[] = {0x8B, 0x04, 0x25, 0x10, 0x00, 0x00, 0x00};
        if (pointers->ExceptionRecord->ExceptionCode != kAccessViolation ||
            std::memcmp(reinterpret_cast<void*>(pointers->ContextRecord->Rip), kFault,
                        sizeof kFault) != 0)
            return EXCEPTION_CONTINUE_SEARCH;
        pointers->ContextRecord->Rip += sizeof kFault;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    void* handler_;
};

// Gives the fault the signature that call_guarded takes.
void fault(void*) {
    test::deliberate_fault();
}

TEST(IsFatalException, TakesCrashesButNotBreakpointsFloatingPointOrCppExceptions) {
    // Codes starting with 0x8 and with 0xC appear on both sides, for example 0x80000002 against
    // 0x80000003 and 0xC000008C against 0xC000008E. The severity bits alone therefore cannot
    // decide.
    const std::pair<uint32_t, bool> cases[] = {
        {0x80000002, true},  {0xC0000005, true},  {0xC0000006, true},  {0xC000001D, true},
        {0xC0000025, true},  {0xC0000026, true},  {0xC000008C, true},  {0xC0000094, true},
        {0xC0000095, true},  {0xC0000096, true},  {0xC00000FD, true},  {0xC0000374, true},
        {0xC0000409, true},  {0xC0000420, true},  {0x80000003, false}, {0x80000004, false},
        {0xC000008E, false}, {0xC0000090, false}, {0xE06D7363, false}, {0x20474343, false},
        {0x40010006, false}, {0x406D1388, false}, {0, false},
    };
    for (const auto& [code, fatal] : cases) EXPECT_EQ(is_fatal_exception(code), fatal) << code;
}

TEST(ScreenException, KeepsEightEarlierExceptionsAndCountsThemAll) {
    TestCapture capture;
    // Nine exceptions go in at addresses 0x1000 to 0x1008. The count reaches 9, but the copy holds
    // only the first eight, 0x1000 to 0x1007, so the list keeps the oldest and drops what comes
    // after it is full.
    for (uint64_t i = 0; i < 9; ++i) {
        FakeException exception(i % 2 == 0 ? kAccessViolation : 0xC000001D, 0x1000 + i);
        screen_exception(*capture, &exception.pointers);
    }
    // A breakpoint is not fatal, so it must leave the count at 9.
    FakeException breakpoint(0x80000003, 0x2000);
    screen_exception(*capture, &breakpoint.pointers);

    EXPECT_EQ(capture->exceptions.count(), 9);
    EarlierException earlier[kEarlierExceptions];
    ASSERT_EQ(capture->exceptions.copy(earlier), 8u);
    for (uint64_t i = 0; i < 8; ++i) {
        EXPECT_EQ(earlier[i].code, i % 2 == 0 ? kAccessViolation : 0xC000001Du);
        EXPECT_EQ(earlier[i].address, 0x1000 + i);
        EXPECT_EQ(earlier[i].thread, GetCurrentThreadId());
    }
    // An ordinary exception asked for no report.
    EXPECT_EQ(capture->hand_off.started.load(), 0u);
}

TEST(ScreenException, IgnoresTheThreadsThatWriteTheReport) {
    TestCapture capture;
    FakeException exception(kAccessViolation, 0x1000);
    capture->note_thread = GetCurrentThreadId();
    screen_exception(*capture, &exception.pointers);
    // Cleared first, so that the second call is ignored because of helper_thread alone.
    capture->note_thread = 0;
    capture->hand_off.helper_thread = GetCurrentThreadId();
    screen_exception(*capture, &exception.pointers);
    EXPECT_EQ(capture->exceptions.count(), 0);
    EXPECT_FALSE(crash_in_progress(*capture));
}

TEST(CrashInProgress, LastsThirtySecondsAfterAFaultTheGameCaught) {
    TestCapture capture;
    EXPECT_FALSE(crash_in_progress(*capture));
    {
        // Screening sees the fault first and records it, then GameHandler resumes the thread.
        // Without GameHandler nothing here would handle the fault and the test program would die.
        Screening screening(*capture);
        GameHandler game;
        test::deliberate_fault();
    }
    ASSERT_EQ(capture->exceptions.count(), 1);
    const uint64_t seen = FakeClock::ticks;
    EXPECT_TRUE(crash_in_progress(*capture));
    // The window leaves out its end: one millisecond before kCrashWindowMs has passed still counts
    // as a crash in progress, and the exact limit does not.
    FakeClock::ticks = seen + kCrashWindowMs - 1;
    EXPECT_TRUE(crash_in_progress(*capture));
    FakeClock::ticks = seen + kCrashWindowMs;
    EXPECT_FALSE(crash_in_progress(*capture));
    // The clock is shared by all captures, so it is set back for the tests that follow.
    FakeClock::ticks = seen;
}

TEST(CrashInProgress, IsNotSetByAFaultALoaderGuardCaught) {
    TestCapture capture;
    uint32_t code = 0;
    {
        Screening screening(*capture);
        // Vectored handlers run before handlers tied to a stack frame, so the exception is
        // screened before the guard catches it. That is why it shows up in the list below.
        EXPECT_FALSE(call_guarded(fault, nullptr, &code));
    }
    EXPECT_EQ(code, kAccessViolation);
    // Listed among the earlier exceptions, but handled: no crash in progress.
    EarlierException earlier[kEarlierExceptions];
    ASSERT_EQ(capture->exceptions.copy(earlier), 1u);
    EXPECT_EQ(earlier[0].code, kAccessViolation);
    EXPECT_FALSE(crash_in_progress(*capture));
}

TEST(CrashInProgress, IsTrueOnceAReportWasStarted) {
    TestCapture capture;
    // No exception is recorded here, so the started flag must be enough by itself.
    capture->hand_off.started = 1;
    EXPECT_TRUE(crash_in_progress(*capture));
}

// Frames with a buffer each, so that the recursion reaches the guard page quickly; the stack
// below is touched page by page, so that the overflow leaves room for its dispatch (Wine ends
// a thread whose dispatch would itself run out of stack).
__attribute__((noinline)) void touch(volatile char* frame) {
    frame[1] = frame[0];
}

__attribute__((noinline)) void probe_below(volatile char* frame) {
    auto address = reinterpret_cast<uintptr_t>(frame);
    // Windows grows a stack one guard page at a time, so the reads go down in steps of 4096 bytes,
    // to 16384 below the frame. Skipping a page could hit reserved memory and raise an access
    // violation in place of a stack overflow. The volatile access keeps the compiler from dropping
    // the reads.
    for (uintptr_t offset = 4096; offset <= 16384; offset += 4096)
        (void)*reinterpret_cast<volatile char*>(address - offset);
}

// The limit is never reached: the stack runs out long before.
__attribute__((noinline)) int recurse(int depth, int limit) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    probe_below(frame);
    if (depth == limit) return frame[0];
    const int inner = recurse(depth + 1, limit);
    // Using the frame after the inner call keeps it alive and keeps the recursion from becoming a
    // loop that needs no more stack.
    touch(frame);
    return inner + frame[1];
}

void overflow(void*) {
    // Each level takes at least 512 bytes, so a stack of 1 MB is used up within 2048 levels, far
    // short of the limit of 1 << 30.
    recurse(0, 1 << 30);
}

TEST(ScreenException, AStackOverflowInsideAGuardedCallRequestsNoReport) {
    TestCapture capture;
    // The starting values are the opposite of what the test expects, so a thread that ends early
    // cannot pass for a guarded call that caught the overflow.
    struct Run {
        bool finished = false;
        bool returned = true;
        uint32_t code = 0;
    } run;
    {
        Screening screening(*capture);
        // The overflow gets a thread of its own, which spares the test's stack. The flag makes the
        // 1 MB the reserved size, not the committed size.
        HANDLE thread = CreateThread(
            nullptr, 1024 * 1024,
            [](void* argument) -> DWORD {
                auto* run = static_cast<Run*>(argument);
                run->returned = call_guarded(overflow, nullptr, &run->code);
                run->finished = true;
                return 0;
            },
            &run, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
    if (!run.finished)
        GTEST_SKIP() << "Wine ended the thread: it had no stack left to dispatch the overflow";
    EXPECT_FALSE(run.returned);
    EXPECT_EQ(run.code, kStackOverflow);
    EXPECT_EQ(capture->hand_off.started.load(), 0u);
    // A wait of zero only looks at the event: a timeout means that no request was signalled.
    EXPECT_EQ(WaitForSingleObject(capture->hand_off.request_event, 0),
              static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(capture->exceptions.count(), 1);
    EXPECT_FALSE(crash_in_progress(*capture));
}

TEST(ScreenException, AStackOverflowOutsideAGuardIsHandedOverAtOnce) {
    TestCapture capture;
    // No helper answers in this test, so a longer limit would only delay it.
    capture->hand_off.wait_ms = 0;
    FakeException exception(kStackOverflow, 0x1000);
    screen_exception(*capture, &exception.pointers);
    EXPECT_EQ(capture->hand_off.started.load(), 1u);
    EXPECT_EQ(WaitForSingleObject(capture->hand_off.request_event, 0), WAIT_OBJECT_0);
    // The request refers to the crashing thread's own record, not to a copy. In a real crash that
    // record has to stay valid while the helper reads it, so the crashing thread must not run on
    // meanwhile.
    EXPECT_EQ(capture->hand_off.request.pointers.ExceptionRecord, &exception.record);
    EXPECT_EQ(capture->hand_off.request.thread_id, GetCurrentThreadId());
}

// Stands in for the crash helper thread: takes each request, writes for a while, says done.
struct FakeHelper {
    CrashCapture& capture;
    std::atomic<int> requests{0};
    std::chrono::steady_clock::time_point done_at;
    std::thread thread;

    explicit FakeHelper(CrashCapture& c) : capture(c) {
        // Started in the constructor body, when the members it uses are already set up. The thread
        // serves one request and ends, or ends after 60 seconds without one, so the join in the
        // destructor comes back.
        thread = std::thread([this] {
            capture.hand_off.helper_thread = GetCurrentThreadId();
            if (WaitForSingleObject(capture.hand_off.request_event, 60000) != WAIT_OBJECT_0) return;
            ++requests;
            // The pause gives both crashing threads time to be waiting before the report is done.
            Sleep(200);
            // The time is stored before the event is set, so a thread released by the event cannot
            // have returned earlier than this time.
            done_at = std::chrono::steady_clock::now();
            SetEvent(capture.hand_off.done_event);
        });
    }
    ~FakeHelper() { thread.join(); }
};

TEST(HandOffCrash, TwoThreadsCrashingAtOnceGiveOneReportAndBothWaitForIt) {
    TestCapture capture;
    // Declared after the capture, so it is destroyed first and its thread is joined while the
    // hand-off events still exist.
    FakeHelper helper(*capture);
    FakeException first(kAccessViolation, 0x1000);
    FakeException second(kAccessViolation, 0x2000);
    // A manual-reset event releases both threads with one signal, which makes them crash as close
    // together as possible.
    UniqueHandle go{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::chrono::steady_clock::time_point returned[2];
    DWORD ids[2] = {};
    std::thread crashers[2];
    for (int i = 0; i < 2; ++i) {
        crashers[i] = std::thread([&, i] {
            ids[i] = GetCurrentThreadId();
            WaitForSingleObject(go.get(), INFINITE);
            hand_off_crash(*capture, i == 0 ? &first.pointers : &second.pointers);
            returned[i] = std::chrono::steady_clock::now();
        });
    }
    SetEvent(go.get());
    for (std::thread& crasher : crashers) crasher.join();

    EXPECT_EQ(helper.requests.load(), 1);
    const CrashRequest& request = capture->hand_off.request;
    // Either thread may win. If the reported id is not the first thread's, the second is assumed,
    // and the assertion below confirms it. The record must then belong to the same thread as the
    // id.
    const int reported = request.thread_id == ids[0] ? 0 : 1;
    ASSERT_EQ(request.thread_id, ids[reported]);
    EXPECT_EQ(request.pointers.ExceptionRecord, reported == 0 ? &first.record : &second.record);
    for (const auto& at : returned) EXPECT_GE(at, helper.done_at);
    // Once done, a later crash passes straight through.
    FakeException later(kAccessViolation, 0x3000);
    // The done event is still set from the first report, so this call need not wait, and the
    // request must keep the first crash's thread.
    hand_off_crash(*capture, &later.pointers);
    EXPECT_EQ(capture->hand_off.request.thread_id, ids[reported]);
}

TEST(HandOffCrash, GivesUpWaitingAfterItsLimit) {
    TestCapture capture;
    capture->hand_off.wait_ms = 100;  // 30 s in the game
    FakeException exception(kAccessViolation, 0x1000);
    const auto began = std::chrono::steady_clock::now();
    hand_off_crash(*capture, &exception.pointers);
    const auto waited = std::chrono::steady_clock::now() - began;
    // The lower bound is 90 and not 100 because a Windows wait can end slightly early when
    // measured by another clock. The upper bound shows that the shortened limit was used.
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(capture->hand_off.started.load(), 1u);
}

TEST(HandOffCrash, RequestsNothingFromTheHelperThreadOrWithoutOne) {
    FakeException exception(kAccessViolation, 0x1000);
    {
        TestCapture capture;
        // A helper that handed over its own crash would be waiting for itself to write the report.
        capture->hand_off.helper_thread = GetCurrentThreadId();
        hand_off_crash(*capture, &exception.pointers);
        EXPECT_EQ(capture->hand_off.started.load(), 0u);
    }
    {
        TestCapture capture;
        CloseHandle(capture->hand_off.request_event);
        // Nulled after closing, so that the fixture's destructor does not close the handle a
        // second time.
        capture->hand_off.request_event = nullptr;
        hand_off_crash(*capture, &exception.pointers);
        EXPECT_EQ(capture->hand_off.started.load(), 0u);
    }
}

// The tests tell this filter and the two below apart by address, so they must remain separate
// functions.
LONG WINAPI own_filter(EXCEPTION_POINTERS*) {
    return EXCEPTION_CONTINUE_SEARCH;
}
LONG WINAPI game_filter(EXCEPTION_POINTERS*) {
    return EXCEPTION_EXECUTE_HANDLER;
}
LONG WINAPI later_game_filter(EXCEPTION_POINTERS*) {
    return EXCEPTION_EXECUTE_HANDLER;
}

TEST(ReplaceChainedFilter, KeepsTheLoadersFilterOnTopAndAnswersTheOneChainedBefore) {
    FilterChain chain;
    chain.own = own_filter;
    chain.chained = game_filter;
    struct Step {
        LPTOP_LEVEL_EXCEPTION_FILTER given;
        LPTOP_LEVEL_EXCEPTION_FILTER answer;
        LPTOP_LEVEL_EXCEPTION_FILTER chained_after;
    };
    // The chain carries over from step to step, so each answer is the filter chained after the
    // step before. In the second step the loader's own filter is given: the answer is still
    // later_game_filter, and the chain stays as it was.
    const Step steps[] = {
        {later_game_filter, game_filter, later_game_filter},
        {own_filter, later_game_filter, later_game_filter},  // the loader's own: no change
        {nullptr, later_game_filter, nullptr},
        {game_filter, nullptr, game_filter},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(replace_chained_filter(chain, step.given), step.answer);
        EXPECT_EQ(chain.chained.load(), step.chained_after);
    }
}

// The process's top-level filter, put back when the test ends.
class TopFilter {
public:
    // Windows has no call that only reads the filter. Setting one returns the previous one, so it
    // is swapped out and put straight back; current() does the same.
    TopFilter() : saved_(SetUnhandledExceptionFilter(nullptr)) {
        SetUnhandledExceptionFilter(saved_);
    }
    ~TopFilter() { SetUnhandledExceptionFilter(saved_); }
    TopFilter(const TopFilter&) = delete;
    TopFilter& operator=(const TopFilter&) = delete;
    static LPTOP_LEVEL_EXCEPTION_FILTER current() {
        LPTOP_LEVEL_EXCEPTION_FILTER top = SetUnhandledExceptionFilter(nullptr);
        SetUnhandledExceptionFilter(top);
        return top;
    }

private:
    LPTOP_LEVEL_EXCEPTION_FILTER saved_;
};

TEST(RecheckFilter, SetsAClearedFilterAgainAndLeavesAForeignOneOnTop) {
    // Declared first, so the old filter comes back on every way out, including a failed assertion.
    TopFilter restore;
    FilterChain chain;
    chain.own = own_filter;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    chain.real_setter = reinterpret_cast<SetFilterFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetUnhandledExceptionFilter")));
    CrashResolver resolver;
    std::string text;

    SetUnhandledExceptionFilter(own_filter);
    EXPECT_TRUE(recheck_filter(chain, resolver, text));
    EXPECT_EQ(TopFilter::current(), own_filter);

    SetUnhandledExceptionFilter(nullptr);
    EXPECT_FALSE(recheck_filter(chain, resolver, text));
    // The cleared filter counts as a failed check even though it was repaired.
    EXPECT_EQ(text, "a module cleared it; Trevn's filter is set again");
    EXPECT_EQ(TopFilter::current(), own_filter);

    // A filter of another module keeps its place and is named by its module.
    auto* foreign = reinterpret_cast<LPTOP_LEVEL_EXCEPTION_FILTER>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "Beep")));
    ASSERT_NE(foreign, nullptr);
    SetUnhandledExceptionFilter(foreign);
    EXPECT_FALSE(recheck_filter(chain, resolver, text));
    EXPECT_EQ(TopFilter::current(), foreign);
    char expected[64];
    std::snprintf(expected, sizeof expected, "KERNEL32.dll+0x%llX",
                  static_cast<unsigned long long>(reinterpret_cast<uint64_t>(foreign) -
                                                  reinterpret_cast<uint64_t>(kernel)));
    // The string still held the earlier message, so the check has to replace the text and not
    // append to it.
    EXPECT_EQ(text, expected);

    FilterChain unknown;
    unknown.own = own_filter;
    // This chain has no real_setter. The foreign filter is still on top, yet the check answers
    // true, since without the setter it has no way to look.
    EXPECT_TRUE(recheck_filter(unknown, resolver, text));
}

}  // namespace
}  // namespace trevn
