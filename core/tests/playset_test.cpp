#include "core/plan/playset.h"
#include "core/base/utf8.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/base/text.h"
#include "core/tests/playset_spellings.h"
#include "core/tests/temp_folder.h"
#include "core/tests/thread_time.h"

namespace {

namespace fs = std::filesystem;
using trevn::test::TempFolder;

std::string utf8(const fs::path& path) {
    return trevn::utf8_from_wide(path.native());
}

TEST(ModDescriptor, TakesNamePathAndArchiveAtTopLevel) {
    struct Case {
        const char* label;
        std::string text;
        std::string name;
        std::wstring folder;
        std::string problem;
    };
    const std::string no_path = "the descriptor has no path";
    const Case cases[] = {
        {"quoted values and a tags block",
         "version=\"1.0\"\ntags={\n\t\"Gameplay\"\n\t\"path\"\n}\nname=\"My Mod\"\n"
         "path=\"mod/my_mod\"\nsupported_version=\"1.37.*\"\n",
         "My Mod", L"mod/my_mod", ""},
        {"bare values", "name = Bare path = mod/bare", "Bare", L"mod/bare", ""},
        {"a path inside a block is skipped", "name=\"N\"\nblock = { path = \"inner\" }\n", "N", L"",
         no_path},
        {"nested blocks", "a = { b = { path = \"x\" } path = \"y\" } path = \"z\"", "", L"z", ""},
        {"a stray closing brace never goes below the top", "} } path = \"p\"", "", L"p", ""},
        {"a comment hides the rest of its line", "name=\"N\" # path=\"hidden\"\n", "N", L"",
         no_path},
        {"a comment ends at the line's end", "# note\npath=\"kept\"", "", L"kept", ""},
        {"only an archive", "name=\"Zip\"\narchive=\"mod/zip.zip\"\n", "Zip", L"",
         "a zipped mod (archive = \"mod/zip.zip\"); plugins load only from a mod folder"},
        {"path wins over archive", "archive=\"mod/a.zip\"\npath=\"mod/a\"\n", "", L"mod/a", ""},
        {"a later key replaces an earlier one", "path=\"one\"\npath=\"two\"", "", L"two", ""},
        {"keys compare exactly", "Path=\"x\" NAME=\"y\"", "", L"", no_path},
        {"a quoted key counts", "\"path\" = \"q\"", "", L"q", ""},
        {"escapes inside quotes", R"(name="a \"b\" c\\d\e")", "a \"b\" c\\d\\e", L"", no_path},
        {"backslashes of a Windows path stay", R"(path="C:\Mods\x")", "", LR"(C:\Mods\x)", ""},
        {"a missing closing quote ends at the text's end", "path=\"open", "", L"open", ""},
        {"an empty text", "", "", L"", no_path},
        {"an empty path", "path=\"\"", "", L"", no_path},
        {"a key without a value", "name = { path = x }", "", L"", no_path},
        {"glued tokens", "name=\"a\"path=b{}", "a", L"b", ""},
    };
    for (const Case& c : cases) {
        const trevn::EnabledMod mod = trevn::parse_mod_descriptor(c.text);
        EXPECT_EQ(mod.name, c.name) << c.label;
        EXPECT_EQ(mod.folder.native(), c.folder) << c.label;
        EXPECT_EQ(mod.problem, c.problem) << c.label;
    }
}

TEST(ModDescriptor, ReplacesInvalidUtf8) {
    const trevn::EnabledMod mod =
        trevn::parse_mod_descriptor("name=\"Caf\xE9 \xC3\xA9\"\npath=\"mod/\xFFx\"\n");
    EXPECT_EQ(mod.name, "Caf\xEF\xBF\xBD \xC3\xA9");
    EXPECT_EQ(mod.folder.native(), L"mod/\uFFFDx");

    const trevn::EnabledMod zipped = trevn::parse_mod_descriptor("archive=\"\xC0\xAF.zip\"");
    EXPECT_EQ(zipped.problem,
              "a zipped mod (archive = \"\xEF\xBF\xBD\xEF\xBF\xBD.zip\"); plugins load only from "
              "a mod folder");
}

TEST(ValidUtf8, KeepsValidTextAndReplacesEachBadByte) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string bad = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\x80z", "a" + bad + "z"},
        {"\xC3", bad},                                // cut short at the end
        {"\xC3z", bad + "z"},                         // cut short before another character
        {"\xC0\x80", bad + bad},                      // overlong NUL
        {"\xE0\x80\xAF", bad + bad + bad},            // overlong slash
        {"\xED\xA0\x80", bad + bad + bad},            // an encoded surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // above U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},     // U+10FFFF itself
        {"\xFE\xFF", bad + bad},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::valid_utf8(c.text), c.expected) << c.text;
        // Valid exactly when nothing had to be replaced.
        EXPECT_EQ(trevn::is_valid_utf8(c.text), c.text == c.expected) << c.text;
    }
}

TEST(WorkshopId, ComesFromTheContentFolderOfTheGame) {
    struct Case {
        std::wstring folder;
        std::string expected;
    };
    const Case cases[] = {
        {LR"(D:\Steam\steamapps\workshop\content\236850\1234567)", "1234567"},
        {L"D:/Steam/steamapps/workshop/content/236850/1234567/", "1234567"},
        {LR"(D:\Steam\steamapps\workshop\CONTENT\236850\42)", "42"},
        {LR"(D:\Steam\steamapps\workshop\content\236850\12x4)", ""},
        {LR"(D:\Steam\steamapps\workshop\content\236851\1234)", ""},
        {LR"(D:\Steam\steamapps\workshop\contents\236850\1234)", ""},
        {LR"(D:\x\content\236850\1234\sub\..)", "1234"},
        {LR"(content\236850\77)", "77"},
        {LR"(236850\77)", ""},
        {LR"(D:\mods\my_mod)", ""},
        {L"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::workshop_id_of_mod_folder(c.folder), c.expected)
            << trevn::utf8_from_wide(c.folder);
    }
}

// A user folder with a playset of every kind of entry.
struct UserFolderFixture {
    TempFolder user;
    TempFolder library;  // stands for a Steam library elsewhere on the disk

    UserFolderFixture() {
        const std::string workshop =
            generic(library / L"steamapps/workshop/content/236850/1234567") + "/";
        user.write(L"dlc_load.json",
                   "{\"disabled_dlcs\":[],\"enabled_mods\":[\"mod/local.mod\","
                   "\"mod/ugc_1234567.mod\",\"mod/zip.mod\",\"mod/../mod/./ugc_404.mod\","
                   "\"mod/nameless.mod\",\"mod/nopath.mod\",\"mod/up.mod\",\"mod/caf\xE9.mod\"]}");
        user.write(L"mod/local.mod",
                   "name=\"Local Mod\"\npath=\"mod/local\"\ntags={\n\t\"Fun\"\n}\n");
        user.write(L"mod/ugc_1234567.mod", "name=\"Workshop Mod\"\npath=\"" + workshop + "\"\n");
        user.write(L"mod/zip.mod", "name=\"Zipped\"\narchive=\"mod/zip.zip\"\n");
        user.write(L"mod/nameless.mod", "path=\"mod/nameless\"\n");
        user.write(L"mod/nopath.mod", "name=\"No Path\"\n");
        user.write(L"mod/up.mod", "name=\"Up\"\npath=\"../elsewhere/./up\"\n");
        // Raw bytes that are not UTF-8 name the file as the system decodes them.
        user.write(L"mod/caf\uFFFD.mod", "name=\"Caf\xE9\"\npath=\"mod/cafe\"\n");
    }

    static std::string generic(const fs::path& path) {
        std::string text = utf8(path);
        for (char& c : text) {
            if (c == '\\') c = '/';
        }
        return text;
    }
};

TEST(Playset, ReadsEveryEnabledModInOrder) {
    UserFolderFixture fixture;
    const fs::path& user = fixture.user.path();
    const trevn::Playset playset = trevn::read_enabled_mods(user);

    EXPECT_EQ(playset.user_folder, user);
    EXPECT_TRUE(playset.has_dlc_load);
    EXPECT_EQ(playset.note, "");
    ASSERT_EQ(playset.mods.size(), 8u);

    struct Expected {
        std::string entry;
        std::string name;
        std::string workshop_id;
        fs::path folder;
        std::string problem;
    };
    const Expected expected[] = {
        {"mod/local.mod", "Local Mod", "", user / L"mod\\local", ""},
        {"mod/ugc_1234567.mod", "Workshop Mod", "1234567",
         fixture.library / L"steamapps\\workshop\\content\\236850\\1234567\\", ""},
        {"mod/zip.mod", "Zipped", "", fs::path(),
         "a zipped mod (archive = \"mod/zip.zip\"); plugins load only from a mod folder"},
        {"mod/../mod/./ugc_404.mod", "ugc_404.mod", "", fs::path(),
         "cannot read the descriptor " + utf8(user / L"mod\\ugc_404.mod")},
        {"mod/nameless.mod", "nameless.mod", "", user / L"mod\\nameless", ""},
        {"mod/nopath.mod", "No Path", "", fs::path(), "the descriptor has no path"},
        {"mod/up.mod", "Up", "", user.parent_path() / L"elsewhere\\up", ""},
        // The entry is stored in trust.toml when the plugin is approved: it must be UTF-8.
        {"mod/caf\xEF\xBF\xBD.mod", "Caf\xEF\xBF\xBD", "", user / L"mod\\cafe", ""},
    };
    for (std::size_t i = 0; i < playset.mods.size(); ++i) {
        const trevn::EnabledMod& mod = playset.mods[i];
        const Expected& want = expected[i];
        EXPECT_EQ(mod.entry, want.entry) << i;
        EXPECT_EQ(mod.name, want.name) << i;
        EXPECT_EQ(mod.workshop_id, want.workshop_id) << i;
        EXPECT_EQ(mod.folder.native(), want.folder.native()) << i;
        EXPECT_EQ(mod.problem, want.problem) << i;
    }
}

TEST(Playset, ResolvesDescriptorPathsAgainstTheUserFolder) {
    struct Case {
        std::string path;
        std::wstring expected;  // a leading "~" stands for the user folder
    };
    const Case cases[] = {
        {"mod/a", L"~\\mod\\a"},
        {"./mod//b/../c", L"~\\mod\\c"},
        {"D:/mods/d", L"D:\\mods\\d"},
        {"d:\\mods\\e", L"d:\\mods\\e"},
        {R"(\\mods\\j)", L"~root\\mods\\j"},  // the user folder's drive
    };
    for (const Case& c : cases) {
        TempFolder user;
        user.write(L"dlc_load.json", R"({"enabled_mods":["mod/x.mod"]})");
        user.write(L"mod/x.mod", "path=\"" + c.path + "\"");
        const trevn::Playset playset = trevn::read_enabled_mods(user.path());
        ASSERT_EQ(playset.mods.size(), 1u) << c.path;
        std::wstring expected = c.expected;
        if (expected.starts_with(L"~root")) {
            expected = user.path().root_name().native() + expected.substr(5);
        } else if (expected.starts_with(L'~')) {
            expected = user.path().native() + expected.substr(1);
        }
        EXPECT_EQ(playset.mods[0].folder.native(), expected) << c.path;
        EXPECT_EQ(playset.mods[0].problem, "") << c.path;
    }
}

// A network share or a device is never a mod's place, neither as a playset entry (which the
// path operator would move onto the user folder's drive) nor as a descriptor's path. The
// long-path form of a drive is a folder of this machine.
TEST(Playset, RefusesNetworkAndDevicePaths) {
    const std::string descriptor_problem =
        "its path is a network or device path; mods are read only from this machine's folders";
    const std::string entry_problem =
        "a network or device path; mods are read only from this machine's folders";
    TempFolder user;
    user.write(L"dlc_load.json",
               R"({"enabled_mods":["mod/a.mod","mod/b.mod","mod/c.mod","mod/d.mod",)"
               R"("mod/e.mod","mod/f.mod",)"
               R"("\\\\192.0.2.1\\share\\remote.mod","//./nul","\\??\\C:\\x.mod",)"
               R"("\\\\?\\UNC\\host\\share\\x.mod","mod/long.mod"]})");
    user.write(L"mod/a.mod", R"(name="A" path="\\\\server\\share\\a")");  // escaped in quotes
    user.write(L"mod/b.mod", "name=\"B\" path=\"//server/share/b\"");
    user.write(L"mod/c.mod", R"(name="C" path="\\\\?\\UNC\\server\\share\\c")");
    user.write(L"mod/d.mod", R"(name="D" path="\\\\.\\PhysicalDrive0")");
    user.write(L"mod/e.mod", R"(name="E" path="\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\e")");
    user.write(L"mod/f.mod", R"(name="F" path="\\\\?\\Volume{0a1b2c3d-0000-0000-0000-0}\\f")");
    const fs::path long_folder = fs::path(L"\\\\?\\" + user.path().native()) / L"mods\\long";
    std::string escaped;
    for (const char c : utf8(long_folder)) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    user.write(L"mod/long.mod", "name=\"Long\" path=\"" + escaped + "\"");
    const trevn::Playset playset = trevn::read_enabled_mods(user.path());
    ASSERT_EQ(playset.mods.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_TRUE(playset.mods[i].folder.empty()) << i;
        EXPECT_EQ(playset.mods[i].problem, i < 6 ? descriptor_problem : entry_problem) << i;
    }
    EXPECT_EQ(playset.mods[6].entry, R"(\\192.0.2.1\share\remote.mod)");
    EXPECT_EQ(playset.mods[10].problem, "");
    EXPECT_EQ(playset.mods[10].folder.native(), long_folder.native());
}

// Each mod counts once, where it is first listed, and at most `most` are read; the first few
// left out are named.
TEST(Playset, TakesEachModOnceUpToTheCap) {
    TempFolder user;
    user.write(L"dlc_load.json",
               R"({"enabled_mods":["mod/a.mod","mod/b.mod","MOD\\A.mod","mod/a.mod",)"
               R"("mod/c.mod","mod/d.mod","mod/b.mod","mod/e.mod","mod/f.mod","mod/g.mod"]})");
    for (const char mod : std::string("abcdefg")) {
        user.write(L"mod/" + std::wstring(1, static_cast<wchar_t>(mod)) + L".mod",
                   "path=\"mod/" + std::string(1, mod) + "\"");
    }
    const trevn::Playset all = trevn::read_enabled_mods(user.path());
    ASSERT_EQ(all.mods.size(), 7u);
    EXPECT_EQ(all.mods[2].entry, "mod/c.mod");
    EXPECT_EQ(all.repeated, 3u);
    EXPECT_EQ(all.left_out, 0u);
    EXPECT_TRUE(all.first_left_out.empty());
    const trevn::Playset capped = trevn::read_enabled_mods(user.path(), 2);
    ASSERT_EQ(capped.mods.size(), 2u);
    EXPECT_EQ(capped.mods[1].entry, "mod/b.mod");
    EXPECT_EQ(capped.left_out, 5u);
    EXPECT_EQ(capped.first_left_out,
              (std::vector<std::string>{"mod/c.mod", "mod/d.mod", "mod/e.mod"}));
    EXPECT_EQ(trevn::kMostEnabledMods, 2048u);
}

// Other spellings of one descriptor, and other descriptors of one folder, are one mod: the
// first one listed.
TEST(Playset, SpellingsOfOneModAreOneMod) {
    TempFolder user;
    user.write(L"dlc_load.json",
               R"({"enabled_mods":["mod/x.mod","mod//x.mod","mod/./x.mod","Mod/sub/../X.MOD",)"
               R"("mod\\x.mod","mod/y.mod","mod/z.mod","mod/w.mod","mod/other.mod"]})");
    user.write(L"mod/x.mod", "name=\"X\" path=\"mod/x\"");
    user.write(L"mod/y.mod", "name=\"Y\" path=\"mod/shared\"");
    user.write(L"mod/z.mod", "name=\"Z\" path=\"mod//SHARED/\"");
    user.write(L"mod/w.mod", "name=\"W\" path=\"" + UserFolderFixture::generic(user.path()) +
                                 "/mod/./shared\"");
    user.write(L"mod/other.mod", "name=\"Other\" path=\"mod/other\"");
    const trevn::Playset playset = trevn::read_enabled_mods(user.path(), 3);
    ASSERT_EQ(playset.mods.size(), 3u);
    EXPECT_EQ(playset.mods[0].name, "X");
    EXPECT_EQ(playset.mods[1].name, "Y");
    EXPECT_EQ(playset.mods[2].name, "Other");
    EXPECT_EQ(playset.repeated, 6u);
    EXPECT_EQ(playset.left_out, 0u);
}

// The loader's and the manager's reader of the table that every reader of the playset reads
// alike.
TEST(Playset, EverySpellingIsReadAsEveryReaderReadsIt) {
    const trevn::test::PlaysetSpellings spellings;
    for (const trevn::test::SpellingRow& row : spellings.rows()) {
        const trevn::Playset playset = trevn::read_enabled_mods(spellings.prepare(row));
        trevn::test::SpellingReading reading;
        for (const trevn::EnabledMod& mod : playset.mods) {
            if (trevn::test::is_refusal_text(mod.problem)) ++reading.refused;
            if (!mod.folder.empty()) spellings.add_folder(reading, mod.folder.native());
        }
        EXPECT_EQ(reading, row.expected) << row.what << ": " << trevn::test::spelling_text(reading);
    }
}

// Past the cap, a mod taken before and listed again in another spelling is a repeat, not a
// mod left out.
TEST(Playset, ARepeatPastTheCapIsNotLeftOut) {
    const trevn::test::PlaysetSpellings spellings;
    const trevn::Playset playset =
        trevn::read_enabled_mods(spellings.prepare_past_the_cap(trevn::kMostEnabledMods));
    EXPECT_EQ(playset.mods.size(), trevn::kMostEnabledMods);
    EXPECT_EQ(playset.repeated, 3u);
    EXPECT_EQ(playset.left_out, 1u);
    EXPECT_EQ(playset.first_left_out, std::vector<std::string>{"m/left.mod"});
}

// A path as long as a descriptor or dlc_load.json may hold (1 MiB) is made whole, judged and
// keyed in one pass: the start it is read in waits a bounded time, not the square of its
// names.
TEST(Playset, APathOfAMebibyteCostsALinearPass) {
    std::string names;
    while (names.size() < 1000000) names += "a/";
    std::string parents;
    while (parents.size() < 1000000) parents += "b/../";
    const std::string too_long = "longer than the 32,767 characters Windows opens";
    struct Case {
        const char* what;
        std::string playset;
        std::string descriptor;
        std::string problem;  // a part of the mod's problem
    };
    const Case cases[] = {
        {"an entry of dlc_load.json", "{\"enabled_mods\":[\"mod/" + names + "x.mod\"]}", "",
         too_long},
        {"a descriptor's path", R"({"enabled_mods":["mod/x.mod"]})",
         "name=\"Long\"\npath=\"" + names + "m\"\n", too_long},
        // Folded to a short path, which is a mod's folder like any other.
        {"a descriptor's path of parents", R"({"enabled_mods":["mod/x.mod"]})",
         "path=\"" + parents + "m\"\n", ""},
    };
    for (const Case& c : cases) {
        TempFolder user;
        user.write(L"dlc_load.json", c.playset);
        if (!c.descriptor.empty()) user.write(L"mod/x.mod", c.descriptor);
        ASSERT_LE(c.playset.size(), 1048576u) << c.what;
        ASSERT_LE(c.descriptor.size(), 1048576u) << c.what;
        trevn::Playset playset;
        const double seconds =
            trevn::test::cpu_seconds_of([&] { playset = trevn::read_enabled_mods(user.path()); });
        ASSERT_EQ(playset.mods.size(), 1u) << c.what;
        const std::string& problem = playset.mods[0].problem;
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.what;
            EXPECT_EQ(playset.mods[0].folder, user / L"m") << c.what;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos)
                << c.what << ": " << problem.substr(0, 200);
        }
        EXPECT_LT(seconds, trevn::test::linear_limit(names, 2000)) << c.what;
        std::printf("%s: %.3f s of processor time\n", c.what, seconds);
    }
}

TEST(Playset, NotesWhyThePlaysetCannotBeRead) {
    TempFolder user;
    EXPECT_FALSE(trevn::read_enabled_mods(fs::path()).has_dlc_load);

    const trevn::Playset none = trevn::read_enabled_mods(user.path());
    EXPECT_FALSE(none.has_dlc_load);
    EXPECT_EQ(none.note, "");
    EXPECT_TRUE(none.mods.empty());

    const fs::path file = user.write(L"dlc_load.json", R"({"enabled_mods": "mod/a.mod"})");
    const trevn::Playset broken = trevn::read_enabled_mods(user.path());
    EXPECT_TRUE(broken.has_dlc_load);
    EXPECT_EQ(broken.note, utf8(file) + ": enabled_mods is not an array");
    EXPECT_TRUE(broken.mods.empty());

    user.write(L"dlc_load.json", std::string(1048577, ' '));
    const trevn::Playset large = trevn::read_enabled_mods(user.path());
    EXPECT_TRUE(large.has_dlc_load);
    EXPECT_EQ(large.note, "cannot read " + utf8(file));

    TempFolder folder_instead;
    CreateDirectoryW((folder_instead / L"dlc_load.json").c_str(), nullptr);
    const trevn::Playset unreadable = trevn::read_enabled_mods(folder_instead.path());
    EXPECT_TRUE(unreadable.has_dlc_load);
    EXPECT_EQ(unreadable.note, "cannot read " + utf8(folder_instead / L"dlc_load.json"));
}

TEST(Playset, MissingUserFolderGivesAnEmptyPlayset) {
    TempFolder parent;
    const trevn::Playset playset = trevn::read_enabled_mods(parent / L"not there");
    EXPECT_FALSE(playset.has_dlc_load);
    EXPECT_EQ(playset.note, "");
    EXPECT_TRUE(playset.mods.empty());
}

}  // namespace
