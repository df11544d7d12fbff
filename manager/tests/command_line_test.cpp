/*
 * Tests how parse_command_line turns arguments into a CommandLine with a mode, a game folder, a
 * language and an optional set of screenshot settings. That set exists once a screenshot option
 * with its value has been read, so the tests assert it before looking inside. Unusable numbers are
 * raised to a minimum, and an option that lacks its value is ignored.
 */
#include "manager/entry/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace trevn::manager {
namespace {

// Taking a vector lets the tests pass braced lists; the program name is not among the arguments.
CommandLine parse(std::vector<std::wstring> args) {
    return parse_command_line(args);
}

TEST(CommandLine, NoArgumentsIsTheNormalWindow) {
    const CommandLine line = parse({});
    EXPECT_EQ(line.mode, CommandLine::Mode::normal);
    EXPECT_TRUE(line.game_folder.empty());
    EXPECT_FALSE(line.screenshot);
    EXPECT_FALSE(line.language);
}

TEST(CommandLine, ScaleAndSizeLimits) {
    struct Case {
        std::vector<std::wstring> args;
        int scale;
        int width;
        int height = 720;
    };
    // The minimums are 50 for scale and 720 for width and height. "abc" gives 50, the minimum, and
    // not the default 100; "800x" counts its leading digits; of two scales the last wins.
    const Case cases[] = {
        {{L"--scale", L"30"}, 50, 1040},
        {{L"--scale", L"abc"}, 50, 1040},
        {{L"--scale", L"150"}, 150, 1040},
        {{L"--width", L"100"}, 100, 720},
        {{L"--width", L"2000"}, 100, 2000},
        {{L"--scale", L"200", L"--scale", L"75"}, 75, 1040},
        {{L"--width", L"800x"}, 100, 800},
        {{L"--height", L"100"}, 100, 1040, 720},
        {{L"--height", L"1400"}, 100, 1040, 1400},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // One size option is enough to create the settings, even without --screenshot.
        ASSERT_TRUE(line.screenshot);
        EXPECT_EQ(line.screenshot->scale, c.scale) << c.args[1];
        EXPECT_EQ(line.screenshot->width, c.width) << c.args[1];
        EXPECT_EQ(line.screenshot->height, c.height) << c.args[1];
    }
}

TEST(CommandLine, ValueOptionLastIsIgnored) {
    const CommandLine line = parse({L"--screenshot", L"out", L"--tab"});
    ASSERT_TRUE(line.screenshot);
    EXPECT_EQ(line.screenshot->folder, L"out");
    EXPECT_EQ(line.screenshot->tab, "");
    EXPECT_FALSE(parse({L"--screenshot"}).screenshot);
}

// An option that takes a value uses up the next argument whatever it looks like: --tab takes
// "--check-package", so the mode stays normal, and --screenshot takes "--lang".
TEST(CommandLine, ValueIsNeverReadAsAnOption) {
    const CommandLine line = parse({L"--tab", L"--check-package", L"--screenshot", L"--lang"});
    EXPECT_EQ(line.mode, CommandLine::Mode::normal);
    ASSERT_TRUE(line.screenshot);
    EXPECT_EQ(line.screenshot->tab, "--check-package");
    EXPECT_EQ(line.screenshot->folder, L"--lang");
}

// True when screenshot settings exist but their folder is empty; with no screenshot option at all
// nothing is missing.
TEST(CommandLine, ScreenshotOptionsWithoutAFolder) {
    EXPECT_TRUE(screenshot_folder_missing(parse({L"--tab", L"Plugins"})));
    EXPECT_TRUE(screenshot_folder_missing(parse({L"--screenshot", L""})));
    EXPECT_FALSE(screenshot_folder_missing(parse({L"--tab", L"Plugins", L"--screenshot", L"x"})));
    EXPECT_FALSE(screenshot_folder_missing(parse({L"--game", L"x"})));
}

TEST(CommandLine, ScreenshotTexts) {
    const CommandLine line =
        parse({L"--screenshot", L"out", L"--select", L"trevn-map", L"--build",
               L"eu4-1.37.5-steam-win64", L"--dialog", L"uninstall", L"--tab", L"Cr\u00e4shes"});
    ASSERT_TRUE(line.screenshot);
    EXPECT_EQ(line.screenshot->select, "trevn-map");
    EXPECT_EQ(line.screenshot->build, "eu4-1.37.5-steam-win64");
    EXPECT_EQ(line.screenshot->dialog, "uninstall");
    EXPECT_EQ(line.screenshot->tab, "Cr\xC3\xA4shes");  // UTF-8
}

TEST(CommandLine, OneShotModes) {
    EXPECT_EQ(parse({L"--game", L"x", L"--check-package", L"--tab"}).mode,
              CommandLine::Mode::check_package);

    // This mode takes exactly two values, a path and a process id, which arrives as a number.
    const CommandLine removal =
        parse({L"--remove-after-exit", L"C:\\Game\\TrevnManager.exe", L"1234", L"--tab", L"x"});
    EXPECT_EQ(removal.mode, CommandLine::Mode::remove_after_exit);
    EXPECT_EQ(removal.remove_path, L"C:\\Game\\TrevnManager.exe");
    EXPECT_EQ(removal.remove_process_id, 1234u);
    EXPECT_FALSE(removal.screenshot);  // the rest is not read

    // With only one value it is no one-shot mode and the program starts normally.
    const CommandLine one_value = parse({L"--remove-after-exit", L"C:\\Game\\TrevnManager.exe"});
    EXPECT_EQ(one_value.mode, CommandLine::Mode::normal);
    EXPECT_FALSE(one_value.screenshot);
}

TEST(CommandLine, Language) {
    EXPECT_EQ(parse({L"--lang", L"fr"}).language, i18n::Language::french);
    // The underscore form is accepted; an unknown code leaves the language unset.
    EXPECT_EQ(parse({L"--lang", L"zh_Hant"}).language, i18n::Language::chinese_traditional);
    EXPECT_FALSE(parse({L"--lang", L"xx"}).language);
    EXPECT_FALSE(parse({L"--lang"}).language);
}

TEST(CommandLine, GameFolderInNormalForm) {
    // "sub\.." cancels out and the trailing backslash is dropped as well.
    const CommandLine line = parse({L"--game", L"C:\\Games\\EU4\\sub\\..\\"});
    EXPECT_EQ(line.game_folder, L"C:\\Games\\EU4");
}

}  // namespace
}  // namespace trevn::manager
