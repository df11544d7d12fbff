// Files written whole: the rename over the old file, tried again while a reader holds the old
// file open, as an outside tool does while it reads a control file's answer.
#include "plugins/common/whole_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/tests/temp_folder.h"

namespace trevn::plugin_kit {
namespace {

// Holds the file open as a reader that shares reading and writing but not its deletion, the
// way a C runtime's fopen opens it; on Windows and under Wine that blocks a rename over it.
HANDLE hold_open(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(WholeFile, TheTextReplacesTheFileWholeAndNoTemporaryFileStays) {
    test::TempFolder temp;
    const std::wstring path = temp.write(L"answer.state", "an older and longer answer").wstring();
    ASSERT_TRUE(write_file_whole(path, "5 done\n"));
    EXPECT_EQ(test::TempFolder::read(path), "5 done\n");
    EXPECT_FALSE(test::TempFolder::exists(path + L".tmp"));
    // A new file, and an empty text.
    const std::wstring fresh = (temp / L"fresh.csv").wstring();
    ASSERT_TRUE(write_file_whole(fresh, ""));
    EXPECT_EQ(test::TempFolder::read(fresh), "");
    // A folder that is not there: nothing is written.
    EXPECT_FALSE(write_file_whole((temp / L"no" / L"answer").wstring(), "x"));
}

TEST(WholeFile, ARenameBlockedByAReaderForAMomentIsTriedAgain) {
    test::TempFolder temp;
    const std::wstring path = temp.write(L"answer.state", "1 idle\n").wstring();
    const HANDLE reader = hold_open(path);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Tries enough for a busy machine, so that the reader's release always comes within them.
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        wrote = write_file_whole(path, "2 measuring\n", 60000 / kRenamePauseMs, kRenamePauseMs);
    });
    // The new text is written before the first rename; the reader lets go a few tries later.
    bool started = false;
    for (int i = 0; i < 60000 / 5 && !started; ++i) {
        started = test::TempFolder::exists(path + L".tmp");
        if (!started) Sleep(5);
    }
    Sleep(kRenamePauseMs * 3);
    CloseHandle(reader);
    writer.join();
    ASSERT_TRUE(started);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(test::TempFolder::read(path), "2 measuring\n");
    EXPECT_FALSE(test::TempFolder::exists(path + L".tmp"));
}

TEST(WholeFile, AReaderThatNeverLetsGoKeepsTheOldFileAndTheNewTextStaysBeside) {
    test::TempFolder temp;
    const std::wstring path = temp.write(L"answer.state", "1 idle\n").wstring();
    const HANDLE reader = hold_open(path);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const bool wrote = write_file_whole(path, "2 measuring\n");
    // One try tells a held file from a failure, so that its caller can try again later.
    const WholeFileWrite tried = try_write_file_whole(path, "3 idle\n");
    CloseHandle(reader);
    if (wrote) GTEST_SKIP() << "this system renames over a file that is held open";
    EXPECT_EQ(tried, WholeFileWrite::held_open);
    EXPECT_EQ(test::TempFolder::read(path), "1 idle\n");
    EXPECT_EQ(test::TempFolder::read(path + L".tmp"), "3 idle\n");
    EXPECT_EQ(try_write_file_whole((temp / L"no" / L"answer").wstring(), "x"),
              WholeFileWrite::failed);
    EXPECT_EQ(try_write_file_whole(path, "4 idle\n"), WholeFileWrite::written);
    EXPECT_EQ(test::TempFolder::read(path), "4 idle\n");
}

}  // namespace
}  // namespace trevn::plugin_kit
