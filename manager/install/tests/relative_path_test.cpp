#include "manager/install/relative_path.h"

#include <gtest/gtest.h>

#include <string>

namespace trevn::manager {
namespace {

TEST(RelativePath, Reasons) {
    struct Case {
        std::string path;
        std::string reason;  // empty: the path may be used
    };
    const std::string name240 = "a/" + std::string(238, 'b');
    // 241 bytes but fewer characters: 'é' is two bytes.
    const std::string name241 = "\xC3\xA9" + std::string(239, 'x');
    const Case cases[] = {
        {"trevn/plugins/trevn-map/plugin.toml", ""},
        {"a\\b\\c.txt", ""},
        {"caf\xC3\xA9/\xE2\x82\xAC.txt", ""},
        {"a/b\x7F", ""},
        {"", "an empty name"},
        {name240, ""},
        {name241, "a name longer than 240 characters"},
        {"/x", "an absolute path"},
        {"\\x", "an absolute path"},
        {"a//b", "an empty folder name"},
        {"a/", "an empty folder name"},
        {"a\\", "an empty folder name"},
        {"a/./b", "a '.' part"},
        {"../b", "a '..' part"},
        {"a\\..\\b", "a '..' part"},
        {"C:/x", "a drive or stream name (':')"},
        {"a/b.txt:stream", "a drive or stream name (':')"},
        {"a/b?", "a character Windows does not allow in names"},
        {"a/b\x01", "a character Windows does not allow in names"},
        {"a<b|c", "a character Windows does not allow in names"},
        {"a/b.", "a part ending in a dot or space"},
        {"a/ b ", "a part ending in a dot or space"},
        {"x./a", "a part ending in a dot or space"},
        {"a/nul.txt", "a reserved device name ('nul.txt')"},
        {"a/COM9", "a reserved device name ('COM9')"},
        {"COM1.txt", "a reserved device name ('COM1.txt')"},
        {"nul.tar.gz", "a reserved device name ('nul.tar.gz')"},
        {"con1/a", ""},
        {"comx", ""},
        {"console", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(check_relative_path(c.path), c.reason) << c.path;
    }
}

TEST(RelativePath, ReservedDeviceNames) {
    struct Case {
        const char* part;
        bool reserved;
    };
    const Case cases[] = {
        {"CON", true},         {"aux.h", true},           {"PrN", true},
        {"nul.tar.gz", true},  {"COM1.txt", true},        {"lpt0", true},
        {"com\xC2\xB2", true}, {"LPT\xC2\xB9.log", true}, {"com\xC2\xB3", true},
        {"con1", false},       {"comx", false},           {"console", false},
        {"com10", false},      {"com\xC2\xB4", false},    {"lpt", false},
        {".con", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_reserved_device_name(c.part), c.reserved) << c.part;
}

TEST(RelativePath, FoldCase) {
    EXPECT_EQ(fold_case("\xC3\x84.txt"), fold_case("\xC3\xA4.TXT"));  // Ä and ä
    EXPECT_EQ(fold_case("Docs/ReadMe.md"), fold_case("docs/readme.md"));
    EXPECT_NE(fold_case("a.txt"), fold_case("b.txt"));
    EXPECT_EQ(fold_case(""), "");
}

}  // namespace
}  // namespace trevn::manager
