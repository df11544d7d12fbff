/*
 * Checks how a Manager is deleted from a game folder once its process has ended, and how leftover
 * removal copies are cleaned up. The tests work on real files in temporary folders and, for the
 * waiting, on a real child process. remove_after_exit answers 0 when the file is gone, 1 when it
 * could not be deleted and 2 when it refuses the path, so each test checks the code together with
 * what is left on disk. The copies' private folders are also checked for their names and access
 * lists.
 */
#include "manager/shell/removal.h"

#include <gtest/gtest.h>

#include <aclapi.h>

#include <chrono>

#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"
#include "manager/tests/test_files.h"

namespace trevn::manager {
namespace {

using namespace std::chrono_literals;

// Waits up to five seconds for a process, then makes three tries 10 ms apart, so a test that
// expects failure ends soon.
constexpr RemovalTiming kQuick{std::chrono::milliseconds(5000), 3, std::chrono::milliseconds(10)};

// A game folder with eu4.exe and a TrevnManager.exe in a temporary folder.
struct GameWithManager {
    // Must stay the first member: the two below are initialised from it, in the order of
    // declaration.
    test::TempFolder folder;
    std::filesystem::path manager = folder.write("game/TrevnManager.exe", "manager");
    std::filesystem::path game = folder.write("game/eu4.exe", "game").parent_path();
};

TEST(RemoveAfterExit, RefusesAnythingButAManagerBesideTheGame) {
    test::TempFolder folder;
    const auto other = folder.write("game/other.exe", "x");
    folder.write("game/eu4.exe", "x");
    const auto lonely = folder.write("nogame/TrevnManager.exe", "x");
    folder.write("folder-eu4/eu4.exe/readme.txt", "x");  // eu4.exe is a folder here
    const auto beside_folder = folder.write("folder-eu4/TrevnManager.exe", "x");
    // One path for each reason to refuse: a wrong file name, no eu4.exe beside it, and an eu4.exe
    // that is a folder. A refusal must leave the file in place.
    for (const auto& path : {other, lonely, beside_folder}) {
        EXPECT_EQ(remove_after_exit(path, 0, kQuick), 2) << path.string();
        EXPECT_TRUE(test::TempFolder::exists(path)) << path.string();
    }
}

TEST(RemoveAfterExit, DeletesOrFindsItGone) {
    GameWithManager setup;
    const auto upper = setup.folder.write("game2/TREVNMANAGER.EXE", "x");
    setup.folder.write("game2/eu4.exe", "x");
    // The second call finds no file and still answers 0, so repeating a finished removal is no
    // error. eu4.exe stays in the folder, so the path is still accepted then.
    EXPECT_EQ(remove_after_exit(setup.manager, 0, kQuick), 0);
    EXPECT_FALSE(test::TempFolder::exists(setup.manager));
    EXPECT_EQ(remove_after_exit(setup.manager, 0, kQuick), 0);  // already gone
    EXPECT_EQ(remove_after_exit(upper, 0, kQuick), 0);          // the name in any case
}

TEST(RemoveAfterExit, LockedFileIsNotDeleted) {
    GameWithManager setup;
    // The handle shares reading but not deletion, so Windows refuses to delete the file for as
    // long as the handle is open.
    const UniqueHandle lock(CreateFileW(setup.manager.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_EQ(remove_after_exit(setup.manager, 0, kQuick), 1);
    EXPECT_TRUE(test::TempFolder::exists(setup.manager));
}

TEST(RemoveAfterExit, DoesNotWaitForAProcessThatRunsAnotherProgram) {
    // This very process never ends during the test: a wait for it would last the whole limit.
    GameWithManager setup;
    // The limit is far above the ten seconds allowed below, so a mistaken wait cannot pass for a
    // slow machine. Windows reuses process ids, so an id alone does not show that the Manager is
    // still running.
    const RemovalTiming long_wait{std::chrono::minutes(3), 3, std::chrono::milliseconds(10)};
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(remove_after_exit(setup.manager, GetCurrentProcessId(), long_wait), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

TEST(RemoveAfterExit, WaitsForTheManagerItDeletes) {
    GameWithManager setup;
    // Replaces the text file with a program that can run, so the process started below runs from
    // the very file to be deleted. FALSE lets the copy overwrite it.
    ASSERT_TRUE(CopyFileW(test::beside_test_program(L"trevn_sleeper.exe").c_str(),
                          setup.manager.c_str(), FALSE));
    // The path is quoted because it may hold spaces. CreateProcessW may write to the command line,
    // so it needs a buffer of its own rather than a literal.
    std::wstring command = L"\"" + setup.manager.wstring() + L"\" 1500";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(setup.manager.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process));
    const UniqueHandle thread(process.hThread);
    const UniqueHandle running(process.hProcess);
    // Without the wait, three quick tries fail on the running program's file.
    EXPECT_EQ(remove_after_exit(setup.manager, process.dwProcessId, kQuick), 0);
    // With a timeout of 0 this only asks for the state: the process had already ended when
    // remove_after_exit returned.
    EXPECT_EQ(WaitForSingleObject(running.get(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(test::TempFolder::exists(setup.manager));
}

TEST(RemovalCopies, NamesCarryTheProcessId) {
    // The id in the name keeps the copies of two running Managers apart.
    EXPECT_EQ(removal_copy_name(4242), L"TrevnManager-remove-4242.exe");
    EXPECT_NE(removal_copy_name(1), removal_copy_name(2));
}

TEST(RemovalCopies, CleanUpTakesOnlyRemovalCopies) {
    test::TempFolder folder;
    const auto copy = folder.write("TrevnManager-remove-77.exe", "x");
    // A name with nothing between the prefix and .exe counts as a removal copy too.
    const auto bare = folder.write("TrevnManager-remove-.exe", "x");
    const auto other = folder.write("TrevnManager-remove-77.txt", "x");
    const auto manager = folder.write("TrevnManager.exe", "x");
    remove_removal_copies_in(folder.path());
    EXPECT_FALSE(test::TempFolder::exists(copy));
    EXPECT_FALSE(test::TempFolder::exists(bare));
    for (const auto& kept : {other, manager}) EXPECT_TRUE(test::TempFolder::exists(kept));

    // The name is compared case-sensitively (in a folder of its own: the file system may not
    // tell two names apart that differ only in case).
    test::TempFolder lower_folder;
    const auto lower = lower_folder.write("trevnmanager-remove-77.exe", "x");
    remove_removal_copies_in(lower_folder.path());
    EXPECT_TRUE(test::TempFolder::exists(lower));
}

// The removal copy's folder: a new name nobody could guess, and an access list that lets
// the user alone in, not inherited from the temporary folder.
TEST(RemovalCopies, ThePrivateFolderIsNewUnpredictableAndTheUsersAlone) {
    test::TempFolder temp;
    const std::filesystem::path a = make_private_folder(temp.path(), L"TrevnManager-remove-");
    const std::filesystem::path b = make_private_folder(temp.path(), L"TrevnManager-remove-");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    const std::wstring name = a.filename().wstring();
    // The prefix has 20 characters, and 32 hexadecimal digits follow it, enough for 128 bits.
    EXPECT_EQ(name.size(), 20u + 32u);
    EXPECT_EQ(name.substr(20).find_first_not_of(L"0123456789abcdef"), std::wstring::npos);

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    // dacl points into the descriptor, so the descriptor is freed only after the last look at the
    // list.
    ASSERT_EQ(GetNamedSecurityInfoW(a.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                    nullptr, &dacl, nullptr, &descriptor),
              ERROR_SUCCESS);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    // The protected flag says that the folder takes no entries from its parent. Without it or
    // without a list there is nothing to compare, so the test is skipped.
    if (dacl == nullptr || (control & SE_DACL_PROTECTED) == 0) {
        LocalFree(descriptor);
        GTEST_SKIP() << "this file system keeps no access list of its own for a new folder "
                        "(Wine stores one only where extended attributes are kept)";
    }
    // One entry, for the user of this process's token.
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // Closes the token on every way out, a failed ASSERT included.
    const UniqueHandle owner(token);
    // Windows puts the user's SID behind the TOKEN_USER structure in the same buffer. A SID has at
    // most 68 bytes, so 256 are enough for both.
    unsigned char user[256] = {};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    // A second entry would let someone besides the user in.
    ASSERT_EQ(dacl->AceCount, 1u);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
    // SidStart is the first part of a SID stored inside the entry itself, so its address is the
    // address of the SID.
    EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart,
                         reinterpret_cast<TOKEN_USER*>(user)->User.Sid));
    LocalFree(descriptor);
}

TEST(RemovalCopies, CleanUpTakesTheirPrivateFoldersToo) {
    test::TempFolder folder;
    const std::filesystem::path made = make_private_folder(folder.path(), L"TrevnManager-remove-");
    ASSERT_FALSE(made.empty());
    // The folder is not empty, so the clean-up has to take its content along.
    const auto copy = folder.write(made.filename() / L"TrevnManager-remove-77.exe", "x");
    // These two share the prefix but not the 32 hexadecimal digits: "notours" is not hexadecimal,
    // and 0123 is too short. Such folders are kept with their content.
    const auto other = folder.write(L"TrevnManager-remove-notours/keep.txt", "x");
    const auto short_name = folder.write(L"TrevnManager-remove-0123/keep.txt", "x");
    remove_removal_copies_in(folder.path());
    EXPECT_FALSE(test::TempFolder::exists(made));
    for (const auto& kept : {other, short_name}) EXPECT_TRUE(test::TempFolder::exists(kept));
}

}  // namespace
}  // namespace trevn::manager
