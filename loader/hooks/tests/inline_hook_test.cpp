#include "loader/hooks/inline_hook.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "core/base/unique_handle.h"
#include "core/tests/child_test.h"
#include "loader/hooks/near_memory.h"
#include "loader/hooks/tests/code_fixture.h"
#include "loader/hooks/tests/worker_thread.h"

namespace trevn::hooks {
namespace {

using testing::CodeMemory;
using Function = uint64_t (*)(uint64_t);

// A value added by the detour, so hooked and unhooked calls tell themselves apart.
constexpr uint64_t kDetourAdds = 1000;
std::atomic<Function> g_original{nullptr};

uint64_t add_detour(uint64_t x) {
    return g_original.load()(x) + kDetourAdds;
}

// Small functions of one argument (rcx) answering in rax, each with the instruction kind that
// the trampoline must move.
struct Fixture {
    const char* name;
    std::vector<uint8_t> code;
    std::vector<std::pair<uint64_t, uint64_t>> calls;  // argument, result unhooked
};

const Fixture kRipRelativeLoad{"rip-relative load",
                               {0x48, 0x8B, 0x05, 0x09, 0x00, 0x00, 0x00,      // mov rax,[rip+9]
                                0x48, 0x01, 0xC8,                              // add rax,rcx
                                0xC3, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,            // ret
                                0x34, 0x12, 0,    0,    0,    0,    0,    0},  // the value 0x1234
                               {{0, 0x1234}, {5, 0x1239}}};

const Fixture kCall{"relative call",
                    {0x48, 0x83, 0xEC, 0x28,        // sub rsp,0x28
                     0xE8, 0x17, 0x00, 0x00, 0x00,  // call +0x17 (offset 32)
                     0x48, 0x83, 0xC4, 0x28,        // add rsp,0x28
                     0xC3, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,
                     0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC,  // padding to 32
                     0x48, 0x8D, 0x41, 0x2A,                                // lea rax,[rcx+42]
                     0xC3},
                    {{0, 42}, {8, 50}}};

const Fixture kShortConditional{"short conditional jump",
                                {0x48, 0x85, 0xC9,              // test rcx,rcx
                                 0x74, 0x06,                    // je +6 (offset 11)
                                 0xB8, 0x02, 0x00, 0x00, 0x00,  // mov eax,2
                                 0xC3,                          //
                                 0xB8, 0x01, 0x00, 0x00, 0x00,  // mov eax,1
                                 0xC3},
                                {{0, 1}, {7, 2}}};

const Fixture kLongImmediate{"absolute load",
                             {0x48, 0xB8, 0x11, 0x11, 0, 0, 0, 0, 0, 0,  // mov rax,0x1111
                              0x48, 0x01, 0xC8,                          // add rax,rcx
                              0xC3},
                             {{0, 0x1111}, {2, 0x1113}}};

const Fixture kNopSled{"nops",
                       {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,  //
                        0x48, 0x8D, 0x41, 0x07,                    // lea rax,[rcx+7]
                        0xC3},
                       {{1, 8}}};

struct Placement {
    const char* name;
    bool distant;  // the detour is out of reach of a relative jump
};

struct HookCase {
    const Fixture* fixture;
    Placement placement;
    size_t stolen;
};

void PrintTo(const HookCase& c, std::ostream* out) {
    *out << c.fixture->name << ", " << c.placement.name;
}

class InlineHookCall : public ::testing::TestWithParam<HookCase> {};

TEST_P(InlineHookCall, CallsDetourAndOriginalThroughTrampoline) {
    const HookCase& c = GetParam();
    CodeMemory memory =
        c.placement.distant ? testing::code_far_from_program() : testing::code_near_program();
    ASSERT_NE(memory.base, nullptr);
    ASSERT_EQ(fits_rel32(memory.address(5), reinterpret_cast<uint64_t>(&add_detour)),
              !c.placement.distant);
    memory.put(0, c.fixture->code);
    const auto function = reinterpret_cast<Function>(memory.base);

    HookError error;
    std::unique_ptr<InlineHook> hook =
        InlineHook::create(memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
    ASSERT_NE(hook, nullptr) << "error " << int(error.type);
    EXPECT_FALSE(hook->enabled());
    EXPECT_EQ(hook->original_bytes(),
              std::vector<uint8_t>(c.fixture->code.begin(), c.fixture->code.begin() + c.stolen));
    g_original = reinterpret_cast<Function>(hook->trampoline());

    for (auto [argument, result] : c.fixture->calls) EXPECT_EQ(function(argument), result);
    ASSERT_TRUE(hook->enable(error));
    for (auto [argument, result] : c.fixture->calls) {
        EXPECT_EQ(function(argument), result + kDetourAdds);
        EXPECT_EQ(g_original.load()(argument), result);
    }
    ASSERT_TRUE(hook->disable(error));
    EXPECT_EQ(0, std::memcmp(memory.base, c.fixture->code.data(), c.fixture->code.size()));
    for (auto [argument, result] : c.fixture->calls) EXPECT_EQ(function(argument), result);
    hook.reset();
}

constexpr Placement kNear{"near", false};
constexpr Placement kFar{"far", true};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, InlineHookCall,
    ::testing::Values(HookCase{&kRipRelativeLoad, kNear, 7}, HookCase{&kCall, kNear, 9},
                      HookCase{&kCall, kFar, 14}, HookCase{&kShortConditional, kNear, 5},
                      HookCase{&kLongImmediate, kNear, 10}, HookCase{&kLongImmediate, kFar, 14},
                      HookCase{&kNopSled, kNear, 5}),
    [](const auto& info) {
        std::string name = std::string(info.param.fixture->name) + "_" + info.param.placement.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(InlineHook, WidensShortBranchesAndReportsThemInTheMap) {
    CodeMemory memory = testing::code_near_program();
    memory.put(0, kShortConditional.code);
    HookError error;
    auto hook =
        InlineHook::create(memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
    ASSERT_NE(hook, nullptr);
    ASSERT_EQ(hook->moved().size(), 2u);
    EXPECT_EQ(hook->moved()[1].original_length, 2);
    EXPECT_EQ(hook->moved()[1].trampoline_length, 6);
    const auto* trampoline = reinterpret_cast<const uint8_t*>(hook->trampoline());
    EXPECT_EQ(trampoline[3], 0x0F);
    EXPECT_EQ(trampoline[4], 0x84);
    // Moved instructions plus the jump back.
    EXPECT_EQ(hook->trampoline_size(), 3u + 6u + 5u);
}

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> code;
    HookErrorType expected;
};

TEST(InlineHook, RefusesCodeItCannotMove) {
    const RefusalCase cases[] = {
        {"undecodable",
         {0x06, 0x90, 0x90, 0x90, 0x90, 0x90},
         HookErrorType::undecodable_instruction},
        {"jrcxz", {0xE3, 0x05, 0x90, 0x90, 0x90, 0x90}, HookErrorType::unsupported_instruction},
        {"branch into stolen bytes",
         {0xEB, 0x00, 0x48, 0x85, 0xC9, 0xC3},
         HookErrorType::branch_into_stolen_bytes},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        CodeMemory memory = testing::code_near_program();
        memory.put(0, c.code);
        HookError error;
        auto hook =
            InlineHook::create(memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
        EXPECT_EQ(hook, nullptr);
        EXPECT_EQ(error.type, c.expected);
    }
}

TEST(InlineHook, RefusesWhenReadableBytesEndBeforeTheJump) {
    CodeMemory memory = testing::code_near_program();
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(memory.base + 0x1000, 0x1000, PAGE_NOACCESS, &old));
    memory.put(0x1000 - 3, {0x90, 0x90, 0x90});
    HookError error;
    auto hook = InlineHook::create(memory.address(0x1000 - 3),
                                   reinterpret_cast<uint64_t>(&add_detour), error);
    EXPECT_EQ(hook, nullptr);
    EXPECT_EQ(error.type, HookErrorType::too_few_bytes);
}

TEST(InlineHook, RefusesAFarHookWhoseMovedBranchLandsInsideTheMovedBytes) {
    // The short conditional jump's target lies inside the 14 bytes a far hook moves.
    CodeMemory memory = testing::code_far_from_program();
    memory.put(0, kShortConditional.code);
    HookError error;
    auto hook =
        InlineHook::create(memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
    EXPECT_EQ(hook, nullptr);
    EXPECT_EQ(error.type, HookErrorType::branch_into_stolen_bytes);
}

DWORD protection_of(const void* address) {
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(address, &info, sizeof(info));
    return info.Protect;
}

// A write across the boundary of two pages gives each page its own protection back: a data
// page does not become executable, and code does not lose execute.
TEST(InlineHook, AWriteAcrossAPageBoundaryLeavesEachPageItsProtection) {
    struct Case {
        const char* name;
        DWORD first;
        DWORD second;
    };
    const Case cases[] = {
        {"code, then data", PAGE_EXECUTE_READ, PAGE_READWRITE},
        {"data, then code", PAGE_READWRITE, PAGE_EXECUTE_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CodeMemory memory = testing::code_near_program();
        const size_t start = 0x1000 - 3;
        memory.put(start, {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xC3});
        DWORD old = 0;
        ASSERT_TRUE(VirtualProtect(memory.base, 0x1000, c.first, &old));
        ASSERT_TRUE(VirtualProtect(memory.base + 0x1000, 0x1000, c.second, &old));
        HookError error;
        auto hook = InlineHook::create(memory.address(start),
                                       reinterpret_cast<uint64_t>(&add_detour), error);
        ASSERT_NE(hook, nullptr);
        const uint8_t int3s[4] = {0xCC, 0xCC, 0xCC, 0xCC};
        struct Write {
            const char* name;
            std::function<bool()> write;
        };
        const Write writes[] = {
            {"hook on", [&] { return hook->enable(error); }},
            {"hook off", [&] { return hook->disable(error); }},
            {"code bytes", [&] { return write_code_held(memory.address(start + 1), int3s, 4); }},
        };
        for (const Write& w : writes) {
            SCOPED_TRACE(w.name);
            ASSERT_TRUE(w.write());
            EXPECT_EQ(protection_of(memory.base), c.first);
            EXPECT_EQ(protection_of(memory.base + 0x1000), c.second);
        }
        EXPECT_EQ(std::vector<uint8_t>(memory.base + start, memory.base + start + 6),
                  (std::vector<uint8_t>{0x90, 0xCC, 0xCC, 0xCC, 0xCC, 0x90}));
    }
}

// Another thread calls the function without pause while the hook goes on and off: every call
// answers either the hooked or the unhooked result, and none crashes, also when the thread is
// held inside the bytes being rewritten or inside the trampoline.
TEST(InlineHook, SwitchesWhileAnotherThreadRunsThroughTheFunction) {
    for (const Fixture* fixture : {&kNopSled, &kCall}) {
        SCOPED_TRACE(fixture->name);
        CodeMemory memory = testing::code_near_program();
        memory.put(0, fixture->code);
        const auto function = reinterpret_cast<Function>(memory.base);
        HookError error;
        auto hook =
            InlineHook::create(memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
        ASSERT_NE(hook, nullptr);
        g_original = reinterpret_cast<Function>(hook->trampoline());
        const auto [argument, plain] = fixture->calls.front();

        std::atomic<uint64_t> calls{0}, wrong{0};
        testing::RepeatingWorker caller([&] {
            const uint64_t result = function(argument);
            if (result != plain && result != plain + kDetourAdds) ++wrong;
            ++calls;
        });
        for (int round = 0; round < 100; ++round) {
            ASSERT_TRUE(hook->enable(error));
            const uint64_t seen = calls.load();
            while (calls.load() < seen + 20) std::this_thread::yield();
            ASSERT_TRUE(hook->disable(error));
        }
        caller.stop();
        EXPECT_EQ(wrong.load(), 0u);
        EXPECT_GE(calls.load(), 100u * 20u);
    }
}

// A thread running hand-written code that never returns, ended on every path out of the
// scope, before the code it runs is freed.
struct CodeThread {
    HANDLE handle;
    explicit CodeThread(void* code)
        : handle(CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(code), nullptr,
                              0, nullptr)) {}
    ~CodeThread() {
        if (handle == nullptr) return;
        TerminateThread(handle, 0);
        WaitForSingleObject(handle, INFINITE);
        CloseHandle(handle);
    }
    CodeThread(const CodeThread&) = delete;
    CodeThread& operator=(const CodeThread&) = delete;
};

// Waits until the cell is no longer 0, at most a minute: a thread runs on once it is
// scheduled, and a busy machine can take a while. Answers the cell.
uint64_t wait_for_nonzero(const volatile uint64_t* cell) {
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (*cell == 0 && GetTickCount64() < deadline) Sleep(1);
    return *cell;
}

// A thread spins through nothing but the bytes the jump overwrites. Each time the hook goes
// on, the thread may be held in the middle of them; unless it is moved to the trampoline it
// runs into the middle of the jump and crashes the test program.
TEST(InlineHook, AThreadHeldInsideTheOverwrittenBytesGoesOnSafely) {
    CodeMemory memory = testing::code_near_program();
    memory.put(0, {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xEB, 0xF7});     // nops; jmp to 0
    memory.put(0x40, {0x48, 0xFF, 0x05, 0x39, 0x00, 0x00, 0x00, 0xEB, 0xF7});  // inc [0x80]; jmp
    auto* counter = reinterpret_cast<volatile uint64_t*>(memory.base + 0x80);
    HookError error;
    auto hook = InlineHook::create(memory.address(), memory.address(0x40), error);
    ASSERT_NE(hook, nullptr);
    for (int round = 0; round < 30; ++round) {
        *counter = 0;
        const CodeThread thread(memory.base);
        ASSERT_NE(thread.handle, nullptr);
        Sleep(1);
        ASSERT_TRUE(hook->enable(error));
        EXPECT_NE(wait_for_nonzero(counter), 0u) << "round " << round;
        ASSERT_TRUE(hook->disable(error));
    }
}

// The detour calls the original through the trampoline. A thread held there while the hook
// goes off and on again finishes that call with the original's own answer: sent back to the
// target's first byte, it would run into the jump again and enter the detour a second time
// within one call. The thread is held at each instruction of the trampoline in turn, as if
// called with 1, and returns to code that keeps its answer.
TEST(InlineHook, AThreadInTheTrampolineFinishesTheOriginalWhileTheHookGoesOffAndOn) {
    constexpr size_t kSpin = 0x40, kLanding = 0x60, kStackTop = 0x8000;
    CodeMemory memory = testing::code_near_program();
    memory.put(0, kNopSled.code);
    memory.put(kSpin, {0x48, 0xFF, 0x05, 0x39, 0x00, 0x00, 0x00, 0xEB, 0xF7});  // inc [0x80]; jmp
    memory.put(kLanding, {0x48, 0x89, 0x05, 0x21, 0x00, 0x00, 0x00, 0xEB, 0xFE});  // [0x88]=rax
    auto* spins = reinterpret_cast<volatile uint64_t*>(memory.base + 0x80);
    auto* answer = reinterpret_cast<volatile uint64_t*>(memory.base + 0x88);
    HookError error;
    auto hook =
        InlineHook::create(memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
    ASSERT_NE(hook, nullptr);
    g_original = reinterpret_cast<Function>(hook->trampoline());
    std::vector<uint64_t> stops;  // each moved instruction, then the jump back
    for (const MovedInstruction& moved : hook->moved())
        stops.push_back(hook->trampoline() + moved.trampoline_offset);
    stops.push_back(hook->trampoline() + hook->trampoline_size() - 5);
    for (const uint64_t stop : stops) {
        SCOPED_TRACE(stop - hook->trampoline());
        *spins = 0;
        *answer = 0;
        ASSERT_TRUE(hook->enable(error));
        const CodeThread thread(memory.base + kSpin);
        ASSERT_NE(thread.handle, nullptr);
        ASSERT_NE(wait_for_nonzero(spins), 0u);
        ASSERT_NE(SuspendThread(thread.handle), static_cast<DWORD>(-1));
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
        ASSERT_TRUE(GetThreadContext(thread.handle, &context));
        // A stack of its own in the test's memory, holding the return address as a call left it.
        const uint64_t return_slot = memory.address(kStackTop - 8);
        *reinterpret_cast<uint64_t*>(return_slot) = memory.address(kLanding);
        context.Rsp = return_slot;
        context.Rip = stop;
        context.Rcx = 1;
        ASSERT_TRUE(SetThreadContext(thread.handle, &context));
        ASSERT_TRUE(hook->disable(error));
        ASSERT_TRUE(hook->enable(error));
        ASSERT_NE(ResumeThread(thread.handle), static_cast<DWORD>(-1));
        EXPECT_EQ(wait_for_nonzero(answer), 8u);
        ASSERT_TRUE(hook->disable(error));
    }
}

DWORD WINAPI return_at_once(void*) {
    return 0;
}

// A hook over the nop sled, with the detour calling on through its trampoline. The memory
// comes first, so the hook, ended first, puts its bytes back while the memory is there.
struct SledHook {
    CodeMemory memory = testing::code_near_program();
    std::unique_ptr<InlineHook> hook;
    Function function = nullptr;
};

SledHook hook_the_sled() {
    SledHook sled;
    sled.memory.put(0, kNopSled.code);
    sled.function = reinterpret_cast<Function>(sled.memory.base);
    HookError error;
    sled.hook =
        InlineHook::create(sled.memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
    if (sled.hook) g_original = reinterpret_cast<Function>(sled.hook->trampoline());
    return sled;
}

// Switches the sled's hook on and off `rounds` times, calling through it while it is on.
void switch_rounds(const SledHook& sled, int rounds) {
    HookError error;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(sled.hook->enable(error)) << round;
        ASSERT_EQ(sled.function(1), 8 + kDetourAdds);
        ASSERT_TRUE(sled.hook->disable(error)) << round;
    }
}

// Threads are born while hooks go on and off. The writer can hold a creator half-way through
// making a thread, which then exists but has never run; the write must not wait for that
// thread to stop somewhere, since it cannot get there while its creator is held. Before the
// mend this hung within a few hundred writes under Wine.
TEST(InlineHook, WritesWhileThreadsAreBeingStarted) {
    const SledHook sled = hook_the_sled();
    ASSERT_NE(sled.hook, nullptr);
    std::atomic<uint64_t> started{0};
    testing::RepeatingWorker creator([&] {
        HANDLE thread = CreateThread(nullptr, 0, &return_at_once, nullptr, 0, nullptr);
        if (thread == nullptr) return;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        ++started;
    });
    ASSERT_NO_FATAL_FAILURE(switch_rounds(sled, 1000));
    creator.stop();
    EXPECT_GT(started.load(), 0u);
}

std::wstring environment(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(value, length) : std::wstring();
}

// A held thread may be inside the system's loader (starting or ending a thread, loading a
// library), so while the writer holds the others it must not need the loader's lock: not on
// the first write of the process either, which is when it looks up the system calls it makes.
// Were it to wait for the lock, it would hold every thread for ever, watchdogs included.
// The work of a child process, whose first write is this one; run on its own, it does nothing.
TEST(InlineHookChild, WritesWhileAHeldThreadOwnsTheLoaderLock) {
    const std::wstring done_file = environment(L"TREVN_TEST_FIRST_WRITE_DONE");
    if (done_file.empty()) GTEST_SKIP() << "the work of a child process of InlineHook";
    using LockFunction = LONG(NTAPI*)(ULONG flags, ULONG * disposition, ULONG_PTR * cookie);
    using UnlockFunction = LONG(NTAPI*)(ULONG flags, ULONG_PTR cookie);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto lock = reinterpret_cast<LockFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    const auto unlock = reinterpret_cast<UnlockFunction>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(unlock, nullptr);
    const SledHook sled = hook_the_sled();
    ASSERT_NE(sled.hook, nullptr);
    // The owner keeps the lock nearly all the time, so a write mostly holds it while it owns
    // the lock, but lets it go now and then, as a thread in the loader does.
    std::atomic<uint64_t> held{0};
    testing::RepeatingWorker owner([&] {
        ULONG_PTR cookie = 0;
        if (lock(0, nullptr, &cookie) != 0) return;
        ++held;
        Sleep(1);
        unlock(0, cookie);
    });
    while (held.load() == 0) Sleep(1);
    ASSERT_NO_FATAL_FAILURE(switch_rounds(sled, 200));
    owner.stop();
    EXPECT_EQ(sled.function(1), 8u);
    // Said only by a child that got here: one that skipped or stopped early says nothing.
    const UniqueHandle file(CreateFileW(done_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "200 rounds", 10, &written, nullptr));
}

// Earlier tests of this program have written hooks already, so the first write runs in a
// child process of its own. Whether a first write that looks a system call up while it holds
// the owner finds the lock taken depends on how the two met at the lookup before it, so five
// children write for the first time, one after the other. A write that waits for the lock
// never ends: a child is ended after two minutes (its 200 rounds take well under a second)
// and the hang is a failure here, not a test program that runs into its time limit.
TEST(InlineHook, WritesWhileAHeldThreadOwnsTheLoaderLock) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring done_file = std::wstring(folder) + L"trevn-first-write-" +
                                   std::to_wstring(GetCurrentProcessId()) + L".txt";
    for (int child_number = 1; child_number <= 5; ++child_number) {
        SCOPED_TRACE(child_number);
        DeleteFileW(done_file.c_str());
        SetEnvironmentVariableW(L"TREVN_TEST_FIRST_WRITE_DONE", done_file.c_str());
        const UniqueHandle child =
            test::start_child_test(L"InlineHookChild.WritesWhileAHeldThreadOwnsTheLoaderLock");
        SetEnvironmentVariableW(L"TREVN_TEST_FIRST_WRITE_DONE", nullptr);
        ASSERT_TRUE(child.valid());
        if (WaitForSingleObject(child.get(), 120000) != WAIT_OBJECT_0) {
            TerminateProcess(child.get(), 1);
            WaitForSingleObject(child.get(), INFINITE);
            DeleteFileW(done_file.c_str());
            FAIL() << "the child's first write held its threads for ever: it waits for the "
                      "loader's lock that a held thread owns";
        }
        DWORD code = 1;
        GetExitCodeProcess(child.get(), &code);
        EXPECT_EQ(code, 0u);
        char said[32] = {};
        DWORD read = 0;
        {
            const UniqueHandle file(CreateFileW(done_file.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                nullptr, OPEN_EXISTING, 0, nullptr));
            ASSERT_NE(file.get(), INVALID_HANDLE_VALUE) << "the child did not finish its rounds";
            ReadFile(file.get(), said, sizeof said - 1, &read, nullptr);
        }
        DeleteFileW(done_file.c_str());
        ASSERT_STREQ(said, "200 rounds");
    }
}

TEST(InlineHook, MovesAThreadOutOfTheRewrittenBytes) {
    CodeMemory memory = testing::code_near_program();
    memory.put(0, kNopSled.code);
    HookError error;
    auto hook =
        InlineHook::create(memory.address(), reinterpret_cast<uint64_t>(&add_detour), error);
    ASSERT_NE(hook, nullptr);
    const uint64_t base = memory.address();
    const uint64_t trampoline = hook->trampoline();
    struct Case {
        uint64_t rip;
        bool on;
        uint64_t expected;
    };
    const Case cases[] = {
        {base, true, base},                       // the jump's own start stays
        {base + 3, true, trampoline + 3},         // inside the overwritten bytes
        {base + 5, true, base + 5},               // past them
        {trampoline, false, trampoline},          // the detour's call of the original stays
        {trampoline + 2, false, trampoline + 2},  // inside the trampoline
        {trampoline + 5, false, trampoline + 5},  // its jump back
        {trampoline + 2, true, trampoline + 2},   // a trampoline while switching on
    };
    for (const Case& c : cases)
        EXPECT_EQ(moved_instruction_pointer(*hook, c.rip, c.on), c.expected) << c.rip - base;
}

}  // namespace
}  // namespace trevn::hooks
