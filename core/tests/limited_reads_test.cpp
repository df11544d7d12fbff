/*
 * Checks two bounded file readers on real files in a temporary folder. read_file_limited returns a
 * whole file or nothing, and read_file_tail returns the last lines within a line limit and a byte
 * limit. Both must also work while another handle has the file open for writing.
 */
#include "core/formats/limited_reads.h"

#include <gtest/gtest.h>

#include <string>

#include "core/tests/temp_folder.h"

namespace {

using trevn::test::TempFolder;

TEST(LimitedReads, ReadsAWholeFileUpToALimit) {
    TempFolder temp;
    temp.write(L"ten.txt", "0123456789");
    temp.write(L"empty.txt", "");
    temp.write(L"bom.txt", "\xEF\xBB\xBFx");
    std::filesystem::create_directories(temp / L"folder");
    struct Case {
        const wchar_t* name;
        uint64_t limit;
        std::optional<std::string> expected;
    };
    // The limit is inclusive, and a file one byte over it gives nullopt rather than a shortened
    // text. An empty file gives "", which keeps it apart from a missing one.
    const Case cases[] = {
        {L"ten.txt", 10, "0123456789"},     {L"ten.txt", 9, std::nullopt},
        {L"ten.txt", 0, std::nullopt},      {L"empty.txt", 0, ""},
        {L"bom.txt", 16, "\xEF\xBB\xBFx"},  // the bytes as they are
        {L"missing.txt", 16, std::nullopt}, {L"folder", 16, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit);
        EXPECT_EQ(trevn::read_file_limited(temp / c.name, c.limit), c.expected);
    }
}

TEST(LimitedReads, ReadsAFileAnotherProgramHasOpenForWriting) {
    TempFolder temp;
    const std::filesystem::path file = temp.write(L"log.txt", "line\n");
    // The writer shares reading and writing, but Windows also requires the reader to allow write
    // sharing. Without that its open fails while this handle exists.
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(trevn::read_file_limited(file, 100), "line\n");
    EXPECT_EQ(trevn::read_file_tail(file, 1, 100), "line\n");
    // The handle does not share deletion, so it must be closed before the folder can be removed.
    CloseHandle(writer);
}

TEST(LimitedReads, ReadsTheLastLinesOfAFile) {
    TempFolder temp;
    struct Case {
        const char* name;
        std::string text;
        uint64_t lines, bytes;
        std::string expected;
    };
    // When the byte limit cuts into the file, everything up to the first line feed of the kept
    // part is dropped. Of "first line\nb\nc\n" the last 6 bytes are "e\nb\nc\n", which leaves
    // "b\nc\n". This happens even if the cut falls on a line start, so "cd\n" becomes "".
    const Case cases[] = {
        {"three lines of a file ending in a line feed", "a\nb\nc\nd\n", 3, 100, "b\nc\nd\n"},
        {"three lines, no final line feed", "a\nb\nc\nd", 3, 100, "b\nc\nd"},
        {"more lines asked than there are", "a\nb\n", 5, 100, "a\nb\n"},
        {"one line", "a\nb\n", 1, 100, "b\n"},
        {"the byte limit cuts the first line", "first line\nb\nc\n", 10, 6, "b\nc\n"},
        {"the byte limit falls on a line start", "ab\ncd\n", 10, 3, ""},
        {"the cut keeps nothing without a line feed", "abcdefgh", 10, 4, ""},
        {"a byte-order mark at the start is dropped",
         "\xEF\xBB\xBF"
         "a\nb\n",
         10, 100, "a\nb\n"},
        {"whole file exactly at the limit keeps its first line", "a\nb\n", 10, 4, "a\nb\n"},
        {"zero lines", "a\n", 0, 100, ""},
        {"zero bytes", "a\n", 1, 0, ""},
        {"an empty file", "", 3, 100, ""},
        {"blank lines count", "a\n\n\n", 2, 100, "\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = temp.write(L"tail.txt", c.text);
        EXPECT_EQ(trevn::read_file_tail(file, c.lines, c.bytes), c.expected);
    }
    // Unlike read_file_limited, the tail reader gives "" for a missing file, the same as for an
    // empty one.
    EXPECT_EQ(trevn::read_file_tail(temp / L"missing.txt", 3, 100), "");
}

}  // namespace
