/*
 * Checks FileLock, which guards the editing of a file with a named mutex whose name
 * file_lock_name() derives from the path. The first tests cover the name: every spelling of one
 * file must give the same one, or two programs would lock different things. The others cover who
 * may open the lock, waiting, nesting, a holder that died and real contention. Ownership belongs
 * to a thread, so a competing holder is always played by a second std::thread, joined before its
 * results are read.
 */
#include "core/base/file_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <sddl.h>
#include <windows.h>

#include <memory>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"

namespace {

using trevn::FileLock;

TEST(FileLock, OneNameForEverySpellingOfAPath) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder / "trevn.toml";
    std::wstring upper = file.wstring();
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    std::wstring forward = file.wstring();
    for (wchar_t& c : forward) {
        if (c == L'\\') c = L'/';
    }
    const std::wstring name = trevn::file_lock_name(file);
    const std::wstring same[] = {
        upper,
        forward,
        L"\\\\?\\" + file.wstring(),
        (folder / "sub" / ".." / "trevn.toml").wstring(),
    };
    for (const std::wstring& spelling : same) {
        SCOPED_TRACE(trevn::utf8_from_wide(spelling));
        EXPECT_EQ(trevn::file_lock_name(spelling), name);
    }
    // Neighbouring files, even one whose name only adds a suffix, must not share a lock.
    EXPECT_NE(trevn::file_lock_name(folder / "trust.toml"), name);
    EXPECT_NE(trevn::file_lock_name(folder / "trevn.toml.tmp"), name);
    EXPECT_LT(name.size(), 64u);
}

std::wstring short_path(const std::filesystem::path& path) {
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), buffer, MAX_PATH * 2);
    // On success the length excludes the terminator, on failure it is 0, and for a buffer that is
    // too small it is the size needed. Both bounds are therefore checked, and an empty string
    // means no short path.
    return length > 0 && length < MAX_PATH * 2 ? std::wstring(buffer, length) : std::wstring();
}

// The name comes from what the file is, not from how its path is spelled: the 8.3 short
// name of a folder (or of the file) is the same file. So is a file whose folders do not
// exist yet, through the short name of the folder that does.
TEST(FileLock, OneNameForAPathAndItsShortNames) {
    trevn::test::TempFolder folder;
    const std::filesystem::path long_folder = folder / L"A Long Folder Name";
    ASSERT_TRUE(CreateDirectoryW(long_folder.c_str(), nullptr));
    const std::filesystem::path file = folder.write(L"A Long Folder Name/settings.toml", "x");
    const std::wstring short_folder = short_path(long_folder);
    const std::wstring short_file = short_path(file);
    // Short names can be turned off for a volume; the long path then comes back unchanged and
    // there is nothing to compare.
    if (short_folder.empty() || short_folder == long_folder.wstring() || short_file.empty()) {
        GTEST_SKIP() << "this file system gives no 8.3 short names";
    }
    const struct {
        std::filesystem::path spelled;
        std::filesystem::path file;
    } cases[] = {
        {std::filesystem::path(short_folder) / L"settings.toml", file},
        {short_file, file},
        {std::filesystem::path(short_folder) / L"data" / L"p" / L"settings.toml",
         long_folder / L"data" / L"p" / L"settings.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trevn::utf8_from_wide(c.spelled.wstring()));
        EXPECT_EQ(trevn::file_lock_name(c.spelled), trevn::file_lock_name(c.file));
    }
    EXPECT_NE(trevn::file_lock_name(std::filesystem::path(short_folder) / L"trust.toml"),
              trevn::file_lock_name(file));
}

// Made by an elevated manager, a lock with the default security would be closed to the game
// running as the same user without elevation. The lock's own security lets this user in,
// whatever the creating token's default says.
TEST(FileLock, TheSameUserCanOpenALockMadeWithARestrictiveToken) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder / L"trevn.toml";
    HANDLE raw = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &raw));
    const trevn::UniqueHandle process_token(raw);
    // A thread can only take on an impersonation token, and working on a duplicate leaves the
    // process's own token as it was. The first handle is already owned by process_token, so raw
    // can be reused.
    ASSERT_TRUE(DuplicateTokenEx(process_token.get(), TOKEN_ALL_ACCESS, nullptr,
                                 SecurityImpersonation, TokenImpersonation, &raw));
    const trevn::UniqueHandle restrictive(raw);
    // A default that grants the system alone, as an elevated token's grants administrators.
    PSECURITY_DESCRIPTOR system_only = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;GA;;;SY)", SDDL_REVISION_1, &system_only, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL acl = nullptr;
    // acl points into system_only, which must therefore not be freed before the token has been
    // given its new default.
    ASSERT_TRUE(GetSecurityDescriptorDacl(system_only, &present, &acl, &defaulted));
    TOKEN_DEFAULT_DACL default_dacl{acl};
    ASSERT_TRUE(SetTokenInformation(restrictive.get(), TokenDefaultDacl, &default_dacl,
                                    sizeof default_dacl));

    // The process id keeps test programs running at the same time from meeting on one mutex.
    const std::wstring plain_name =
        L"Local\\trevn-test-default-dacl-" + std::to_wstring(GetCurrentProcessId());
    bool held = false;
    std::string error;
    DWORD opened_error = 0;
    bool plain_opened = false;
    // The lock belongs to the thread that takes it, so all of it happens on one thread.
    std::thread([&] {
        // If the token cannot be set, held stays false and the assertion after the join fails.
        if (!SetThreadToken(nullptr, restrictive.get())) return;
        // The control: a mutex made without security attributes gets the token's default, so it
        // should be closed to this user. If it opens all the same, the default had no effect here,
        // and the test skips instead of claiming a pass.
        const trevn::UniqueHandle plain(CreateMutexW(nullptr, FALSE, plain_name.c_str()));
        const FileLock lock(file);
        // Both opens below must run as the ordinary user, not under the restrictive token. The
        // lock and the plain mutex are still alive at that point, so their names exist.
        RevertToSelf();
        held = lock.held();
        error = lock.error();
        const trevn::UniqueHandle opened(OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE,
                                                    trevn::file_lock_name(file).c_str()));
        opened_error = opened.valid() ? 0 : GetLastError();
        plain_opened = trevn::UniqueHandle(
                           OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, plain_name.c_str()))
                           .valid();
    }).join();
    LocalFree(system_only);
    ASSERT_TRUE(held) << error;
    EXPECT_EQ(opened_error, 0u);
    if (plain_opened) {
        GTEST_SKIP() << "objects made under this token's default DACL stay open to the user here "
                        "(Wine does not apply a token's default DACL), so only the lock's own "
                        "opening was checked";
    }
}

TEST(FileLock, ExcludesAnotherThreadUntilReleased) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder / "trust.toml";
    // Held through a pointer so that the lock can be released in the middle of the test.
    auto holder = std::make_unique<FileLock>(file);
    ASSERT_TRUE(holder->held()) << holder->error();

    std::string error;
    bool held = true;
    std::thread([&] {
        // The second argument is the longest wait in milliseconds, and it appears again in the
        // error text.
        const FileLock other(file, 200);
        held = other.held();
        error = other.error();
    }).join();
    EXPECT_FALSE(held);
    EXPECT_EQ(error, "cannot lock " + trevn::utf8_from_wide(file.wstring()) +
                         ": another program has been editing it for 200 ms; try again");

    holder.reset();
    std::thread([&] {
        const FileLock other(file, 200);
        held = other.held();
    }).join();
    EXPECT_TRUE(held);
}

TEST(FileLock, NestsOnOneThreadAndLeavesOtherFilesFree) {
    trevn::test::TempFolder folder;
    const FileLock outer(folder / "trevn.toml");
    // With a wait of 0 this succeeds only because the thread already owns the lock; a second
    // thread would be refused at once.
    const FileLock inner(folder / "trevn.toml", 0);
    EXPECT_TRUE(outer.held());
    EXPECT_TRUE(inner.held());
    bool other_held = false;
    std::thread([&] { other_held = FileLock(folder / "trust.toml", 0).held(); }).join();
    EXPECT_TRUE(other_held);
}

// A program that dies while editing must not block every later edit.
TEST(FileLock, TakesOverFromAHolderThatDied) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder / "trevn.toml";
    std::thread([&] {
        // Never released, as when the holding process is killed.
        static FileLock* abandoned = nullptr;
        abandoned = new FileLock(file);
        EXPECT_TRUE(abandoned->held());
    }).join();
    // The mutex was left abandoned when its thread ended. The wait reports that differently from a
    // normal release, yet the lock must count it as held.
    const FileLock lock(file, 1000);
    EXPECT_TRUE(lock.held()) << lock.error();
}

// Separate lock objects on separate threads, each doing read-modify-write of one counter.
TEST(FileLock, ReadModifyWriteUnderTheLockLosesNoUpdate) {
    trevn::test::TempFolder folder;
    const std::filesystem::path file = folder.write("counter.txt", "0");
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // Taken anew in each round and kept over both the read and the write. Without it
                // two threads could both read 7 and both write 8, losing one update.
                const FileLock lock(file);
                ASSERT_TRUE(lock.held()) << lock.error();
                const int value = std::stoi(trevn::test::TempFolder::read(file).value_or("0"));
                // Gives the other threads a chance to run between the read and the write, where a
                // missing lock would show.
                std::this_thread::yield();
                folder.write("counter.txt", std::to_string(value + 1));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // 4 threads of 25 rounds must leave exactly 100; a missing file fails the comparison as well.
    EXPECT_EQ(trevn::test::TempFolder::read(file), std::to_string(kThreads * kRounds));
}

}  // namespace
