/*
 * Checks how the loader takes over a game executable at its entry point: which file counts as the
 * game, which bytes the jump consists of, which headers the hook refuses, and how the game's own
 * entry still runs afterwards. The hook tests patch a FakeImage, a page of memory with minimal
 * headers, which has to be filled before make_code takes away write access. enter_game relies on
 * an earlier hook_game_entry. The last tests report a failed hook on a thread whose handle the
 * test waits for and closes. The log is shared by the whole process, so tests count its lines from
 * a starting point or make it forget its file.
 */
#include "loader/game_entry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "loader/log.h"
#include "loader/startup.h"
#include "loader/tests/process_log.h"
#include "loader/tests/test_support.h"

namespace trevn {
namespace {

// Sets an environment variable of this process for the scope (nullopt: removes it).
struct ScopedVariable {
    std::wstring name;
    ScopedVariable(const wchar_t* n, std::optional<std::wstring> value) : name(n) {
        SetEnvironmentVariableW(n, value ? value->c_str() : nullptr);
    }
    // Removes the variable rather than restoring it, so a value set before the scope is gone after
    // it.
    ~ScopedVariable() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

TEST(GameExecutable, IsEu4ExeInAnyCaseOrAnyExecutableWhenTrevnAnyExeIsExactlyOne) {
    struct Case {
        const wchar_t* path;
        std::optional<std::wstring> any_exe;
        bool expected;
    };
    // The whole last path component has to match: a folder named eu4.exe does not count, nor does
    // a longer name that merely begins with eu4. The variable is compared whole too, so "11" and
    // "1 " are refused.
    const Case cases[] = {
        {L"C:\\Games\\EU4\\eu4.exe", std::nullopt, true},
        {L"C:\\Games\\EU4\\EU4.EXE", std::nullopt, true},
        {L"C:/Games/EU4/Eu4.exe", std::nullopt, true},
        {L"eu4.exe", std::nullopt, true},
        {L"C:\\Games\\EU4\\eu4.exe.bak", std::nullopt, false},
        {L"C:\\Games\\EU4\\eu4game.exe", std::nullopt, false},
        {L"C:\\eu4.exe\\game.exe", std::nullopt, false},
        {L"C:\\tools\\game.exe", L"1", true},
        {L"C:\\tools\\eu4.exe.bak", L"1", true},
        {L"C:\\tools\\game.exe", L"", false},
        {L"C:\\tools\\game.exe", L"0", false},
        {L"C:\\tools\\game.exe", L"true", false},
        {L"C:\\tools\\game.exe", L"11", false},
        {L"C:\\tools\\game.exe", L"1 ", false},
    };
    for (const Case& c : cases) {
        ScopedVariable any_exe(L"TREVN_ANY_EXE", c.any_exe);
        EXPECT_EQ(is_game_executable(c.path), c.expected)
            << std::string(c.path, c.path + wcslen(c.path));
    }
}

TEST(GameExecutable, GameFolderDropsTheFileNameAndItsSeparators) {
    struct Case {
        std::wstring path;
        std::wstring folder;
    };
    // Both separators of a doubled pair go, forward slashes stay as written, and a bare file name
    // gives an empty folder.
    const Case cases[] = {{L"C:\\Games\\EU4\\eu4.exe", L"C:\\Games\\EU4"},
                          {L"C:\\Games\\EU4\\\\eu4.exe", L"C:\\Games\\EU4"},
                          {L"C:/Games/EU4/eu4.exe", L"C:/Games/EU4"},
                          {L"eu4.exe", L""}};
    for (const Case& c : cases) EXPECT_TRUE(game_folder_of(c.path) == c.folder);
}

TEST(EntryPatch, IsAnAbsoluteJumpThroughAnInlinePointer) {
    uint8_t patch[kEntryPatchSize];
    // Eight different bytes, so a truncated or wrongly ordered address would show.
    make_entry_patch(reinterpret_cast<const void*>(0x1122334455667788ull), patch);
    // FF 25 with a zero displacement is jmp [rip+0]: it reads its target from the eight bytes
    // right after the six-byte instruction, 14 in all. The pointer is little-endian, hence 0x88
    // first. The jump changes no general register, so the entry's argument in rcx survives it.
    const uint8_t expected[kEntryPatchSize] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00, 0x88,
                                               0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(patch, expected, kEntryPatchSize), 0);
}

// A fake image in memory: just the headers hook_game_entry reads, and code bytes at the
// entry, in a page that is only readable and executable like real code.
struct FakeImage {
    static constexpr size_t kSize = 4096;
    // Relative to the base, and clear of the headers: those begin at 0x80 and take 0x108 bytes,
    // ending at 0x188.
    static constexpr uint32_t kEntry = 0x400;
    // Fresh pages are zeroed, so header fields the constructor does not set read as 0.
    uint8_t* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    FakeImage() {
        base[0] = 'M';
        base[1] = 'Z';
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
        // Has to agree with the offset in nt(), which does not read this field.
        dos->e_lfanew = 0x80;
        nt()->Signature = IMAGE_NT_SIGNATURE;
        nt()->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
        nt()->OptionalHeader.AddressOfEntryPoint = kEntry;
        // A rising pattern from 0x40 that entry_untouched checks again.
        for (size_t i = 0; i < kEntryPatchSize; ++i)
            base[kEntry + i] = static_cast<uint8_t>(0x40 + i);
    }
    ~FakeImage() { VirtualFree(base, 0, MEM_RELEASE); }
    IMAGE_NT_HEADERS64* nt() { return reinterpret_cast<IMAGE_NT_HEADERS64*>(base + 0x80); }
    void make_code() {
        // VirtualProtect fails without a place to store the old protection.
        DWORD old = 0;
        VirtualProtect(base, kSize, PAGE_EXECUTE_READ, &old);
    }
    bool entry_untouched() const {
        for (size_t i = 0; i < kEntryPatchSize; ++i) {
            if (base[kEntry + i] != 0x40 + i) return false;
        }
        return true;
    }
};

TEST(EntryHook, WritesTheJumpToGameEntryOverReadOnlyCode) {
    FakeImage image;
    image.make_code();
    ASSERT_TRUE(hook_game_entry(reinterpret_cast<HMODULE>(image.base)));
    uint8_t expected[kEntryPatchSize];
    // Uses the same builder as the hook, so this checks the target and the place; the bytes
    // themselves are checked in the EntryPatch test.
    make_entry_patch(reinterpret_cast<const void*>(&game_entry), expected);
    EXPECT_EQ(std::memcmp(image.base + FakeImage::kEntry, expected, kEntryPatchSize), 0);
}

TEST(EntryHook, RefusesHeadersThatAreNotA64BitExecutableWithAnEntry) {
    struct Case {
        const char* what;
        void (*spoil)(FakeImage&);
    };
    // Each row spoils one field of an otherwise acceptable image, so the refusal can only come
    // from that field.
    const Case cases[] = {
        {"no MZ", [](FakeImage& f) { f.base[1] = 'X'; }},
        {"no PE signature", [](FakeImage& f) { f.nt()->Signature = 0x00004550 + 1; }},
        {"32-bit optional header",
         [](FakeImage& f) { f.nt()->OptionalHeader.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC; }},
        {"no entry point", [](FakeImage& f) { f.nt()->OptionalHeader.AddressOfEntryPoint = 0; }},
    };
    for (const Case& c : cases) {
        FakeImage image;
        // The page is still writable here, so an unwanted patch would land and be seen by
        // entry_untouched instead of faulting.
        c.spoil(image);
        EXPECT_FALSE(hook_game_entry(reinterpret_cast<HMODULE>(image.base))) << c.what;
        EXPECT_TRUE(image.entry_untouched()) << c.what;
    }
}

// The game's entry runs after a start-up that threw: the exception is caught and logged, the
// entry's bytes are the game's again, and the game's own entry gets the argument.
TEST(GameEntry, RunsTheGamesEntryAfterAStartUpThatThrew) {
    FakeImage image;
    // Windows x64 passes the first argument in rcx and returns in rax, so 41 comes back as 42.
    const uint8_t plus_one[] = {0x48, 0x8D, 0x41, 0x01, 0xC3};  // lea rax, [rcx + 1]; ret
    std::memcpy(image.base + FakeImage::kEntry, plus_one, sizeof plus_one);
    image.make_code();
    // Covers the five code bytes and the rest of the constructor's pattern, so a partial restore
    // would show as well.
    uint8_t shipped[kEntryPatchSize];
    std::memcpy(shipped, image.base + FakeImage::kEntry, kEntryPatchSize);
    ASSERT_TRUE(hook_game_entry(reinterpret_cast<HMODULE>(image.base)));
    // Earlier tests in this process may have logged problems, so only the growth by one line
    // counts.
    const size_t problems = log_problem_count(log_object());
    ASSERT_LT(problems, 256u) << "no room left to store the line";
    const uintptr_t answer =
        enter_game(reinterpret_cast<void*>(41), [](const std::wstring& folder) {
            startup(folder, [](const std::wstring&) {
                throw std::runtime_error("the test's start-up gives up");
            });
        });
    EXPECT_EQ(answer, 42u);
    EXPECT_EQ(std::memcmp(image.base + FakeImage::kEntry, shipped, kEntryPatchSize), 0);
    const std::vector<std::string> stored = log_problems(log_object());
    ASSERT_EQ(stored.size(), problems + 1);
    EXPECT_EQ(stored.back(), "[trevn] startup aborted: the test's start-up gives up");
}

// The loader lock, held as Windows holds it while DllMain runs.
struct LoaderLockHold {
    using LockFn = LONG(NTAPI*)(ULONG, ULONG*, ULONG_PTR*);
    using UnlockFn = LONG(NTAPI*)(ULONG, ULONG_PTR);
    // Declared first because members are initialised in order and both lookups below need it.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    LockFn lock = reinterpret_cast<LockFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    UnlockFn unlock = reinterpret_cast<UnlockFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    ULONG_PTR cookie = 0;
    bool held = false;
    LoaderLockHold() {
        // A result of 0 means success; the cookie identifies this hold and has to be handed back
        // to unlock.
        held = lock != nullptr && unlock != nullptr && lock(0, nullptr, &cookie) == 0;
    }
    void release() {
        if (held) unlock(0, cookie);
        // Cleared so that the destructor does not unlock a second time after an early release.
        held = false;
    }
    ~LoaderLockHold() { release(); }
};

// The process's log as a start finds it, and its file closed again before the folder goes.
struct FreshProcessLog {
    FreshProcessLog() { test::forget_process_log_file(); }
    ~FreshProcessLog() { test::forget_process_log_file(); }
    FreshProcessLog(const FreshProcessLog&) = delete;
    FreshProcessLog& operator=(const FreshProcessLog&) = delete;
};

// Reported while the loader lock is held, as DllMain does: nothing is opened, made or moved
// until the lock is free; then the line is in the log.
TEST(EntryHookFailure, IsWrittenToTheLogInTheTrevnFolderOnceTheLoaderLockIsFree) {
    test::TempFolder game;
    // Declared after game, so it is destroyed before the folder is deleted.
    const FreshProcessLog fresh;
    std::filesystem::create_directories(game.path / L"trevn");
    const std::filesystem::path log = game.path / L"trevn" / L"trevn.log";
    // Destroyed first of all, so an assertion that returns early still frees the lock.
    LoaderLockHold loader_lock;
    ASSERT_TRUE(loader_lock.held);
    HANDLE thread = report_entry_hook_failure((game.path / L"eu4.exe").wstring().c_str());
    ASSERT_NE(thread, nullptr);
    // A new thread needs the loader lock before it reaches its own code, so it cannot end within
    // these 300 ms.
    EXPECT_EQ(WaitForSingleObject(thread, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(std::filesystem::exists(log));
    // Has to come before the long wait, which would otherwise run out with this thread holding the
    // lock.
    loader_lock.release();
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(test::log_entries(test::read_file(log)),
              std::vector<std::string>{
                  "ERROR [trevn] could not hook the game entry point; plugins disabled for this "
                  "start"});
}

TEST(EntryHookFailure, CreatesNoTrevnFolder) {
    test::TempFolder game;
    HANDLE thread = report_entry_hook_failure((game.path / L"eu4.exe").wstring().c_str());
    ASSERT_NE(thread, nullptr);
    // Only after the thread has ended does the missing folder prove anything.
    ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_FALSE(std::filesystem::exists(game.path / L"trevn"));
}

}  // namespace
}  // namespace trevn
