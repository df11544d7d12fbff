/*
 * Checks the helpers that write through page protection and those that keep stack free for
 * handling an overflow. The write tests give neighbouring pages different protections, write over
 * their border and read back both the bytes and the protections. The stack tests start threads
 * with a chosen stack size, since stack limits belong to a thread; the thread fills a struct on
 * the test's stack, which the test reads after waiting for it.
 */
#include "loader/memory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "loader/guarded_call.h"

namespace trevn {
namespace {

// Windows keeps protection per page, and on x86 and x64 a page has this size; the offsets below
// place data around its borders.
constexpr size_t kPage = 4096;

DWORD protection_of(const void* address) {
    // Zeroed first, so a failed query gives 0, which is none of the protections compared here.
    MEMORY_BASIC_INFORMATION info{};
    VirtualQuery(address, &info, sizeof info);
    return info.Protect;
}

// Two pages of memory, freed afterwards.
struct TwoPages {
    uint8_t* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    // MEM_RELEASE needs size 0 and the address the reservation began at, and frees both pages. As
    // a destructor it also runs when an assertion leaves the test early.
    ~TwoPages() { VirtualFree(base, 0, MEM_RELEASE); }
};

TEST(WriteUnprotected, WritesAcrossAPageBoundaryAndRestoresBothPages) {
    TwoPages pages;
    ASSERT_NE(pages.base, nullptr);
    // The fill must come before the protection changes, after which the test itself could no
    // longer write here.
    std::memset(pages.base, 0xCC, 2 * kPage);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages.base, kPage, PAGE_EXECUTE_READ, &old));
    // The second page gets another protection than the first, so restoring both to one value would
    // show. VirtualProtect fails without a place for the old protection, hence the variable.
    ASSERT_TRUE(VirtualProtect(pages.base + kPage, kPage, PAGE_READONLY, &old));

    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes from offset 4092 reach to 4099: four in each page. The bytes at 4091 and 4100
    // must keep the fill.
    uint8_t* target = pages.base + kPage - 4;
    ASSERT_TRUE(write_unprotected(target, bytes, sizeof bytes));

    EXPECT_EQ(std::memcmp(target, bytes, sizeof bytes), 0);
    EXPECT_EQ(target[-1], 0xCC);
    EXPECT_EQ(target[8], 0xCC);
    EXPECT_EQ(protection_of(pages.base), static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(protection_of(pages.base + kPage), static_cast<DWORD>(PAGE_READONLY));
}

TEST(WriteUnprotected, SizeZeroChangesNothing) {
    uint8_t byte = 0x5A;
    EXPECT_TRUE(write_unprotected(&byte, nullptr, 0));
    // With size zero even null pointers succeed, so neither may be read.
    EXPECT_TRUE(write_unprotected(nullptr, nullptr, 0));
    EXPECT_EQ(byte, 0x5A);
}

TEST(WriteUnprotected, AFailedProtectionChangeCopiesNothingAndRestoresTheEarlierPages) {
    // The first page is committed and read-only, the second only reserved: its protection
    // cannot change.
    auto* base =
        static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(VirtualAlloc(base, kPage, MEM_COMMIT, PAGE_READWRITE), nullptr);
    std::memset(base, 0xCC, kPage);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(base, kPage, PAGE_READONLY, &old));

    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The first page can be made writable and the second cannot. The write must then give up
    // before copying the four bytes that would fit, and make the first page read-only again.
    EXPECT_FALSE(write_unprotected(base + kPage - 4, bytes, sizeof bytes));
    EXPECT_EQ(base[kPage - 4], 0xCC);
    EXPECT_EQ(protection_of(base), static_cast<DWORD>(PAGE_READONLY));
    VirtualFree(base, 0, MEM_RELEASE);
}

TEST(XStateGuarantee, IsZeroUpTo8192BytesElseLengthPlus8192InWholePages) {
    struct Case {
        uint32_t length;
        uint32_t expected;
    };
    // Above 8192, 8192 is added and the sum rounded up to 4096: 8193 gives 16385 and so 20480,
    // 12288 gives exactly 20480, and 12289 goes one page further.
    const Case cases[] = {{0, 0},         {1232, 0},      {8192, 0},     {8193, 16384 + 4096},
                          {10000, 20480}, {12288, 20480}, {12289, 24576}};
    for (const Case& c : cases) EXPECT_EQ(xstate_guarantee_for(c.length), c.expected) << c.length;
}

TEST(XStateGuarantee, MatchesTheSystemsContextLength) {
    uint32_t size = xstate_context_size();
    EXPECT_EQ(size % 4096, 0u);
    // The length depends on the processor, so only the shape is checked: any length above 8192
    // gives more than twice 8192.
    EXPECT_TRUE(size == 0 || size > 8192 * 2);
}

struct GuaranteeRun {
    uint32_t bytes;
    bool answer = false;
    ULONG_PTR stack_size = 0;
};

DWORD WINAPI guarantee_thread(void* argument) {
    auto* run = static_cast<GuaranteeRun*>(argument);
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    // The limits span the reserved stack, so their difference tells what size the thread really
    // got.
    GetCurrentThreadStackLimits(&low, &high);
    run->stack_size = high - low;
    run->answer = ensure_stack_guarantee(run->bytes);
    return 0;
}

GuaranteeRun guarantee_on_new_thread(SIZE_T stack, uint32_t bytes) {
    // The thread writes into this local, so the wait below has to be without limit. The flag makes
    // the size the reserved stack, not the part committed at the start.
    GuaranteeRun run{bytes};
    HANDLE thread = CreateThread(nullptr, stack, guarantee_thread, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) return run;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return run;
}

TEST(StackGuarantee, ThreadsWithAMegabyteOfStackGetIt) {
    EXPECT_FALSE(ensure_stack_guarantee(0));
    EXPECT_FALSE(guarantee_on_new_thread(1024 * 1024, 0).answer);
    EXPECT_TRUE(guarantee_on_new_thread(1024 * 1024, 20480).answer);
}

TEST(StackGuarantee, ThreadsWithLessThan256KbOfStackDoNot) {
    GuaranteeRun run = guarantee_on_new_thread(128 * 1024, 20480);
    // 0x40000 is 256 KB. With that much or more the refusal cannot be tested, so the test skips.
    if (run.stack_size >= 0x40000) {
        GTEST_SKIP() << "Wine gave the thread " << run.stack_size / 1024
                     << " KB of stack instead of the 128 KB asked for";
    }
    EXPECT_FALSE(run.answer);
}

// Plain recursion, a buffer in each frame, until the stack runs out: nothing leaves room below
// the stack pointer for the overflow's dispatch but what ensure_overflow_room made. The frame
// is used after the inner call, so the recursion cannot become a loop.
__attribute__((noinline)) int recurse_to_the_end(int depth) {
    // Each frame takes at least 512 bytes, so a stack of 1 MB ends within about 2048 calls, long
    // before depth could overflow.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) return 0;  // never: the stack ends first
    const int inner = recurse_to_the_end(depth + 1);
    frame[1] = frame[0];
    return inner + frame[1];
}

void overflow_to_the_end(void*) {
    recurse_to_the_end(0);
}

// The two guard results start as true, the opposite of what is expected, so a step that never ran
// cannot pass for a caught overflow.
struct OverflowRoomRun {
    bool finished = false;
    bool made = false;
    bool first = true;
    uint32_t first_code = 0;
    bool made_again = false;
    bool second = true;
    uint32_t second_code = 0;
};

DWORD WINAPI overflow_room_thread(void* argument) {
    auto* run = static_cast<OverflowRoomRun*>(argument);
    run->made = ensure_overflow_room(64 * 1024);
    run->first = call_guarded(overflow_to_the_end, nullptr, &run->first_code);
    // Asked for again before the second overflow, with an answer of its own, so a failure shows
    // which round it belongs to.
    run->made_again = ensure_overflow_room(64 * 1024);
    run->second = call_guarded(overflow_to_the_end, nullptr, &run->second_code);
    run->finished = true;
    return 0;
}

// With the room made, a stack overflow reaches its guard as the overflow exception, and again
// on the same thread. (Without it, Wine ends the thread at the first overflow.)
TEST(OverflowRoom, AnOverflowReachesItsGuardTwiceOnTheSameThread) {
    OverflowRoomRun run;
    HANDLE thread = CreateThread(nullptr, 1024 * 1024, overflow_room_thread, &run,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    ASSERT_NE(thread, nullptr);
    // The time limit turns a thread that hangs into a failed test.
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
    ASSERT_TRUE(run.finished) << "the stack overflow ended the thread";
    EXPECT_TRUE(run.made);
    EXPECT_TRUE(run.made_again);
    EXPECT_FALSE(run.first);
    EXPECT_EQ(run.first_code, 0xC00000FDu);
    EXPECT_FALSE(run.second);
    EXPECT_EQ(run.second_code, 0xC00000FDu);
}

}  // namespace
}  // namespace trevn
