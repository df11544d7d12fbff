// Files written whole: the rename over the old file, tried again while a reader holds the old
// file open, as an outside tool does while it reads a control file's answer.
#include "plugins/common/whole_file.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "core/formats/files.h"
#include "core/tests/replace_pauses.h"
#include "core/tests/temp_folder.h"

namespace trevn::plugin_kit {
namespace {

// Holds the file open as a reader that shares reading and writing but not its deletion, the
// way a C runtime's fopen opens it; on Windows and under Wine that blocks a rename over it.
HANDLE hold_open(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void put(const std::wstring& path, std::string_view bytes) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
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
    bool wrote = false;
    WholeFileWrite tried = WholeFileWrite::failed;
    int paused = 0;
    {
        const test::ReplacePauses pauses;
        wrote = write_file_whole(path, "2 measuring\n");
        // One try tells a held file from a failure, so that its caller can try again later.
        tried = try_write_file_whole(path, "3 idle\n");
        paused = pauses.count();
    }
    CloseHandle(reader);
    // The game's main thread writes this way: it never waits inside the rename.
    EXPECT_EQ(paused, 0);
    if (wrote) GTEST_SKIP() << "this system renames over a file that is held open";
    EXPECT_EQ(tried, WholeFileWrite::held_open);
    EXPECT_EQ(test::TempFolder::read(path), "1 idle\n");
    EXPECT_EQ(test::TempFolder::read(path + L".tmp"), "3 idle\n");
    EXPECT_EQ(try_write_file_whole((temp / L"no" / L"answer").wstring(), "x"),
              WholeFileWrite::failed);
    EXPECT_EQ(try_write_file_whole(path, "4 idle\n"), WholeFileWrite::written);
    EXPECT_EQ(test::TempFolder::read(path), "4 idle\n");
}

// An obstacle in the answer file's place, and what one try of writing it gives.
struct Obstacle {
    const char* name;
    // Makes it for the answer file at `path`; a handle to close afterwards or
    // INVALID_HANDLE_VALUE.
    HANDLE (*make)(const std::wstring& path);
    WholeFileWrite expected;
    const char* why;  // the reason, with "{}" for the answer file's path text
};

void PrintTo(const Obstacle& c, std::ostream* out) {
    *out << c.name;
}

class WholeFileObstacle : public testing::TestWithParam<Obstacle> {};

// Windows answers "access denied" alike for a path that can never be replaced and for a file
// held for a moment: the writer looks at the path to tell them apart, since trying again is
// right for the one and a loop for the other.
TEST_P(WholeFileObstacle, APathThatCannotBeReplacedIsToldFromAFileHeldForAMoment) {
    const Obstacle& c = GetParam();
    test::TempFolder temp;
    const std::wstring path = (temp / L"answer.state").wstring();
    const HANDLE held = c.make(path);
    std::string why;
    const WholeFileWrite result = try_write_file_whole(path, "2 idle\n", &why);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesW((path + L".tmp").c_str(), FILE_ATTRIBUTE_NORMAL);
    if (result == WholeFileWrite::written && c.expected != WholeFileWrite::written) {
        GTEST_SKIP() << "this system writes the file all the same";
    }
    std::string expected = c.why;
    expected.replace(expected.find("{}"), 2, generic_path_text(path));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(why, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileObstacle,
    testing::Values(Obstacle{"ReadOnlyAnswerFile",
                             [](const std::wstring& path) {
                                 put(path, "1 idle\n");
                                 SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
                                 return INVALID_HANDLE_VALUE;
                             },
                             WholeFileWrite::failed, "{} is read-only"},
                    Obstacle{"FolderInItsPlace",
                             [](const std::wstring& path) {
                                 CreateDirectoryW(path.c_str(), nullptr);
                                 return INVALID_HANDLE_VALUE;
                             },
                             WholeFileWrite::failed, "{} is a folder"},
                    Obstacle{"FolderInThePlaceOfTheTemporaryFile",
                             [](const std::wstring& path) {
                                 CreateDirectoryW((path + L".tmp").c_str(), nullptr);
                                 return INVALID_HANDLE_VALUE;
                             },
                             WholeFileWrite::failed, "{}.tmp is a folder"},
                    Obstacle{"ReadOnlyTemporaryFileLeftBehind",
                             [](const std::wstring& path) {
                                 put(path + L".tmp", "old");
                                 SetFileAttributesW((path + L".tmp").c_str(),
                                                    FILE_ATTRIBUTE_READONLY);
                                 return INVALID_HANDLE_VALUE;
                             },
                             WholeFileWrite::failed, "{}.tmp is read-only"},
                    Obstacle{"AToolHoldsTheAnswerFileOpen",
                             [](const std::wstring& path) {
                                 put(path, "1 idle\n");
                                 return hold_open(path);
                             },
                             WholeFileWrite::held_open, "another program holds {} open"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WholeFile, AFolderThatIsNotThereIsNamed) {
    test::TempFolder temp;
    std::string why;
    EXPECT_EQ(try_write_file_whole((temp / L"gone" / L"answer.state").wstring(), "x", &why),
              WholeFileWrite::failed);
    EXPECT_EQ(why, "the folder " + generic_path_text(temp / L"gone") + " does not exist");
}

}  // namespace
}  // namespace trevn::plugin_kit
