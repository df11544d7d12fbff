// The game double reads the loader's log as it grows: whatever its length, wherever a read cuts
// a line or a text, and afresh when the log is replaced or cut shorter. Its lines are written
// by the loader's own formatter, escapes and all.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/one_line_text.h"
#include "loader/log.h"
#include "loader/tests/test_support.h"
#include "tests/standin/double_log_reader.h"

namespace trevn {
namespace {

using standin::LogReader;

const std::string kBom = "\xEF\xBB\xBF";

std::string line(std::string_view source, std::string_view text, double ms = 12.5) {
    return format_log_line_at(ms, TREVN_LOG_INFO, source, text);
}

void append(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// A version with a tab, a control character and a line separator, which the log escapes.
const std::string kEscapedVersion =
    "my-plugin 1.0.0-a\tb\x01"
    "c\xE2\x80\xA8";

TEST(LogReader, ReadsTheLinesWhereverAReadCutsThem) {
    const std::string log =
        kBom + line("trevn", "Trevn 1.27.0 (plugin API 2)", 0.4) +
        // A plugin's text that reads as a line of the loader's: it names no plugin.
        line("my-plugin", "[trevn] other 2.0.0: loaded (main)") +
        line("trevn", kEscapedVersion + ": loaded (main, 1.0 ms, 0 change(s))", 123456789.5) +
        line("trevn", "status: 2 loaded");
    const test::TempFolder temp;
    const std::filesystem::path path = temp.path / L"trevn.log";
    for (size_t cut = 0; cut <= log.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut));
        test::write_file(path, log.substr(0, cut));
        LogReader reader(path.wstring(), {"Trevn 1.27.0", "1.0 ms, 0 change(s)", "never"});
        ASSERT_TRUE(reader.read());
        append(path, log.substr(cut));
        ASSERT_TRUE(reader.read());
        EXPECT_TRUE(reader.holds("Trevn 1.27.0"));
        EXPECT_TRUE(reader.holds("1.0 ms, 0 change(s)"));
        EXPECT_FALSE(reader.holds("never"));
        EXPECT_TRUE(reader.names(one_line_text(kEscapedVersion)));
        EXPECT_FALSE(reader.names(kEscapedVersion));
        EXPECT_FALSE(reader.names("other 2.0.0"));
        EXPECT_TRUE(reader.start_over());
        EXPECT_EQ(reader.lines(), 4u);
        EXPECT_EQ(reader.size(), log.size());
    }
}

TEST(LogReader, ReadsALogOfAnyLength) {
    const test::TempFolder temp;
    const std::filesystem::path path = temp.path / L"trevn.log";
    test::write_file(path, kBom + line("trevn", "Trevn 1.27.0 (plugin API 2)"));
    LogReader reader(path.wstring(), {"the awaited line"});
    ASSERT_TRUE(reader.read());
    // 4 MiB of a plugin's lines of about 100 bytes, read as they come, a MiB at a time; then a
    // line of 2 MiB; then the lines looked for.
    std::string lines;
    while (lines.size() < (1 << 20)) lines += line("chatty", std::string(80, 'x'));
    for (int i = 0; i < 4; ++i) {
        append(path, lines);
        ASSERT_TRUE(reader.read());
    }
    append(path, line("chatty", std::string(2 << 20, 'y')));
    append(path, line("trevn", "chatty 1.0.0: loaded (main, 68.0 ms, 0 change(s))") +
                     line("chatty", "the awaited line") + line("trevn", "status: 1 loaded"));
    ASSERT_TRUE(reader.read());
    EXPECT_TRUE(reader.names("chatty 1.0.0"));
    EXPECT_TRUE(reader.holds("the awaited line"));
    EXPECT_TRUE(reader.start_over());
    EXPECT_EQ(reader.size(), std::filesystem::file_size(path));
}

TEST(LogReader, ReadsALogReplacedOrCutShorterAfresh) {
    struct Case {
        const char* what;
        bool moved_aside;  // the loader's next start moves the log to trevn.prev.log
        std::string next;  // the log after it
    };
    const std::string first = kBom + line("trevn", "first 1.0.0: loaded (main)") +
                              line("first", "the first start's line") +
                              line("trevn", "status: 1 loaded");
    const std::string second_start = kBom + line("trevn", "second 2.0.0: loaded (main)");
    const std::vector<Case> cases = {
        // Longer than the first: the reader tells it by the file, not by its size.
        {"a new log in its place", true,
         second_start + line("second", std::string(first.size(), 'z'))},
        {"the same file, emptied and written again, shorter", false, second_start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempFolder temp;
        const std::filesystem::path path = temp.path / L"trevn.log";
        test::write_file(path, first);
        LogReader reader(path.wstring(), {"the first start's line"});
        ASSERT_TRUE(reader.read());
        ASSERT_TRUE(reader.names("first 1.0.0"));
        ASSERT_TRUE(reader.holds("the first start's line"));
        ASSERT_TRUE(reader.start_over());
        if (c.moved_aside) {
            ASSERT_TRUE(MoveFileExW(path.c_str(), (temp.path / L"trevn.prev.log").c_str(),
                                    MOVEFILE_REPLACE_EXISTING));
        }
        test::write_file(path, c.next);
        ASSERT_TRUE(reader.read());
        EXPECT_FALSE(reader.names("first 1.0.0"));
        EXPECT_FALSE(reader.holds("the first start's line"));
        EXPECT_FALSE(reader.start_over());
        EXPECT_TRUE(reader.names("second 2.0.0"));
        EXPECT_EQ(reader.lines(), test::split_lines(c.next).size());
        EXPECT_EQ(reader.size(), c.next.size());
    }
}

}  // namespace
}  // namespace trevn
