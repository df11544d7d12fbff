/*
 * Checks how the text of the logs setting becomes a selection, and which log paths that selection
 * then matches. parse_logs splits the text into names or sets the flag for every log; matches
 * compares a path's file name with those names, ignoring case. The two helpers for file names and
 * line ends are checked on their own.
 */
#include "log_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace log_throttle {
namespace {

TEST(LogSelection, TheSettingsTextAndWhichLogsItSelects) {
    struct Case {
        const char* setting;
        bool all;
        std::vector<std::string> names;
        std::vector<std::string> selected;
        std::vector<std::string> not_selected;
    };
    // Blanks and tabs around a name are dropped, as are empty entries, but duplicates stay. A star
    // sets the flag and is not kept as a name. A name with a folder in it is kept yet matches
    // nothing here.
    const Case cases[] = {
        {"error.log, Game.LOG",
         false,
         {"error.log", "game.log"},
         {"C:/Users/p/Documents/Paradox Interactive/Europa Universalis IV/logs/error.log",
          "C:\\logs\\GAME.log", "Error.Log"},
         {"C:/logs/system.log", "C:/logs/error.log.old", "C:/error.log/setup.log", ""}},
        {" , ", false, {}, {}, {"C:/logs/error.log", ""}},
        {"", false, {}, {}, {"C:/logs/error.log"}},
        {"*, error.log", true, {"error.log"}, {"C:/logs/system.log", ""}, {}},
        {"\terror.log\t,,error.log ",
         false,
         {"error.log", "error.log"},
         {"x/error.log"},
         {"x/error.log ", "x/"}},
        {"logs/error.log", false, {"logs/error.log"}, {}, {"C:/logs/error.log"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const LogSelection selection = parse_logs(c.setting);
        EXPECT_EQ(selection.all, c.all);
        EXPECT_EQ(selection.names, c.names);
        EXPECT_EQ(selection.empty(), !c.all && c.names.empty());
        for (const std::string& path : c.selected) EXPECT_TRUE(selection.matches(path)) << path;
        for (const std::string& path : c.not_selected) {
            EXPECT_FALSE(selection.matches(path)) << path;
        }
    }
}

// Either slash ends the folder part, whichever comes last. Line ends are cut only from the end of
// the text, in any mix.
TEST(LogSelection, FileNamesAndLineEnds) {
    EXPECT_EQ(file_name_of("C:/a\\b/error.log"), "error.log");
    EXPECT_EQ(file_name_of("C:\\a/b\\game.log"), "game.log");
    EXPECT_EQ(file_name_of("error.log"), "error.log");
    EXPECT_EQ(file_name_of("logs/"), "");
    EXPECT_EQ(without_line_ends("text\r\n\n\r"), "text");
    EXPECT_EQ(without_line_ends("a\r\nb"), "a\r\nb");
}

}  // namespace
}  // namespace log_throttle
