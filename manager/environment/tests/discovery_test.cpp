/*
 * Checks how the game's folder is found through the registry, Steam's library lists and manifest,
 * and GOG's entries. Folder tests write a small tree into a temporary folder, run the finder on it
 * and compare the result with paths below that folder. Registry tests write values through
 * GameRegistry, which clears the keys before and after each case. Most tests walk a table whose
 * `what` text is printed when a case fails.
 */
#include "manager/environment/discovery.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"
#include "manager/environment/file_identity.h"
#include "manager/environment/tests/discovery_fixture.h"

namespace trevn::manager {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Relative to a library's root. Its parent, "Europa Universalis IV", is the folder name the tests
// expect when no manifest names another.
constexpr const char* kGame = "steamapps/common/Europa Universalis IV/eu4.exe";

std::string game_in(const std::string& library) {
    return library + "/" + kGame;
}

// A libraryfolders.vdf in today's form: each library with its path and its apps.
std::string library_entry(int index, const std::string& path, bool holds_game) {
    // The path goes in unescaped, so callers double the backslashes themselves: the literal
    // "@\\\\a" is @\\a in the file and parses to the folder's path followed by \a. App 228980 is
    // written even when holds_game is false, so a library without the game still has a filled
    // "apps" block.
    return "\t\"" + std::to_string(index) + "\"\n\t{\n\t\t\"path\"\t\t\"" + path +
           "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n" +
           (holds_game ? "\t\t\t\"236850\"\t\t\"78000000\"\n" : "") + "\t\t}\n\t}\n";
}

std::string vdf(const std::string& entries) {
    return "\"libraryfolders\"\n{\n" + entries + "}\n";
}

// The name is inserted as it stands: manifest("EU4\\\\Elsewhere") puts two backslashes in the
// file, which the parser reads as one.
std::string manifest(const std::string& installdir) {
    return "\"AppState\"\n{\n\t\"appid\"\t\t\"236850\"\n\t\"installdir\"\t\t\"" + installdir +
           "\"\n}\n";
}

// Writes the files below the folder; "@" in a text stands for the folder's path as a
// KeyValues string writes it (each backslash doubled).
void write_files(const test::TempFolder& temp, const Files& files) {
    // For C:\T this builds C:\\T, which a KeyValues parser turns back into C:\T.
    std::string root;
    for (const char c : utf8_from_wide(temp.path().native())) {
        root += c;
        if (c == '\\') root += '\\';
    }
    // Taken by value, so filling in "@" changes a copy and leaves the case table as it was.
    for (auto [path, text] : files) {
        // The search resumes behind the inserted path. Starting again from the front would loop
        // forever if the temporary folder's own path held an "@".
        for (std::size_t at = text.find('@'); at != std::string::npos;
             at = text.find('@', at + root.size())) {
            text.replace(at, 1, root);
        }
        temp.write(wide_from_utf8(path), text);
    }
}

// Works on the text of the paths without asking the disk, so the spelling a finder returned stays
// visible: a library listed as STEAM is reported as "STEAM/...", with forward slashes on any
// input.
std::vector<std::string> relative_texts(const test::TempFolder& temp,
                                        const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> texts;
    for (const std::filesystem::path& folder : folders) {
        texts.push_back(utf8_from_wide(folder.lexically_relative(temp.path()).generic_wstring()));
    }
    return texts;
}

// The order checked is: listed libraries that name app 236850, then the other listed ones, then
// Steam's own folder. With a listed without the game, b listed with it and eu4.exe in each place,
// the result is b, a, steam. Being listed is not enough: a library without eu4.exe on disk gives
// nothing.
TEST(FindSteamGameFolders, LibrariesInOrderWithoutDuplicates) {
    struct Case {
        const char* what;
        Files files;
        std::vector<std::string> expected;  // below the temporary folder
    };
    const std::string steam_game = "steam/steamapps/common/Europa Universalis IV";
    const std::string a_game = "a/steamapps/common/Europa Universalis IV";
    const std::string b_game = "b/steamapps/common/Europa Universalis IV";
    // Where a library must be ignored, its eu4.exe is usually written all the same, so a wrongly
    // accepted entry would show up in the result. The config list counts only when the one under
    // steamapps yields no library, be it empty, unparsable or without entries. In the spelling
    // case "@/STEAM/x/.." comes down to Steam's own folder; the first spelling met is kept and the
    // folder is not added again at the end.
    const Case cases[] = {
        {"no library list: Steam's own folder", {{game_in("steam"), "exe"}}, {steam_game}},
        {"no game anywhere",
         {{"steam/steamapps/libraryfolders.vdf", vdf(library_entry(0, "@\\\\a", true))}},
         {}},
        {"an empty list under steamapps lets the one under config count",
         {{"steam/steamapps/libraryfolders.vdf", vdf("\t\"contentstatsid\"\t\"-1\"\n")},
          {"steam/config/libraryfolders.vdf", vdf(library_entry(0, "@\\\\a", true))},
          {game_in("a"), "exe"},
          {game_in("steam"), "exe"}},
         {a_game, steam_game}},
        {"a list under steamapps hides the one under config",
         {{"steam/steamapps/libraryfolders.vdf", vdf(library_entry(0, "@\\\\b", true))},
          {"steam/config/libraryfolders.vdf", vdf(library_entry(0, "@\\\\a", true))},
          {game_in("a"), "exe"},
          {game_in("b"), "exe"}},
         {b_game}},
        {"a list under steamapps that does not parse lets config count",
         {{"steam/steamapps/libraryfolders.vdf", "\"libraryfolders\" {\n\"0\" {"},
          {"steam/config/libraryfolders.vdf", vdf(library_entry(0, "@\\\\a", true))},
          {game_in("a"), "exe"}},
         {a_game}},
        {"an empty file under steamapps lets config count",
         {{"steam/steamapps/libraryfolders.vdf", ""},
          {"steam/config/libraryfolders.vdf", vdf(library_entry(0, "@\\\\a", true))},
          {game_in("a"), "exe"}},
         {a_game}},
        {"libraries that list the game come first",
         {{"steam/steamapps/libraryfolders.vdf",
           vdf(library_entry(0, "@\\\\a", false) + library_entry(1, "@\\\\b", true))},
          {game_in("a"), "exe"},
          {game_in("b"), "exe"},
          {game_in("steam"), "exe"}},
         {b_game, a_game, steam_game}},
        {"the older one-line form, after libraries that list the game",
         {{"steam/steamapps/libraryfolders.vdf",
           "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1700000000\"\n"
           "\t\"ContentStatsID\"\t\"-42\"\n\t\"1\"\t\"@\\\\a\"\n" +
               library_entry(2, "@\\\\b", true) + "}\n"},
          {game_in("a"), "exe"},
          {game_in("b"), "exe"}},
         {b_game, a_game}},
        {"keys that are not library numbers are passed over",
         {{"steam/steamapps/libraryfolders.vdf",
           vdf("\t\"1a\"\t\"@\\\\a\"\n\t\"\"\t\"@\\\\a\"\n\t\"-1\"\t\"@\\\\a\"\n" +
               library_entry(7, "", true))},
          {game_in("a"), "exe"},
          {game_in("steam"), "exe"}},
         {steam_game}},
        {"Steam's folder listed under another spelling gives its game once",
         {{"steam/steamapps/libraryfolders.vdf",
           vdf(library_entry(0, "@/STEAM/x/..", true) + library_entry(1, "@\\\\a", false))},
          {game_in("steam"), "exe"},
          {game_in("a"), "exe"}},
         {"STEAM/steamapps/common/Europa Universalis IV", a_game}},
        {"an eu4.exe that is a folder", {{game_in("steam") + "/inside.txt", "x"}}, {}},
        {"an installdir of the manifest",
         {{"steam/steamapps/appmanifest_236850.acf", manifest("EU4 Elsewhere")},
          {"steam/steamapps/common/EU4 Elsewhere/eu4.exe", "exe"},
          {game_in("steam"), "exe"}},
         {"steam/steamapps/common/EU4 Elsewhere"}},
        {"an installdir in other letters and outside ASCII",
         {{"steam/steamapps/appmanifest_236850.acf",
           "\"appstate\" { \"INSTALLDIR\" \"\xD0\x95\xD0\xB2\xD1\x80\xD0\xBE\xD0\xBF\xD0\xB0\" }"},
          {"steam/steamapps/common/\xD0\x95\xD0\xB2\xD1\x80\xD0\xBE\xD0\xBF\xD0\xB0/eu4.exe",
           "exe"}},
         {"steam/steamapps/common/\xD0\x95\xD0\xB2\xD1\x80\xD0\xBE\xD0\xBF\xD0\xB0"}},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so files of one case cannot be found by the next.
        const test::TempFolder temp;
        write_files(temp, c.files);
        EXPECT_EQ(relative_texts(temp, find_steam_game_folders(temp / L"steam")), c.expected)
            << c.what;
    }
    // An empty path is what find_steam_folder gives when nothing is registered, so passing it on
    // must simply yield no folders.
    EXPECT_TRUE(find_steam_game_folders({}).empty());
}

// Both candidate folders hold an eu4.exe, so the name of the folder found shows which way the
// manifest was judged, not which game happened to exist.
TEST(FindSteamGameFolders, AnInstalldirThatIsNotOnePlainNameFallsBack) {
    // Blanks after the closing brace leave a manifest valid, so only its size decides. With a
    // manifest of n bytes, the substr case comes to n + (4194304 - n), exactly the limit;
    // appending the whole string exceeds it by n.
    const std::string four_mib(0x400000, ' ');
    const std::string elsewhere = manifest("EU4 Elsewhere");
    struct Case {
        const char* what;
        std::string manifest;  // none written when empty
        bool default_folder;   // else "EU4 Elsewhere"
    };
    // The name ending in a dot needs its own case because Windows drops trailing dots: "EU4
    // Elsewhere." would open the existing "EU4 Elsewhere", so it has to be refused by its text
    // rather than by a look at the disk.
    const Case cases[] = {
        {"a plain name", elsewhere, false},
        {"no manifest", "", true},
        {"an empty installdir", manifest(""), true},
        {"a slash", manifest("EU4/Elsewhere"), true},
        {"a backslash", manifest("EU4\\\\Elsewhere"), true},
        {"a name Windows reserves", manifest("CON"), true},
        {"a parent folder", manifest(".."), true},
        {"a part ending in a dot", manifest("EU4 Elsewhere."), true},
        {"a manifest that does not parse", elsewhere + "}", true},
        {"a manifest without AppState", "\"Other\" { \"installdir\" \"EU4 Elsewhere\" }", true},
        {"a manifest of exactly 4 MiB", elsewhere + four_mib.substr(elsewhere.size()), false},
        {"a manifest over 4 MiB", elsewhere + four_mib, true},
    };
    for (const Case& c : cases) {
        const test::TempFolder temp;
        write_files(temp, {{game_in("steam"), "exe"},
                           {"steam/steamapps/common/EU4 Elsewhere/eu4.exe", "exe"}});
        if (!c.manifest.empty()) {
            temp.write(L"steam/steamapps/appmanifest_236850.acf", c.manifest);
        }
        const std::vector<std::filesystem::path> found = find_steam_game_folders(temp / L"steam");
        // Must stop the test on failure, as found[0] is read next. A size of one also shows that
        // the default folder is not added beside the one from the manifest.
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].filename().wstring(),
                  c.default_folder ? L"Europa Universalis IV" : L"EU4 Elsewhere")
            << c.what;
    }
}

TEST(FindSteamGameFolders, ALibraryReachedThroughALinkCountsOnce) {
    const test::TempFolder temp;
    write_files(
        temp, {{"steam/steamapps/libraryfolders.vdf",
                vdf(library_entry(0, "@\\\\linked", true) + library_entry(1, "@\\\\steam", true))},
               {game_in("steam"), "exe"}});
    // Made after the files, so that its target exists, and declared after `temp`, so that it is
    // destroyed first and the link is gone before the temporary folder is.
    const test::FolderLink link(temp / L"linked", temp / L"steam");
    if (!link.lack.empty()) GTEST_SKIP() << "no link to a folder can be made here: " << link.lack;
    const std::vector<std::filesystem::path> found = find_steam_game_folders(temp / L"steam");
    // Library 0, library 1 and Steam's own folder are one folder here under two names. The name
    // listed first wins, so the comparison has to see through the link instead of comparing texts.
    EXPECT_EQ(relative_texts(temp, found),
              std::vector<std::string>{"linked/steamapps/common/Europa Universalis IV"});
}

TEST(SteamLibraryFolders, KeepsThePathsAsWritten) {
    std::string error;
    // Entry 1 lists the game and so comes before entry 0; entry 2 is the one-line form. Entries 3
    // and 4 list the game too but have no path in text form, so they give no folder.
    const std::optional<KeyValues> root = parse_key_values(
        vdf(library_entry(0, "D:/Games/../Steam Library", false) +
            library_entry(1, "E:\\\\Caf\xC3\xA9", true) + "\t\"2\"\t\"F:\\\\Old\"\n" +
            "\t\"3\" { \"path\" { \"x\" \"y\" } \"apps\" { \"236850\" \"1\" } }\n" +
            "\t\"4\" { \"apps\" { \"236850\" \"1\" } }\n"),
        error);
    ASSERT_TRUE(root) << error;
    // The ".." stays in the path: this step only reads the list and does not normalise.
    const std::vector<std::filesystem::path> expected = {L"E:\\Caf\u00E9",
                                                         L"D:/Games/../Steam Library", L"F:\\Old"};
    EXPECT_EQ(steam_library_folders(*root), expected);
    EXPECT_TRUE(steam_library_folders(KeyValues{}).empty());
}

TEST(ReadSteamFile, WholeFilesUpTo4MiB) {
    const test::TempFolder temp;
    // 0x400000 is 4194304 bytes. One byte more gives an empty text, not a shortened one, and a
    // missing file or a folder gives the same, so a caller cannot tell these from an empty file.
    const std::string limit(0x400000, 'x');
    EXPECT_EQ(read_steam_file(temp.write(L"at-limit.vdf", limit)), limit);
    EXPECT_EQ(read_steam_file(temp.write(L"over.vdf", limit + "x")), "");
    EXPECT_EQ(read_steam_file(temp.write(L"small.vdf", "\"a\" \"b\"")), "\"a\" \"b\"");
    EXPECT_EQ(read_steam_file(temp / L"missing.vdf"), "");
    EXPECT_EQ(read_steam_file(temp.path()), "");
}

// Places are tried in the order user, machine 32-bit, machine 64-bit, and an unusable value passes
// the search on to the next.
TEST(FindSteamFolder, TheUsersSteamPathBeforeTheMachinesInstallPath) {
    using test::GameRegistry;
    struct Case {
        const char* what;
        const wchar_t* user;       // SteamPath; none when null
        const wchar_t* machine32;  // InstallPath in the 32-bit view
        const wchar_t* machine64;  // InstallPath in the 64-bit view
        std::wstring expected;
    };
    // GameRegistry::set also stores the closing null, so this value takes 521 characters in the
    // registry and the one below 519. The table keeps pointers into both strings, so they must
    // outlive it.
    const std::wstring too_long = L"C:\\" + std::wstring(517, L'x');  // 520 characters
    const std::wstring at_limit = L"C:\\" + std::wstring(515, L'x');  // 518 and the end
    // Results come back normalised: forward slashes become backslashes, "." and ".." are resolved
    // and no trailing backslash is left, while letter case stays. The folder need not exist: the
    // value at the limit has a single name of 515 characters, longer than Windows file systems
    // allow, and is still returned.
    const Case cases[] = {
        {"nothing", nullptr, nullptr, nullptr, L""},
        {"SteamPath with forward slashes", L"c:/program files (x86)/steam", L"D:\\Machine",
         L"E:\\Machine64", L"c:\\program files (x86)\\steam"},
        {"an empty SteamPath", L"", L"D:\\Machine", nullptr, L"D:\\Machine"},
        {"the 32-bit view first", nullptr, L"D:\\Machine\\.\\x\\..", L"E:\\Machine64",
         L"D:\\Machine"},
        {"then the 64-bit view", nullptr, nullptr, L"E:\\Machine64", L"E:\\Machine64"},
        {"a value too long counts as absent", too_long.c_str(), L"D:\\Machine", nullptr,
         L"D:\\Machine"},
        {"a value at the limit", at_limit.c_str(), L"D:\\Machine", nullptr, at_limit},
    };
    for (const Case& c : cases) {
        const GameRegistry registry;
        // Null writes no value, while L"" writes an empty one; both must lead on to the machine's
        // entries.
        if (c.user) {
            ASSERT_TRUE(GameRegistry::set(test::kSteamUser, L"SteamPath", c.user));
        }
        if (c.machine32) {
            ASSERT_TRUE(GameRegistry::set(test::kSteamMachine32, L"InstallPath", c.machine32));
        }
        if (c.machine64) {
            ASSERT_TRUE(GameRegistry::set(test::kSteamMachine64, L"InstallPath", c.machine64));
        }
        EXPECT_EQ(find_steam_folder().wstring(), c.expected) << c.what;
    }

    // A value of another type is absent.
    const GameRegistry registry;
    // The number is passed over, and with no 32-bit entry the search ends at the 64-bit one.
    ASSERT_TRUE(GameRegistry::set_number(test::kSteamUser, L"SteamPath", 7));
    ASSERT_TRUE(GameRegistry::set(test::kSteamMachine64, L"InstallPath", L"E:\\Steam"));
    EXPECT_EQ(find_steam_folder().wstring(), L"E:\\Steam");
    // Replaces the number under the same name. This value does hold text, so it is the type alone
    // that rules it out.
    ASSERT_TRUE(
        GameRegistry::set(test::kSteamUser, L"SteamPath", L"%SystemDrive%\\Steam", REG_MULTI_SZ));
    EXPECT_EQ(find_steam_folder().wstring(), L"E:\\Steam");
}

TEST(FindGogGameFolder, TheRegisteredFolderWhenItHoldsTheGame) {
    using test::GameRegistry;
    const test::TempFolder temp;
    temp.write(L"GOG Games/Europa Universalis IV/eu4.exe", "exe");
    temp.write(L"Empty/readme.txt", "x");
    const std::wstring game = (temp / L"GOG Games\\Europa Universalis IV").native();
    // The same folder written with forward slashes, to show that the result does not simply repeat
    // the registered text.
    std::wstring forward = game;
    std::replace(forward.begin(), forward.end(), L'\\', L'/');

    struct Case {
        const char* what;
        const wchar_t* path;  // in the 32-bit view; none when null
        const wchar_t* version;
        std::optional<std::wstring> folder;
        std::string expected_version;
    };
    const Case cases[] = {
        {"forward slashes come back as backslashes", forward.c_str(), L"1.37.5.2", game,
         "1.37.5.2"},
        {"no version", game.c_str(), nullptr, game, ""},
        {"a folder without eu4.exe", (temp / L"Empty").c_str(), L"1.37.5.2", std::nullopt,
         "1.37.5.2"},
        {"an empty path", L"", L"1.37.5.2", std::nullopt, ""},
        {"nothing registered", nullptr, nullptr, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const GameRegistry registry;
        if (c.path) {
            ASSERT_TRUE(GameRegistry::set(test::kGog32, L"path", c.path));
        }
        if (c.version) {
            ASSERT_TRUE(GameRegistry::set(test::kGog32, L"ver", c.version));
        }
        // Filled beforehand, so that the cases expecting "" prove the finder resets the version.
        // With an empty path it stays empty even though "ver" is registered.
        std::string version = "stale";
        const std::optional<std::filesystem::path> found = find_gog_game_folder(&version);
        // Has to stop the test on a mismatch, since *c.folder is read below whenever a folder was
        // found.
        ASSERT_EQ(found.has_value(), c.folder.has_value()) << c.what;
        if (found) {
            EXPECT_EQ(found->wstring(), *c.folder) << c.what;
        }
        EXPECT_EQ(version, c.expected_version) << c.what;
        // The version is optional for the caller: a null pointer must give the same answer about
        // the folder.
        EXPECT_EQ(find_gog_game_folder(nullptr).has_value(), c.folder.has_value()) << c.what;
    }

    // GOG registers in the 32-bit view only.
    const GameRegistry registry;
    // This folder does hold the game, so only the registry view can explain that nothing is found.
    ASSERT_TRUE(GameRegistry::set(test::kGog64, L"path", game));
    EXPECT_FALSE(find_gog_game_folder(nullptr));
}

// An empty result has two meanings: the chosen folder is one of Steam's, or Steam has none.
// Otherwise the first of Steam's folders is returned, so choosing "copy" or "missing" gives
// "first".
TEST(SteamStartFolder, EmptyWhenSteamStartsTheChosenFolder) {
    const test::TempFolder temp;
    // The copy holds the game just as the other two do, so what sets it apart is that it is not in
    // Steam's list.
    temp.write(L"first/eu4.exe", "exe");
    temp.write(L"second/eu4.exe", "exe");
    temp.write(L"copy/eu4.exe", "exe");
    const std::vector<std::filesystem::path> steam = {temp / L"first", temp / L"second"};
    struct Case {
        const char* what;
        std::vector<std::filesystem::path> list;
        std::filesystem::path chosen;
        std::filesystem::path expected;
    };
    // "SECOND\." names the second folder with other letters and a trailing dot part, so a plain
    // comparison of texts would wrongly answer "first".
    const Case cases[] = {
        {"Steam's second library", steam, temp / L"SECOND\\.", {}},
        {"Steam's first library", steam, temp / L"first", {}},
        {"a copy elsewhere", steam, temp / L"copy", temp / L"first"},
        {"a folder that is not there", steam, temp / L"missing", temp / L"first"},
        {"no Steam folders", {}, temp / L"copy", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steam_start_folder(c.list, c.chosen), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace trevn::manager
