/*
 * Feeds the manager's settings files through loading, saving and the small reader that takes the
 * player's release answer out of the same text. Loads read files written to a temporary folder,
 * and a wrong type, a broken text, an oversized file or a missing one must end in defaults. Saves
 * are compared with the exact text and then loaded again. A save also sets or clears the text that
 * settings_error() returns, and that text outlives a single test, so the tests that make a save
 * fail end with one that succeeds.
 */
#include "manager/settings/manager_settings.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "core/base/unique_handle.h"
#include "core/tests/temp_folder.h"
#include "net/release_answer.h"

namespace trevn::manager {
namespace {

TEST(ManagerSettings, ValuesOfTheWrongTypeGiveTheirDefaults) {
    // Values are not converted: the string "yes" and the number 1 do not count as true.
    struct Case {
        const char* text;
        const wchar_t* folder;
        bool check;
        bool asked;
        const char* arm;
    };
    // A value of the wrong type costs only its own key. In the third case the number 5 and the
    // bare true leave the folder and the arm empty, while asked_releases = true in the same file
    // is still read.
    const Case cases[] = {
        {"game_folder = 'C:\\Games\\EU4'\ncheck_releases = true\nasked_releases = true\n"
         "benchmark_first_arm = \"without\"\n",
         L"C:\\Games\\EU4", true, true, "without"},
        {"check_releases = \"yes\"\nasked_releases = 1\n", L"", false, false, ""},
        {"game_folder = 5\nbenchmark_first_arm = true\nasked_releases = true\n", L"", false, true,
         ""},
        {"game_folder = \"D:/\u00c9t\u00e9\"\n", L"D:/\u00c9t\u00e9", false, false, ""},
        // Not TOML: every key keeps its default, also the ones before the error.
        {"asked_releases = true\ncheck_releases = = true\n", L"", false, false, ""},
        {"\xFF\xFE\x00garbage", L"", false, false, ""},
    };
    // Every case overwrites the same manager.toml, so a load that kept anything from the case
    // before would show here.
    const test::TempFolder folder;
    for (const Case& c : cases) {
        const ManagerSettings settings =
            load_manager_settings(folder.write(L"manager.toml", c.text));
        EXPECT_EQ(settings.game_folder, c.folder) << c.text;
        EXPECT_EQ(settings.check_releases, c.check) << c.text;
        EXPECT_EQ(settings.asked_releases, c.asked) << c.text;
        EXPECT_EQ(settings.benchmark_first_arm, c.arm) << c.text;
    }
}

TEST(ManagerSettings, AFileOverOneMebibyteIsIgnoredWhole) {
    const test::TempFolder folder;
    std::string text = "asked_releases = true\n";
    // Pads the 22 bytes of the first line with one long TOML comment up to exactly 1,048,576
    // bytes. That size is still read; the line feed added below makes it one byte more, and the
    // whole file is ignored although it is valid TOML.
    text.resize(0x100000, '#');
    EXPECT_TRUE(load_manager_settings(folder.write(L"small.toml", text)).asked_releases);
    text += "\n";
    EXPECT_FALSE(load_manager_settings(folder.write(L"large.toml", text)).asked_releases);
    // A missing file and an empty path give the defaults too, without an exception that the caller
    // would have to catch.
    EXPECT_FALSE(load_manager_settings(folder / L"missing.toml").asked_releases);
    EXPECT_FALSE(load_manager_settings(std::filesystem::path()).asked_releases);
}

TEST(ManagerSettings, SavedKeysAreSortedWithTheCommentFirst) {
    const test::TempFolder folder;
    ManagerSettings settings;
    settings.asked_releases = true;
    // The Trevn folder does not exist yet, so the save has to create it first.
    const std::filesystem::path file = folder / L"Trevn" / L"manager.toml";
    std::string error;
    ASSERT_TRUE(save_manager_settings(settings, file, error)) << error;
    // No arm is written without one; the game folder always is, empty or not.
    EXPECT_EQ(test::TempFolder::read(file),
              "# Trevn Manager's settings. The game folder it manages, whether it asks GitHub for "
              "new releases and\n"
              "# the first arm of the last start-up benchmark series.\n"
              "asked_releases = true\n"
              "check_releases = false\n"
              "game_folder = ''\n");

    // Backslashes, a blank and a letter outside ASCII must survive the way to UTF-8 text and back.
    settings.game_folder = L"C:\\Program Files\\\u00c9U4";
    settings.benchmark_first_arm = "with";
    settings.check_releases = true;
    ASSERT_TRUE(save_manager_settings(settings, file, error)) << error;
    const std::string text = *test::TempFolder::read(file);
    // find() gives the first hit. The header comment writes "game folder" and "benchmark" without
    // underscores, so these hits are the keys themselves; a key name added to that comment would
    // break the order check.
    const std::size_t asked = text.find("asked_releases");
    const std::size_t arm = text.find("benchmark_first_arm");
    const std::size_t check = text.find("check_releases");
    const std::size_t game = text.find("game_folder");
    EXPECT_TRUE(asked < arm && arm < check && check < game) << text;

    const ManagerSettings read = load_manager_settings(file);
    EXPECT_EQ(read.game_folder, settings.game_folder);
    EXPECT_EQ(read.benchmark_first_arm, "with");
    EXPECT_TRUE(read.check_releases);
    EXPECT_TRUE(read.asked_releases);
    EXPECT_EQ(settings_error(), "");
}

TEST(ManagerSettings, AFailedSaveKeepsTheOldFileAndTellsTheBanner) {
    const test::TempFolder folder;
    const std::filesystem::path file = folder.write(L"manager.toml", "asked_releases = true\n");
    ManagerSettings settings;
    settings.game_folder = L"C:\\Games";
    std::string error;
    {
        // Held open without delete sharing, the file cannot be replaced.
        const UniqueHandle held(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The handle has to be open for the next line to mean anything, and it closes with this
        // block so that the save at the end of the test can succeed.
        ASSERT_TRUE(held);
        EXPECT_FALSE(save_manager_settings(settings, file, error));
    }
    EXPECT_NE(error, "");
    EXPECT_EQ(settings_error(), error);
    // A failed save leaves the old text as it was and no half-finished file beside it under the
    // .trevn-new name.
    EXPECT_EQ(test::TempFolder::read(file), "asked_releases = true\n");
    EXPECT_FALSE(test::TempFolder::exists(folder / L"manager.toml.trevn-new"));

    // A save that works clears the error, or the banner would go on showing an old failure.
    ASSERT_TRUE(save_manager_settings(settings, file, error));
    EXPECT_EQ(settings_error(), "");
}

TEST(ManagerSettings, WithoutALocalDataFolderEverySaveFails) {
    std::string error;
    // An empty path is how the caller says that no local application data folder was found.
    EXPECT_FALSE(save_manager_settings(ManagerSettings{}, std::filesystem::path(), error));
    EXPECT_EQ(error, "no local application data folder");
    EXPECT_EQ(settings_error(), error);
    const test::TempFolder folder;
    // This save is here to clear settings_error() again for the tests that run after this one.
    ASSERT_TRUE(save_manager_settings(ManagerSettings{}, folder / L"manager.toml", error));
}

// The overlay reads the player's answer from this file without a TOML library: its reader
// against the manager's own text and the edge cases of hand-written files.
TEST(ManagerReleaseAnswer, Texts) {
    // An answer needs asked_releases = true and a bare true or false for check_releases; anything
    // less gives nullopt. So asked = false with check = true is no answer, since the player never
    // gave one.
    struct Case {
        const char* name;
        std::string text;
        std::optional<bool> answer;
    };
    // Builds the text with the manager's own writer, so a change of its format that the reader
    // cannot follow fails here. The bracket in the folder name stands inside a value and must not
    // count as a table header.
    const auto file = [](bool asked, bool check) {
        ManagerSettings settings;
        settings.game_folder = L"C:\\Games\\EU4 [Steam]";
        settings.asked_releases = asked;
        settings.check_releases = check;
        settings.benchmark_first_arm = "with";
        return manager_settings_text(settings);
    };
    const Case cases[] = {
        {"the manager's file: asked, no", file(true, false), false},
        {"the manager's file: asked, yes", file(true, true), true},
        {"the manager's file: never asked", file(false, true), std::nullopt},
        {"empty", "", std::nullopt},
        {"blanks around", " \t check_releases \t=\t true \r\n\tasked_releases=true\r\n", true},
        {"quoted true is no value", "asked_releases = true\ncheck_releases = \"true\"\n",
         std::nullopt},
        {"a later line wins",
         "asked_releases = true\ncheck_releases = true\ncheck_releases = false\n", false},
        {"a bad later value takes the value away",
         "asked_releases = true\ncheck_releases = true\ncheck_releases = yes\n", std::nullopt},
        {"keys below a table header do not count",
         "asked_releases = true\n  [other]\ncheck_releases = true\n", std::nullopt},
        {"a header ends the reading even after the answer",
         "asked_releases = true\ncheck_releases = true\n[x]\ncheck_releases = false\n", true},
        {"no equals sign", "asked_releases true\ncheck_releases = true\n", std::nullopt},
        {"other keys", "asked_releases_x = true\ncheck_releases = true\n", std::nullopt},
        {"no final line feed", "asked_releases=true\ncheck_releases=false", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::read_manager_release_answer(c.text), c.answer) << c.name;
}

}  // namespace
}  // namespace trevn::manager
