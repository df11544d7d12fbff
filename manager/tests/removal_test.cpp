#include "manager/shell/removal.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"
#include "manager/tests/test_files.h"

namespace trevn::manager {
namespace {

using namespace std::chrono_literals;

constexpr RemovalTiming kQuick{std::chrono::milliseconds(5000), 3, std::chrono::milliseconds(10)};

// A game folder with eu4.exe and a TrevnManager.exe in a temporary folder.
struct GameWithManager {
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
    for (const auto& path : {other, lonely, beside_folder}) {
        EXPECT_EQ(remove_after_exit(path, 0, kQuick), 2) << path.string();
        EXPECT_TRUE(test::TempFolder::exists(path)) << path.string();
    }
}

TEST(RemoveAfterExit, DeletesOrFindsItGone) {
    GameWithManager setup;
    const auto upper = setup.folder.write("game2/TREVNMANAGER.EXE", "x");
    setup.folder.write("game2/eu4.exe", "x");
    EXPECT_EQ(remove_after_exit(setup.manager, 0, kQuick), 0);
    EXPECT_FALSE(test::TempFolder::exists(setup.manager));
    EXPECT_EQ(remove_after_exit(setup.manager, 0, kQuick), 0);  // already gone
    EXPECT_EQ(remove_after_exit(upper, 0, kQuick), 0);          // the name in any case
}

TEST(RemoveAfterExit, LockedFileIsNotDeleted) {
    GameWithManager setup;
    const UniqueHandle lock(CreateFileW(setup.manager.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(lock);
    EXPECT_EQ(remove_after_exit(setup.manager, 0, kQuick), 1);
    EXPECT_TRUE(test::TempFolder::exists(setup.manager));
}

TEST(RemoveAfterExit, DoesNotWaitForAProcessThatRunsAnotherProgram) {
    // This very process never ends during the test: a wait for it would last the whole limit.
    GameWithManager setup;
    const RemovalTiming long_wait{std::chrono::minutes(3), 3, std::chrono::milliseconds(10)};
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(remove_after_exit(setup.manager, GetCurrentProcessId(), long_wait), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

TEST(RemoveAfterExit, WaitsForTheManagerItDeletes) {
    GameWithManager setup;
    ASSERT_TRUE(CopyFileW(test::beside_test_program(L"trevn_sleeper.exe").c_str(),
                          setup.manager.c_str(), FALSE));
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
    EXPECT_EQ(WaitForSingleObject(running.get(), 0), WAIT_OBJECT_0);
    EXPECT_FALSE(test::TempFolder::exists(setup.manager));
}

TEST(RemovalCopies, NamesCarryTheProcessId) {
    EXPECT_EQ(removal_copy_name(4242), L"TrevnManager-remove-4242.exe");
    EXPECT_NE(removal_copy_name(1), removal_copy_name(2));
}

TEST(RemovalCopies, CleanUpTakesOnlyRemovalCopies) {
    test::TempFolder folder;
    const auto copy = folder.write("TrevnManager-remove-77.exe", "x");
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

}  // namespace
}  // namespace trevn::manager
