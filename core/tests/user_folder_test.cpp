/*
 * Checks how the game's user folder is chosen: a -userdir option on the command line comes first,
 * then userdir.txt in the game folder, then a folder under Documents. One test runs the option
 * parser alone on raw command lines, and the next three build temporary game folders and run the
 * lookup on them. The remaining two cover reading a small text file whole and trimming blanks off
 * a text.
 */
#include "core/plan/user_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using trevn::test::TempFolder;

// An unquoted value may hold blanks, so it runs on until a blank followed by what looks like
// another argument: "D:\My Games\EU4 -debug" gives "D:\My Games\EU4", and "continue=foo", "+x" and
// "/x" end it too. A quoted value ends at its closing quote or at the end of the line. The option
// has to follow a blank or tab after the program path, and an empty first value is not passed over
// for a later one.
TEST(UserdirOption, TakesTheFirstUsableValue) {
    struct Case {
        std::wstring line;
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {LR"("C:\Games\EU4\eu4.exe" -userdir=D:\My Games\EU4 -debug)", LR"(D:\My Games\EU4)"},
        {LR"("C:\Games\EU4\eu4.exe" "-userdir=D:\a b" -debug)", LR"(D:\a b)"},
        {LR"("C:\Games\EU4\eu4.exe" "-userdir=D:\a b)", LR"(D:\a b)"},
        {LR"("C:\Games\EU4\eu4.exe" -userdir="D:\a b" -x)", LR"(D:\a b)"},
        {LR"("C:\Games\EU4\eu4.exe" -userdir="D:\a b)", LR"(D:\a b)"},
        {LR"(C:\eu4.exe -userdir=D:\u continue=foo)", LR"(D:\u)"},
        {LR"(C:\eu4.exe -userdir=D:\u +x)", LR"(D:\u)"},
        {LR"(C:\eu4.exe -userdir=D:\u /x)", LR"(D:\u)"},
        {L"C:\\eu4.exe x\t-userdir=D:\\t", L"D:\\t"},
        {L"C:\\eu4.exe\t-userdir=D:\\t", std::nullopt},      // only a blank ends the program
        {LR"(C:\eu4.exe -userdir=D:\u   )", LR"(D:\u)"},     // blanks at the end go
        {L"C:\\eu4.exe -userdir=D:\\u\t", L"D:\\u\t"},       // a tab at the end stays
        {LR"(C:\eu4.exe -userdir=D:\a\"b)", LR"(D:\a\"b)"},  // no unescaping
        {LR"(C:\eu4.exe x-userdir=D:\no -userdir=D:\yes)", LR"(D:\yes)"},
        {LR"(C:\eu4.exe x-userdir=D:\no)", std::nullopt},
        {LR"(C:\eu4.exe -USERDIR=D:\no)", std::nullopt},
        {LR"(C:\eu4.exe -userdir=   -userdir=D:\later)", std::nullopt},
        {LR"(C:\eu4.exe -userdir=)", std::nullopt},
        {LR"(C:\eu4.exe -userdir="")", std::nullopt},
        {LR"(C:\eu4.exe)", std::nullopt},
        {LR"(C:\eu4.exe-userdir=D:\x)", std::nullopt},     // no blank after the program
        {LR"("C:\eu4 -userdir=D:\x.exe")", std::nullopt},  // inside the program path
        {LR"("C:\eu4.exe -userdir=D:\x)", std::nullopt},   // program path never closed
        {L"\"", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<fs::path> got = trevn::userdir_from_command_line(c.line);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << trevn::utf8_from_wide(c.line);
        if (got) {
            EXPECT_EQ(got->native(), *c.expected) << trevn::utf8_from_wide(c.line);
        }
    }
}

TEST(UserFolder, CommandLineWinsAndIsLogged) {
    TempFolder game;
    TempFolder user;
    // Names a folder other than the option's, so the first two lookups can pass just by preferring
    // the option to this file.
    game.write(L"userdir.txt", "D:\\elsewhere");

    const trevn::UserFolder existing = trevn::resolve_user_folder(
        game.path(), L"eu4.exe -userdir=" + user.path().native() + L" -debug");
    EXPECT_EQ(existing.folder, user.path());
    EXPECT_TRUE(existing.from_userdir);
    EXPECT_EQ(existing.log_line,
              "EU4's user folder from -userdir: " + trevn::utf8_from_wide(user.path().native()));

    // A named folder that does not exist is still the answer, with no fall back to userdir.txt;
    // the log line tells the difference.
    const fs::path missing = user / L"not yet";
    const trevn::UserFolder later =
        trevn::resolve_user_folder(game.path(), L"eu4.exe -userdir=" + missing.native());
    EXPECT_EQ(later.folder, missing);
    EXPECT_TRUE(later.from_userdir);
    EXPECT_EQ(later.log_line, "EU4's user folder from -userdir does not exist yet: " +
                                  trevn::utf8_from_wide(missing.native()) +
                                  "; an empty playset at this start, so no plugins from mods");

    const trevn::UserFolder plain = trevn::resolve_user_folder(game.path(), L"eu4.exe -debug");
    EXPECT_EQ(plain.folder, fs::path(L"D:\\elsewhere"));
    EXPECT_FALSE(plain.from_userdir);
    EXPECT_EQ(plain.log_line, "");
}

TEST(UserFolder, UserdirTextIsTrimmedAndTakenAsItStands) {
    TempFolder game;
    game.write(L"userdir.txt", "\xEF\xBB\xBF \t D:\\My Games\\EU4 \r\n");
    EXPECT_EQ(trevn::find_user_folder(game.path()).native(), L"D:\\My Games\\EU4");

    // A relative path is not joined to the game folder, and the bytes C3 A9 are read as UTF-8 for
    // one character.
    game.write(L"userdir.txt", "relative\\\xC3\xA9");
    EXPECT_EQ(trevn::find_user_folder(game.path()).native(), L"relative\\\u00e9");
}

TEST(UserFolder, FallsBackToDocuments) {
    TempFolder steam;
    TempFolder blank;
    TempFolder gog;
    // A file of nothing but blanks counts as no answer, so this folder must give the same result
    // as the one without userdir.txt.
    blank.write(L"userdir.txt", " \r\n\t ");
    // This file is what sets the folder apart from the first one, and its presence changes just
    // the last part of the path.
    gog.write(L"goggame-2057001589.info", "{}");

    const fs::path from_steam = trevn::find_user_folder(steam.path());
    if (from_steam.empty()) GTEST_SKIP() << "this system reports no Documents folder";
    EXPECT_EQ(from_steam.filename().native(), L"Europa Universalis IV");
    EXPECT_EQ(from_steam.parent_path().filename().native(), L"Paradox Interactive");
    EXPECT_EQ(trevn::find_user_folder(blank.path()), from_steam);

    const fs::path from_gog = trevn::find_user_folder(gog.path());
    EXPECT_EQ(from_gog, from_steam.parent_path() / L"Europa Universalis IV GOG");
}

TEST(SmallTextFile, ReadsUpToTheLimit) {
    TempFolder folder;
    const std::string full(trevn::kSmallFileLimit, 'x');
    const fs::path exact = folder.write(L"exact.txt", full);
    const fs::path larger = folder.write(L"larger.txt", full + "y");
    // The mark is dropped at the start and kept at the end, where it is ordinary text.
    const fs::path marked = folder.write(L"marked.txt", "\xEF\xBB\xBFtext\xEF\xBB\xBF");

    const std::optional<std::string> read = trevn::read_small_text_file(exact);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), trevn::kSmallFileLimit);
    EXPECT_FALSE(trevn::read_small_text_file(larger).has_value());
    EXPECT_EQ(trevn::read_small_text_file(marked), "text\xEF\xBB\xBF");
    EXPECT_FALSE(trevn::read_small_text_file(folder / L"missing.txt").has_value());
    EXPECT_FALSE(trevn::read_small_text_file(folder.path()).has_value());
}

TEST(TrimWhitespace, DropsOnlyTheFourSpaceBytes) {
    EXPECT_EQ(trevn::trim_whitespace(" \t\r\na b\n"), "a b");
    // Vertical tab and form feed are kept, and they shield the blanks between them.
    EXPECT_EQ(trevn::trim_whitespace("\v a \f"), "\v a \f");
    EXPECT_EQ(trevn::trim_whitespace(" \r\n"), "");
}

}  // namespace
