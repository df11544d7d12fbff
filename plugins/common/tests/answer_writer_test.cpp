// The schedule of a control file's answer on the thread that writes it, on a clock the test
// moves: an answer a tool holds back is tried less and less often, one whose file cannot be
// replaced is tried once, and the log hears of each cause once.
#include "plugins/common/answer_writer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/formats/files.h"
#include "core/tests/temp_folder.h"

namespace trevn::plugin_kit {
namespace {

using Clock = AnswerWriter::Clock;
using std::chrono::milliseconds;

// Holds the file open as a polling tool does, sharing reading and writing but not its
// deletion (a C runtime's fopen): a rename over it fails while the handle is open.
HANDLE hold_open(const std::filesystem::path& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(AnswerWriter, AnAnswerWhoseFileCannotBeReplacedIsTriedOnceAndItsCauseLoggedOnce) {
    test::TempFolder temp;
    const std::filesystem::path path = temp / L"control.txt.state";
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));  // a folder in the answer's place
    AnswerWriter writer;
    const Clock::time_point start = Clock::now();

    ASSERT_TRUE(writer.due(1, start));
    const AnswerWriter::Try first = writer.write(path.wstring(), "1 changed 0\n", 1, start);
    EXPECT_FALSE(first.waits);
    EXPECT_TRUE(first.warning);
    EXPECT_EQ(first.log_line, "the answer was not written: " + generic_path_text(path) +
                                  " is a folder; the next command's answer tries again");
    EXPECT_EQ(writer.next_try(), Clock::time_point::max());
    EXPECT_FALSE(writer.due(1, start + std::chrono::hours(1)));

    // The next command's answer tries again, and the log hears nothing new.
    ASSERT_TRUE(writer.due(2, start + milliseconds(200)));
    const AnswerWriter::Try second =
        writer.write(path.wstring(), "2 changed 0\n", 2, start + milliseconds(200));
    EXPECT_FALSE(second.waits);
    EXPECT_EQ(second.log_line, "");
    EXPECT_EQ(writer.tries(), 2u);

    // Once an answer is written, the same cause is logged again when it comes back.
    ASSERT_TRUE(RemoveDirectoryW(path.c_str()));
    EXPECT_EQ(writer.write(path.wstring(), "3 changed 0\n", 3, start + milliseconds(400)).log_line,
              "");
    EXPECT_EQ(test::TempFolder::read(path), "3 changed 0\n");
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    EXPECT_EQ(writer.write(path.wstring(), "4 changed 0\n", 4, start + milliseconds(600)).log_line,
              first.log_line);
}

TEST(AnswerWriter, AnAnswerAToolHoldsBackIsTriedLessAndLessOftenAndComesOnceItLetsGo) {
    test::TempFolder temp;
    const std::filesystem::path path = temp.write(L"control.txt.state", "1 idle \n");
    const HANDLE tool = hold_open(path);
    ASSERT_NE(tool, INVALID_HANDLE_VALUE);
    AnswerWriter writer;
    const Clock::time_point start = Clock::now();
    AnswerWriter::Try tried = writer.write(path.wstring(), "2 measuring\n", 2, start);
    if (!tried.waits) {
        CloseHandle(tool);
        GTEST_SKIP() << "this system renames over a file held open";
    }
    // The writer's thread: a try each time the writer says the answer is due, for 12 s.
    std::vector<long long> pauses;
    std::vector<std::string> lines;
    Clock::time_point now = start;
    while (now - start < std::chrono::seconds(12)) {
        const Clock::time_point next = writer.next_try();
        EXPECT_FALSE(writer.due(2, next - milliseconds(1)));
        pauses.push_back(std::chrono::duration_cast<milliseconds>(next - now).count());
        now = next;
        ASSERT_TRUE(writer.due(2, now));
        tried = writer.write(path.wstring(), "2 measuring\n", 2, now);
        EXPECT_TRUE(tried.waits);
        if (!tried.log_line.empty()) {
            EXPECT_FALSE(tried.warning);
            EXPECT_GE(now - start, kHeldAnswerLogAfter);
            lines.push_back(tried.log_line);
        }
    }
    CloseHandle(tool);
    const std::vector<long long> growing = {25, 50, 100, 200, 400, 800, 1000, 1000};
    ASSERT_GE(pauses.size(), growing.size());
    EXPECT_EQ(std::vector<long long>(pauses.begin(), pauses.begin() + growing.size()), growing);
    EXPECT_LE(writer.tries(), 20u);  // 25 ms apart it would be 500
    EXPECT_EQ(lines, std::vector<std::string>{"the answer waits: another program holds " +
                                              generic_path_text(path) +
                                              " open; it is written once that program lets go"});
    EXPECT_EQ(test::TempFolder::read(path), "1 idle \n");

    // The tool lets go: the next try writes it.
    now = writer.next_try();
    tried = writer.write(path.wstring(), "2 measuring\n", 2, now);
    EXPECT_FALSE(tried.waits);
    EXPECT_EQ(tried.log_line, "");
    EXPECT_EQ(test::TempFolder::read(path), "2 measuring\n");
    EXPECT_EQ(writer.next_try(), Clock::time_point::max());

    // A tool that holds the next answer back: it is tried soon again, as at first.
    const HANDLE again = hold_open(path);
    tried = writer.write(path.wstring(), "3 idle \n", 3, now);
    CloseHandle(again);
    EXPECT_TRUE(tried.waits);
    EXPECT_EQ(writer.next_try() - now, kHeldAnswerFirstPause);
}

}  // namespace
}  // namespace trevn::plugin_kit
