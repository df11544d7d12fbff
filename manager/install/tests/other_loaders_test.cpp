/*
 * Checks how foreign loaders in a game folder are recognised and which of their files are listed.
 * The loader tests lay files into a fresh game folder, run find_other_loaders through found_in and
 * compare both the kind and the exact file list, order included. The last test covers
 * read_pe_machine on its own, which returns the machine field of a PE file or nothing when the
 * header cannot be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/install/install_state.h"
#include "manager/install/tests/game_folder_fixture.h"

namespace trevn::manager {
namespace {

using test::GameFolderFixture;

struct Found {
    OtherLoader::Kind kind;
    std::vector<std::string> files;
};

// Reduces the loaders to the two fields the tests compare and keeps the order in which they were
// reported, which the test with two loaders relies on.
std::vector<Found> found_in(const GameFolderFixture& game) {
    std::vector<Found> found;
    for (const OtherLoader& loader : find_other_loaders(game.path())) {
        found.push_back({loader.kind, loader.files});
    }
    return found;
}

TEST(OtherLoaders, Eu4dll) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> found;  // empty: not there
    };
    // 0x14C and 0x8664 are the PE machine values for x86 and x64. The same file name with either
    // value shows that d3d9.dll is judged by its header, not by its name alone.
    const std::string x86 = test::pe_file(0x14C);
    const std::string x64 = test::pe_file(0x8664);
    const Case cases[] = {
        {"its x86 d3d9.dll alone", {{"d3d9.dll", x86}}, {"d3d9.dll"}},
        {"an x64 d3d9.dll is someone else's", {{"d3d9.dll", x64}}, {}},
        {"a d3d9.dll that is no PE file", {{"d3d9.dll", "MZ"}}, {}},
        {"its plugin",
         {{"plugins/plugin64.dll", "x"}, {"README.md", "r"}},
         {"README.md", "plugins/plugin64.dll"}},
        {"its distribution record",
         {{".dist.v1.json", "{}"}, {"d3d9.dll", x86}, {"plugins/plugin.ini", "i"}},
         {"d3d9.dll", ".dist.v1.json", "plugins/plugin.ini"}},
        {"every file it leaves",
         {{"plugins/plugin64.dll", "x"},
          {"plugins/Plugin.dll", "x"},
          {"plugins/dllautoupdater.exe", "x"},
          {"plugins/autoupdate64.bat", "x"}},
         {"plugins/plugin64.dll", "plugins/Plugin.dll", "plugins/dllautoupdater.exe",
          "plugins/autoupdate64.bat"}},
        {"a README alone is nobody's", {{"README.md", "r"}}, {}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since a file left from an earlier one could make a loader
        // appear where none is expected.
        GameFolderFixture game;
        for (const auto& [path, bytes] : c.files) game.write(path, bytes);
        const std::vector<Found> found = found_in(game);
        if (c.found.empty()) {
            EXPECT_TRUE(found.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].kind, OtherLoader::eu4dll) << c.what;
        // The list has a fixed order of its own, not that of writing: in "its plugin" README.md is
        // written second but expected first. The README counts only beside another sign of the
        // loader, as the last case shows.
        EXPECT_EQ(found[0].files, c.found) << c.what;
    }
}

// The two folders are listed as folders, without the files in them, and the notes are matched
// without regard to letter case. The plugin64.dll shows that both loaders are found side by side,
// with eu4dll first.
TEST(OtherLoaders, UnicodePatchWithItsNotes) {
    GameFolderFixture game;
    game.write("plugins/eu4_unicode_patch.dll", "patch");
    game.write("plugins/eu4_unicode_patch/settings.json", "{}");
    game.write("gfx/fonts/eu4-unicode/font.fnt", "font");
    game.write("EU4UnicodePatch.readme.txt", "read me");
    game.write("eu4unicodepatch.LICENSE.TXT", "licence");
    game.write("EU4UnicodePatch..txt", "too short a name");
    game.write("EU4UnicodePatch.notes.md", "not a text file");
    // Its name fits the pattern of the notes, but it is a folder and so must not be listed.
    game.make_folder("EU4UnicodePatch.folder.txt");
    game.write("plugins/plugin64.dll", "eu4dll");
    const std::vector<Found> found = found_in(game);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].kind, OtherLoader::eu4dll);
    EXPECT_EQ(found[1].kind, OtherLoader::unicode_patch);
    EXPECT_EQ(found[1].files, (std::vector<std::string>{
                                  "plugins/eu4_unicode_patch.dll", "plugins/eu4_unicode_patch",
                                  "gfx/fonts/eu4-unicode", "EU4UnicodePatch.readme.txt",
                                  "eu4unicodepatch.LICENSE.TXT"}));
}

TEST(ReadPeMachine, Table) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::uint16_t> machine;
    };
    std::string far_header = test::pe_file(0x14C);
    // Offset 60 holds the little-endian position of the PE header. With the upper bytes zero these
    // two make it 0x03FC = 1020, so the 4 signature bytes end exactly at 1024 and the machine
    // field lies beyond.
    far_header[60] = static_cast<char>(0xFC);  // the header would end past the 1024 bytes read
    far_header[61] = 0x03;
    std::string no_signature = test::pe_file(0x14C);
    no_signature[test::PeBuilder::kNtOffset + 1] = 'X';
    // The "too short" row has 2 + 61 = 63 bytes, one less than the 64-byte DOS header that holds
    // the position of the PE header.
    const Case cases[] = {
        {"x86", test::pe_file(0x14C), 0x14C},
        {"x64", test::pe_file(0x8664), 0x8664},
        {"too short", std::string("MZ") + std::string(61, '\0'), std::nullopt},
        {"no MZ", "ZM" + test::pe_file(0x14C).substr(2), std::nullopt},
        {"header past what is read", far_header, std::nullopt},
        {"no PE signature", no_signature, std::nullopt},
    };
    const test::TempFolder temp;
    for (const Case& c : cases) {
        EXPECT_EQ(read_pe_machine(temp.write(L"file.dll", c.bytes)), c.machine) << c.what;
    }
    EXPECT_EQ(read_pe_machine(temp / L"missing.dll"), std::nullopt);
}

}  // namespace
}  // namespace trevn::manager
