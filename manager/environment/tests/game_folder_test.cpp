/*
 * Builds small folder trees with real files on disk and checks what the manager concludes about a
 * game folder: whether it is usable, which build it holds, whether it is GOG's, and which launcher
 * starts it. The first three tests all go through check_game_folder, which looks at the folder,
 * then at eu4.exe, then at its bytes, and reports only the first obstacle. The later tests cover
 * path helpers and time stamps on their own. Files, locks and registry values must be in place
 * before the call under test, and the locks must still be held during it.
 */
#include "manager/environment/game_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/base/unique_handle.h"
#include "core/image/build_identity.h"
#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"
#include "manager/environment/file_hash.h"
#include "manager/environment/system_facts.h"
#include "manager/environment/tests/discovery_fixture.h"

namespace trevn::manager {
namespace {

std::string game_double() {
    return test::TempFolder::read(TREVN_TEST_STANDIN_EXE).value_or("");
}

TEST(CheckGameFolder, StopsAtTheFirstProblem) {
    const test::TempFolder temp;
    const std::string double_exe = game_double();
    ASSERT_FALSE(double_exe.empty());
    temp.write(L"known/eu4.exe", double_exe);
    temp.write(L"unknown/eu4.exe", "not the game");
    temp.write(L"no-exe/readme.txt", "x");
    // Writing a file below eu4.exe turns eu4.exe itself into a folder, so the name exists but is
    // no regular file.
    temp.write(L"exe-folder/eu4.exe/inside.txt", "x");
    temp.write(L"locked/eu4.exe", "locked away");
    const auto file = temp.write(L"file.txt", "x");
    // Share mode 0 refuses other opens for reading while this handle lives, yet the file can still
    // be seen as a regular file. That gives the row with exe_regular true and no digest. The
    // handle has to outlive the loop below.
    const UniqueHandle locked(CreateFileW((temp / L"locked/eu4.exe").c_str(), GENERIC_READ, 0,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(locked);

    struct Case {
        const char* what;
        std::filesystem::path folder;
        bool exe_regular;
        bool hashed;
        std::string build;
        std::string problem;
    };
    // The rows follow the order of the checks: the folder, the presence of eu4.exe as a file, then
    // its readability. A later field stays false or empty once an earlier check has failed. An
    // unrecognised build leaves build_id empty but sets no problem, so the folder stays usable.
    const Case cases[] = {
        {"an empty path", {}, false, false, "", "the folder does not exist"},
        {"a missing folder", temp / L"missing", false, false, "", "the folder does not exist"},
        {"a file", file, false, false, "", "the folder does not exist"},
        {"no eu4.exe", temp / L"no-exe", false, false, "", "there is no eu4.exe in this folder"},
        {"an eu4.exe that is a folder", temp / L"exe-folder", false, false, "",
         "there is no eu4.exe in this folder"},
        {"an eu4.exe locked against reading", temp / L"locked", true, false, "",
         "eu4.exe cannot be read"},
        {"an unknown build is no problem", temp / L"unknown", true, true, "", ""},
        {"a known build", temp / L"known", true, true, "eu4-double-win64", ""},
    };
    for (const Case& c : cases) {
        const GameFolder checked = check_game_folder(c.folder);
        EXPECT_EQ(checked.folder, c.folder) << c.what;
        EXPECT_EQ(checked.exe_regular, c.exe_regular) << c.what;
        // A SHA-256 digest in hexadecimal has 64 characters; the string stays empty when the file
        // was not read.
        EXPECT_EQ(checked.sha256.size(), c.hashed ? 64u : 0u) << c.what;
        EXPECT_EQ(checked.build_id, c.build) << c.what;
        EXPECT_EQ(checked.problem, c.problem) << c.what;
        EXPECT_EQ(checked.usable(), c.problem.empty()) << c.what;
        EXPECT_FALSE(checked.gog) << c.what;
    }
    // The digest must be the same one file_sha256 gives for the file, not merely a string of the
    // right length.
    EXPECT_EQ(check_game_folder(temp / L"known").sha256, file_sha256(temp / L"known/eu4.exe"));
}

// The real builds are named by the header fields the loader reads (their rows carry no
// digest); the game double by its digest. One field off and the build is unknown.
TEST(CheckGameFolder, NamesEachKnownBuildAsTheLoaderDoes) {
    const test::TempFolder temp;
    for (const KnownBuild& row : known_builds()) {
        // Rows with a digest are skipped, because an image made only from header fields could not
        // match them.
        if (row.sha256 != nullptr && row.sha256[0] != '\0') continue;
        SCOPED_TRACE(row.id);
        // Both writes of this loop go to the same path, so the second replaces the matching image
        // with the one whose checksum is off by one.
        temp.write(L"real/eu4.exe",
                   test::exe_with_build_header(row.time_date_stamp, row.size_of_image, row.checksum,
                                               row.entry_point));
        EXPECT_EQ(check_game_folder(temp / L"real").build_id, row.id);
        temp.write(L"real/eu4.exe",
                   test::exe_with_build_header(row.time_date_stamp, row.size_of_image,
                                               row.checksum + 1, row.entry_point));
        const GameFolder changed = check_game_folder(temp / L"real");
        // An unknown build must clear only the name: the folder stays usable.
        EXPECT_TRUE(changed.usable());
        EXPECT_EQ(changed.build_id, "");
    }
    // The double's own header fields with other bytes: its digest decides, so it is unknown.
    std::string double_exe = game_double();
    // This keeps the last byte beyond the first 0x400 bytes, so changing it leaves the header
    // fields as they are. It also guarantees that back() has a byte to refer to.
    ASSERT_GT(double_exe.size(), 0x400u);
    // Flipping the lowest bit changes the byte whatever its value was, so the digest is certain to
    // differ.
    double_exe.back() = static_cast<char>(double_exe.back() ^ 1);
    temp.write(L"double/eu4.exe", double_exe);
    EXPECT_EQ(check_game_folder(temp / L"double").build_id, "");
}

// Two answers are kept apart here. The marker file alone makes a folder count as GOG's, while the
// version is taken from the registry only if the registered path leads to this very folder. A copy
// thus has gog true and an empty version.
TEST(CheckGameFolder, TheGogVersionOnlyForGogsOwnFolder) {
    using test::GameRegistry;
    const test::TempFolder temp;
    temp.write(L"gog/eu4.exe", "gog game");
    temp.write(L"gog/goggame-2057001589.info", "{}");
    temp.write(L"copy/eu4.exe", "gog game");
    temp.write(L"copy/goggame-2057001589.info", "{}");
    temp.write(L"marker-folder/eu4.exe", "game");
    // As with eu4.exe above, the file inside makes the marker's name a folder, which must not
    // count as the marker.
    temp.write(L"marker-folder/goggame-2057001589.info/inside.txt", "x");

    struct Case {
        const char* what;
        std::filesystem::path folder;
        const wchar_t* registered;  // GOG's path in the registry; none when null
        bool gog;
        std::string version;
    };
    // Other letter case, a forward slash and a trailing "./" still lead to the same folder on
    // Windows. The first row passes only if the folders are compared by more than their text.
    const std::wstring gog_spelled_otherwise = (temp / L"GOG/./").native();
    const Case cases[] = {
        {"GOG's folder", temp / L"gog", gog_spelled_otherwise.c_str(), true, "1.37.5.2"},
        {"a copy of it elsewhere", temp / L"copy", (temp / L"gog").c_str(), true, ""},
        {"GOG not registered", temp / L"gog", nullptr, true, ""},
        {"a marker that is a folder", temp / L"marker-folder", (temp / L"marker-folder").c_str(),
         false, ""},
    };
    for (const Case& c : cases) {
        // Made anew for each case: the row without a registration comes after rows that set one,
        // and must not find their values.
        const GameRegistry registry;
        if (c.registered) {
            ASSERT_TRUE(GameRegistry::set(test::kGog32, L"path", c.registered));
            ASSERT_TRUE(GameRegistry::set(test::kGog32, L"ver", L"1.37.5.2"));
        }
        const GameFolder checked = check_game_folder(c.folder);
        EXPECT_EQ(checked.problem, "") << c.what;
        EXPECT_EQ(checked.gog, c.gog) << c.what;
        EXPECT_EQ(checked.gog_version, c.version) << c.what;
    }
}

TEST(LauncherPath, DowserWhenItIsAFile) {
    const test::TempFolder temp;
    temp.write(L"with/dowser.exe", "launcher");
    temp.write(L"with/eu4.exe", "game");
    temp.write(L"without/eu4.exe", "game");
    // A folder named dowser.exe must not be taken for the launcher; the answer then falls back to
    // eu4.exe, as it does when the name is missing. That path is returned here although this
    // folder holds no eu4.exe.
    temp.write(L"folder/dowser.exe/inside.txt", "x");
    EXPECT_EQ(launcher_path(temp / L"with"), temp / L"with" / L"dowser.exe");
    EXPECT_EQ(launcher_path(temp / L"without"), temp / L"without" / L"eu4.exe");
    EXPECT_EQ(launcher_path(temp / L"folder"), temp / L"folder" / L"eu4.exe");
}

TEST(InFolder, ByTheIdentityOfTheParent) {
    const test::TempFolder temp;
    const auto file = temp.write(L"game/trevn/trevn.toml", "x");
    // The folder is spelled with other case, backslashes and a final dot, but is the same folder
    // on disk.
    EXPECT_TRUE(in_folder(file, temp / L"GAME\\trevn\\."));
    // Only the direct parent counts: the file lies one level further down, in game/trevn.
    EXPECT_FALSE(in_folder(file, temp / L"game"));
    // The parent's text matches exactly, but a folder that does not exist has no identity to
    // compare, so the answer is false.
    EXPECT_FALSE(in_folder(temp / L"missing/trevn.toml", temp / L"missing"));
}

TEST(NormalFolderPath, AbsoluteAndLexicallyNormal) {
    wchar_t current[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
    const std::filesystem::path here(current);
    struct Case {
        std::wstring text;
        std::wstring expected;
    };
    // An empty text stays empty and does not turn into the current folder. A trailing separator is
    // dropped, except after a drive root, where "C:\" would otherwise lose its meaning. "EU4/.."
    // cancels out by text alone, whether or not such a folder exists, and a relative path is
    // completed with the current folder.
    const Case cases[] = {
        {L"", L""},
        {L"C:/Games/./EU4/../Europa Universalis IV/", L"C:\\Games\\Europa Universalis IV"},
        {L"C:\\Games\\\\EU4", L"C:\\Games\\EU4"},
        {L"C:\\", L"C:\\"},
        {L"sub\\..\\game", (here / L"game").lexically_normal().native()},
    };
    for (const Case& c : cases) EXPECT_EQ(normal_folder_path(c.text), c.expected) << c.text;
}

TEST(WriteStamps, TimesOfFilesAndWhetherOneIsNewer) {
    const test::TempFolder temp;
    const auto file = temp.write(L"last-start.toml", "x");
    const std::optional<std::uint64_t> written = file_write_time(file);
    ASSERT_TRUE(written);
    EXPECT_GT(*written, 0u);
    // A folder gives no time, just like a missing path: only files have a stamp here.
    EXPECT_FALSE(file_write_time(temp.path()));
    EXPECT_FALSE(file_write_time(temp / L"missing"));

    struct Case {
        std::optional<std::uint64_t> stored;
        std::uint64_t time;
        bool newer;
    };
    // A missing stored stamp acts like 0: time 5 is newer than it, time 0 is not. Equal stamps are
    // not newer, so a start that was already seen is not reported again.
    const Case cases[] = {
        {std::nullopt, 5, true},
        {std::nullopt, 0, false},
        {4, 5, true},
        {5, 5, false},
        {6, 5, false},
        {0, 0, false},
    };
    for (const Case& c : cases) {
        // 99 appears only in the failure message, where it marks a missing stored stamp; no row
        // stores that value.
        EXPECT_EQ(is_newer_stamp(c.stored, c.time), c.newer)
            << c.stored.value_or(99) << " " << c.time;
    }
}

TEST(ManagerSettingsPath, InTheLocalApplicationDataFolder) {
    const std::filesystem::path path = net::manager_settings_path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.is_absolute());
    EXPECT_EQ(path.filename(), L"manager.toml");
    EXPECT_EQ(path.parent_path().filename(), L"Trevn");
    // Only this run of folder names is required, so the profile path in front of it may be
    // anything.
    EXPECT_NE(path.wstring().find(L"AppData\\Local\\Trevn"), std::wstring::npos) << path;
}

}  // namespace
}  // namespace trevn::manager
