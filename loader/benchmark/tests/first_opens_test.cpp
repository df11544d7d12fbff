// The replacement of the game's CreateFileW, called here directly in front of the system's.
#include "loader/benchmark/first_opens.h"

#include <gtest/gtest.h>

#include <string>

#include "loader/tests/test_support.h"

namespace trevn {
namespace {

// A handle closed when it goes; INVALID_HANDLE_VALUE stays as it is.
struct Opened {
    // Owned by this object from the moment it is built. A copy would close the same handle twice,
    // so each one is initialised in place from the call that opens the file.
    HANDLE handle;
    ~Opened() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    bool ok() const { return handle != INVALID_HANDLE_VALUE; }
};

// The defaults describe the open that counts: reading a file that must already exist. Sharing for
// read and write lets a test open the same file again while an earlier handle is still held.
HANDLE open(const std::wstring& path, DWORD access = GENERIC_READ,
            DWORD disposition = OPEN_EXISTING, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return timed_create_file(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             disposition, flags, nullptr);
}

// Registers its timing for timed_create_file, with the system's CreateFileW as the function to
// call through to. The registration is shared by the whole process, so one TimedFolder at a time
// may exist.
struct TimedFolder {
    test::TempFolder folder;
    FirstOpenTiming timing;
    std::wstring root;
    TimedFolder() {
        use_first_open_timing(&timing, &CreateFileW);
        std::filesystem::create_directories(folder.path / L"Game" / L"Map");
        test::write_file(folder.path / L"Game" / L"Map" / L"a.txt", "a");
        test::write_file(folder.path / L"Game" / L"Map" / L"b.txt", "b");
        root = folder.path.wstring();
    }
    // The destructor's body runs before the members go, so the pointer to timing is withdrawn
    // while timing still exists.
    ~TimedFolder() { use_first_open_timing(nullptr, &CreateFileW); }
    uint64_t files() const { return timing.read(1000).first; }
};

TEST(FirstOpens, ThePathHashIgnoresAsciiCaseAndSlashes) {
    EXPECT_EQ(open_path_hash(L"C:/Game/Map/a.txt"), open_path_hash(L"c:\\game\\map\\A.TXT"));
    EXPECT_NE(open_path_hash(L"C:/Game/Map/a.txt"), open_path_hash(L"C:/Game/Map/b.txt"));
    // Only ASCII letters are folded.
    EXPECT_NE(open_path_hash(L"\u00C9"), open_path_hash(L"\u00E9"));
    // FNV-1a over whole 16-bit units.
    EXPECT_EQ(open_path_hash(L""), 0xcbf29ce484222325ull);
    // One round is an XOR with the unit, then a multiplication. As "A" and "a" hash alike and "a"
    // goes in as 0x61, folding is towards lower case. For 0x100 a hash over bytes would take two
    // rounds, not the single one expected here.
    EXPECT_EQ(open_path_hash(L"a"), (0xcbf29ce484222325ull ^ 0x61) * 0x100000001b3ull);
    EXPECT_EQ(open_path_hash(L"\u0100"), (0xcbf29ce484222325ull ^ 0x100) * 0x100000001b3ull);
}

TEST(FirstOpens, CountsEachFileReadOnceWhateverItsSpelling) {
    TimedFolder game;
    std::wstring forward = game.root + L"/Game/Map/a.txt";
    // The temporary root itself contains backslashes, so the whole path is converted, not just the
    // part added here.
    for (wchar_t& c : forward) c = c == L'\\' ? L'/' : c;
    Opened first{open(forward)};
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(game.files(), 1u);
    Opened again{open(game.root + L"\\GAME\\map\\A.TXT")};
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(game.files(), 1u);
    Opened other{open(game.root + L"\\Game\\Map\\b.txt", FILE_READ_DATA)};
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(game.files(), 2u);
    EXPECT_GE(game.timing.read(1000).second, 0.0);
    EXPECT_EQ(game.timing.read(0).second, 0.0);
}

TEST(FirstOpens, OpensThatAreNotFirstReadsAreNotCounted) {
    TimedFolder game;
    const std::wstring map = game.root + L"\\Game\\Map";
    struct Case {
        const char* what;
        std::wstring path;
        DWORD access;
        DWORD disposition;
        DWORD flags;
        bool opens;
    };
    // The cases share one folder and the count must stay 0 after each. The folder needs the backup
    // flag to open at all, so it shows that a successful read open of a directory is left out.
    // "Open always" is left out even though a.txt exists.
    const Case cases[] = {
        {"missing", map + L"\\missing.txt", GENERIC_READ, OPEN_EXISTING, 0, false},
        {"folder", map, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, true},
        {"write", map + L"\\a.txt", GENERIC_WRITE, OPEN_EXISTING, 0, true},
        {"open always", map + L"\\a.txt", GENERIC_READ, OPEN_ALWAYS, 0, true},
        {"create", map + L"\\c.txt", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, 0, true},
    };
    for (const Case& c : cases) {
        Opened opened{open(c.path, c.access, c.disposition, c.flags)};
        EXPECT_EQ(opened.ok(), c.opens) << c.what;
        EXPECT_EQ(game.files(), 0u) << c.what;
    }
    EXPECT_EQ(timed_create_file(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // After ready nothing more counts.
    game.timing.close();
    // None of the opens above counted a.txt, so it would still be a first read here. The count
    // stays 0 because of close, not because the file was seen before.
    Opened late{open(map + L"\\a.txt")};
    EXPECT_TRUE(late.ok());
    EXPECT_EQ(game.files(), 0u);
}

TEST(FirstOpens, TheLastErrorIsTheSystemsOwn) {
    TimedFolder game;
    const std::wstring map = game.root + L"\\Game\\Map";
    SetLastError(1234);
    Opened missing{open(map + L"\\missing.txt")};
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A counted open leaves what the system set for the same call.
    SetLastError(1234);
    // Uses b.txt and goes straight to the system, so a.txt is still uncounted for the open below.
    // Both calls start from the same 1234, which makes their last errors comparable even if the
    // system leaves the value untouched on success.
    Opened direct{CreateFileW((map + L"\\b.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr)};
    const DWORD system = GetLastError();
    SetLastError(1234);
    Opened counted{open(map + L"\\a.txt")};
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(game.files(), 1u);
    EXPECT_EQ(GetLastError(), system);
}

}  // namespace
}  // namespace trevn
