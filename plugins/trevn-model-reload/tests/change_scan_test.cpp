/*
 * Checks the scan of the mods' folders and the comparison of two scans. The scan tests write small
 * mod folders into a temporary folder, run scan_files over them and compare the stamps it returns,
 * keyed by the mod's place in the list and the file's path. The link test reads a folder prepared
 * by the build instead, and skips itself where links don't show as such. The comparison test
 * touches no files: it hands changed_files two hand-made sets of stamps.
 */
#include "change_scan.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "changed_files.h"
#include "core/base/text.h"
#include "mod_fixture.h"

namespace model_reload {
namespace {

using test::TempFolder;
using test::write_file;

// Drops sizes and write times, which differ from run to run, and gives each key as text such as "1
// interface/x.gfx", in the order the stamps iterate.
std::vector<std::string> keys_of(const Stamps& stamps) {
    std::vector<std::string> keys;
    for (const auto& [key, stamp] : stamps)
        keys.push_back(std::to_string(key.first) + " " + key.second);
    return keys;
}

// Both conditions are needed: gfx/other/e.mesh has a known extension in an unwatched folder, while
// gfx/models/notes.txt and gfx/entities/d.dds lie in watched folders but don't classify there.
TEST(ScanFiles, OnlyTheFourFoldersAndFilesThatClassifyAreStamped) {
    TempFolder temp;
    const auto mod = temp / L"mod";
    write_file(mod / L"gfx/models/a.dds", "DDS a");
    write_file(mod / L"gfx/models/ships/deep/b.mesh", "@@b@b");
    write_file(mod / L"gfx/models/walk.anim", "@@b@w");
    write_file(mod / L"gfx/models/notes.txt", "x");
    write_file(mod / L"gfx/entities/c.asset", "entity");
    write_file(mod / L"gfx/entities/d.dds", "DDS d");
    write_file(mod / L"gfx/particles/p.tga", "tga");
    write_file(mod / L"interface/x.gfx", "objectTypes = {}");
    write_file(mod / L"interface/readme.txt", "x");
    write_file(mod / L"gfx/other/e.mesh", "@@b@e");
    write_file(mod / L"map/f.mesh", "@@b@f");
    // The empty mod comes first, so the other mod's keys must start with 1: a mod without files
    // still takes up its index.
    const auto empty = temp / L"empty";
    std::filesystem::create_directories(empty);
    const std::vector<WatchedMod> mods = {{"empty", empty}, {"mod", mod}};

    // Starts as true so that the check below proves the scan clears the flag itself.
    bool over = true;
    const Stamps stamps = scan_files(mods, kScanLimit, &over);
    EXPECT_FALSE(over);
    const std::vector<std::string> expected = {
        "1 gfx/entities/c.asset", "1 gfx/models/a.dds",    "1 gfx/models/ships/deep/b.mesh",
        "1 gfx/models/walk.anim", "1 gfx/particles/p.tga", "1 interface/x.gfx"};
    EXPECT_EQ(keys_of(stamps), expected);
}

TEST(ScanFiles, StampsHoldTheSizeAndWriteTimeAndFoldersKeepTheirSpelling) {
    TempFolder temp;
    const auto mod = temp / L"mod";
    write_file(mod / L"GFX/Models/A.DDS", "DDS 12345");
    // A fixed write time lets the whole stamp be compared exactly; the 9 in it is the length of
    // "DDS 12345".
    test::set_write_time(mod / L"GFX/Models/A.DDS", 133000000000000000);
    const Stamps stamps = scan_files({{"mod", mod}}, kScanLimit);
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(stamps.begin()->first, (StampKey{0, "GFX/Models/A.DDS"}));
    EXPECT_EQ(stamps.begin()->second, (FileStamp{9, 133000000000000000}));
}

TEST(ScanFiles, TheLimitEndsTheScanAndSetsTheFlag) {
    TempFolder temp;
    const auto mod = temp / L"mod";
    for (const wchar_t* name : {L"a.dds", L"b.dds", L"c.dds"}) {
        write_file(mod / L"gfx/models" / name, "DDS ");
    }
    // The fourth file, empty and in another mod: the limit counts across mods, and a file of no
    // bytes is stamped too.
    write_file(temp / L"second/interface/x.gfx", "");
    const std::vector<WatchedMod> mods = {{"mod", mod}, {"second", temp / L"second"}};
    bool over = false;
    EXPECT_EQ(scan_files(mods, 2, &over).size(), 2u);
    EXPECT_TRUE(over);
    EXPECT_EQ(scan_files(mods, 4, &over).size(), 4u);
    EXPECT_FALSE(over) << "exactly the limit is not over it";
    // The first mod's three files fill the limit exactly, so the flag can only come from the
    // second mod.
    EXPECT_EQ(scan_files(mods, 3, &over).size(), 3u);
    EXPECT_TRUE(over) << "the next mod's file is past the limit";
}

TEST(ScanFiles, OnePathInTwoModsGivesTwoStamps) {
    TempFolder temp;
    write_file(temp / L"one/interface/ships.gfx", "a");
    write_file(temp / L"two/interface/ships.gfx", "bb");
    const Stamps stamps = scan_files({{"one", temp / L"one"}, {"two", temp / L"two"}}, kScanLimit);
    EXPECT_EQ(keys_of(stamps),
              (std::vector<std::string>{"0 interface/ships.gfx", "1 interface/ships.gfx"}));
}

// The build made the fixture's links on the host; Wine shows them as reparse points.
TEST(ScanFiles, FolderLinksInsideAreNotEnteredButWatchedFolderAndFileLinksAreFollowed) {
    const std::filesystem::path fixture = trevn::wide_from_utf8(TREVN_LINK_FIXTURE);
    const std::filesystem::path mod = fixture / L"mod";
    const DWORD inner = GetFileAttributesW((mod / L"gfx/models/shared").c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the reparse bit alone would take a missing
    // path for a link.
    if (inner == INVALID_FILE_ATTRIBUTES || !(inner & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "the build folder's links are not seen as links on this system";
    }
    const Stamps stamps = scan_files({{"mod", mod}}, kScanLimit);
    // Nothing below gfx/models/shared may appear here, since that folder is a link inside a
    // watched folder.
    EXPECT_EQ(keys_of(stamps),
              (std::vector<std::string>{"0 gfx/models/file_link.dds", "0 gfx/models/own.dds",
                                        "0 interface/linked.gfx"}));
    const auto linked = stamps.find({0, "gfx/models/file_link.dds"});
    ASSERT_NE(linked, stamps.end());
    EXPECT_EQ(linked->second.size, 20u) << "the target's size, not the link's";
}

TEST(ChangedFiles, NewResizedAndRetimedFilesAreListedByKindThenPath) {
    const FileStamp s{10, 100};
    // deleted.dds is in the baseline only, and a file that is gone isn't listed as changed.
    const Stamps baseline = {{{0, "gfx/models/same.dds"}, s},
                             {{0, "gfx/models/resized.dds"}, s},
                             {{0, "gfx/models/retimed.dds"}, s},
                             {{0, "gfx/models/deleted.dds"}, s}};
    // Resized and retimed differ from the baseline in one field each, so either alone marks a
    // change. readme.txt is new but has no kind, so it stays out of the list.
    const Stamps current = {{{0, "gfx/models/same.dds"}, s},
                            {{0, "gfx/models/resized.dds"}, {11, 100}},
                            {{0, "gfx/models/retimed.dds"}, {10, 101}},
                            {{0, "gfx/models/B.mesh"}, s},
                            {{0, "gfx/models/a.mesh"}, s},
                            {{0, "interface/a.gfx"}, s},
                            {{0, "gfx/models/z.dds"}, s},
                            {{1, "gfx/models/A.mesh"}, s},
                            {{0, "readme.txt"}, s}};
    // The path outranks the mod's index within a kind: A.mesh of mod 1 comes before B.mesh of mod
    // 0. A case-sensitive order would put both capitals before a.mesh.
    const std::vector<ChangedFile> expected = {
        {0, "gfx/models/resized.dds", FileKind::model_texture},
        {0, "gfx/models/retimed.dds", FileKind::model_texture},
        {0, "gfx/models/z.dds", FileKind::model_texture},
        {0, "gfx/models/a.mesh", FileKind::mesh},
        {1, "gfx/models/A.mesh", FileKind::mesh},  // equal ignoring case: scan order kept
        {0, "gfx/models/B.mesh", FileKind::mesh},
        {0, "interface/a.gfx", FileKind::interface_gfx}};
    EXPECT_EQ(changed_files(baseline, current), expected);
    EXPECT_TRUE(changed_files(current, current).empty());
}

}  // namespace
}  // namespace model_reload
