#include "core/plan/mod_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/tests/thread_time.h"

namespace {

// Judged on the text alone: nothing here opens a path.
TEST(ModPaths, NetworkAndDevicePathsAreToldFromThisMachinesFolders) {
    struct Case {
        const wchar_t* path;
        bool refused;
    };
    const Case cases[] = {
        {LR"(\\192.0.2.1\share\x.mod)", true},
        {L"//host/share/m", true},
        {LR"(\/host\share)", true},
        {LR"(\\?\UNC\host\share\m)", true},
        {LR"(\\.\C:\mods\m)", true},
        {LR"(\\.\PhysicalDrive0)", true},
        {LR"(\\?\GLOBALROOT\Device\HarddiskVolume1\m)", true},
        {LR"(\\?\Volume{0a1b2c3d-0000-0000-0000-000000000000}\m)", true},
        {LR"(\??\C:\mods\m)", true},
        {LR"(\\?\C:mods)", true},  // no root after the drive: not the long form of a folder
        {LR"(\\?\CC:\m)", true},
        {L"//?/C:/mods/m", true},  // only the exact prefix skips Windows' own parsing
        // Judged once whole: ".." climbs neither above a drive's root nor above \\?\ and a
        // share's or a device's root, so that the kind of path cannot change.
        {LR"(\\?\C:\..\..\host\share\m)", false},
        {LR"(\\?\C:\..\..\?\UNC\host\share\m)", false},
        {LR"(\\?\UNC\..\..\C:\m)", true},
        {LR"(\\?\GLOBALROOT\..\C:\m)", true},
        {LR"(\\.\..\C:\m)", true},
        {LR"(C:\mods\..\..\..\m)", false},
        // Names that Windows opens as devices, whatever extension, dots or blanks follow.
        {L"COM1", true},
        {L"mod/AUX", true},
        {LR"(C:\u\mod\nul)", true},
        {L"aux.txt", true},
        {L"mod/Com9.mod", true},
        {L"mod/NUL .mod", true},
        {L"mod/con.", true},
        {L"mod/prn  ", true},
        {L"lpt\u00B9", true},
        {L"CONOUT$", true},
        {L"mod/nul/../x.mod", false},  // a name folded away is no name of the path
        {L"mod/COM10", false},
        {L"mod/nully.mod", false},
        {L"mod/auxiliary", false},
        {LR"(\\?\C:\mods\m)", false},
        {LR"(\\?\z:\)", false},
        {LR"(\\?\Z:)", false},
        {LR"(C:\mods\m)", false},
        {L"d:/mods/m", false},
        {L"mod/x.mod", false},
        {LR"(\mods\m)", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::is_network_or_device_path(c.path), c.refused)
            << trevn::utf8_from_wide(c.path);
    }
}

// A path joined to its folder and made whole in one pass, as Windows reads it.
TEST(ModPaths, PathsAreJoinedAndMadeWholeAsWindowsReadsThem) {
    struct Case {
        const wchar_t* folder;
        const wchar_t* path;
        const wchar_t* whole;
    };
    const Case cases[] = {
        {LR"(C:\u)", L"mod/x.mod", LR"(C:\u\mod\x.mod)"},
        {LR"(C:\u\)", L"./mod//b/../c", LR"(C:\u\mod\c)"},
        {LR"(C:\u)", L"../../../x", LR"(C:\x)"},
        {LR"(C:\u)", L"D:/mods/d", LR"(D:\mods\d)"},
        {LR"(C:\u)", LR"(\mods\j)", LR"(C:\mods\j)"},
        {LR"(C:\u)", L"c:mods", LR"(C:\u\mods)"},
        {LR"(C:\u)", L"D:mods", L"D:mods"},
        {L"", L"a/b/", LR"(a\b\)"},
        {L"", L"a/b/..", LR"(a\)"},
        {L"", L"a/..", L"."},
        {L"", L"../a/./..", L".."},
        {L"", LR"(C:..\a)", LR"(C:..\a)"},
        // Trailing dots and blanks go from each name; a name of nothing else is none.
        {LR"(C:\u)", L"mod./x.mod. . ", LR"(C:\u\mod\x.mod)"},
        {LR"(C:\u)", L"mod/ x /...", LR"(C:\u\mod\ x\)"},
        // The long form of a drive: ".." stops at its root, a root alone stays on its drive.
        {LR"(\\?\C:\u)", L"mod/../../../../host/share/m.mod", LR"(\\?\C:\host\share\m.mod)"},
        {L"", LR"(\\?\C:\..\..\?\UNC\host\share\m)", LR"(\\?\C:\?\UNC\host\share\m)"},
        {LR"(\\?\C:\u)", LR"(\x)", LR"(\\?\C:\x)"},
        {LR"(\\?\C:\u)", L"C:x", LR"(\\?\C:\u\x)"},
        {L"", LR"(\\?\Z:)", LR"(\\?\Z:\)"},
        // A share's and a device's root hold.
        {LR"(\\server\share\eu4)", LR"(..\..\..\x)", LR"(\\server\share\x)"},
        {LR"(\\server\share\eu4)", LR"(\x)", LR"(\\server\share\x)"},
        {L"", LR"(\\?\UNC\host\share\..\..\x)", LR"(\\?\UNC\host\share\x)"},
        {L"", L"//?/C:/x", LR"(\\.\C:\x)"},
        {L"", LR"(\??\C:\..\x)", LR"(\??\C:\x)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trevn::whole_path(c.folder, c.path), c.whole)
            << trevn::utf8_from_wide(c.folder) << " + " << trevn::utf8_from_wide(c.path);
    }
}

// A user folder on this machine reads mods from its drives only; one on a share (a redirected
// Documents folder) reads from that share too, as the game does, but from no other.
TEST(ModPaths, TheJudgeRefusesOtherMachinesDevicesAndNulCharacters) {
    using trevn::PathRefusal;
    struct Case {
        const wchar_t* user_folder;
        std::wstring written;
        PathRefusal refusal;
    };
    const Case cases[] = {
        {LR"(C:\u)", L"mod/x.mod", PathRefusal::none},
        {LR"(C:\u)", LR"(\\?\C:\..\..\host\share\m)", PathRefusal::none},
        {LR"(\\?\C:\u)", L"mod/../../../../host/share/m.mod", PathRefusal::none},
        {LR"(C:\u)", LR"(\\host\share\m)", PathRefusal::network_or_device},
        {LR"(C:\u)", LR"(\\?\UNC\host\share\m)", PathRefusal::network_or_device},
        {LR"(C:\u)", L"mod/COM1", PathRefusal::network_or_device},
        {LR"(C:\u)", std::wstring(L"mod/\0x", 6), PathRefusal::nul_character},
        {LR"(\\server\share\eu4)", L"mod/x.mod", PathRefusal::none},
        {LR"(\\server\share\eu4)", LR"(..\..\..\x)", PathRefusal::none},
        {LR"(\\server\share\eu4)", L"//SERVER/Share/mods/x", PathRefusal::none},
        {LR"(\\server\share\eu4)", LR"(\\server\other\x)", PathRefusal::network_or_device},
        {LR"(\\server\share\eu4)", LR"(\\?\UNC\server\share\x)", PathRefusal::network_or_device},
        {LR"(\\server\share\eu4)", L"mod/aux", PathRefusal::network_or_device},
        {LR"(\\server\share\eu4)", LR"(C:\mods\x)", PathRefusal::none},
    };
    for (const Case& c : cases) {
        const trevn::ModPathJudge judge(c.user_folder);
        EXPECT_EQ(judge.judge(c.written).refusal, c.refusal)
            << trevn::utf8_from_wide(c.user_folder) << " + " << trevn::utf8_from_wide(c.written);
    }
}

// A 1 MiB path, the most a descriptor or dlc_load.json holds, costs a pass over it, whatever
// its names: a normaliser that folds ".." by looking back over the path costs its square.
TEST(ModPaths, AMebibytePathCostsAPass) {
    const trevn::ModPathJudge judge(LR"(C:\u)");
    struct Case {
        const char* what;
        std::wstring path;
    };
    const auto repeated = [](std::wstring_view unit) {
        std::wstring path;
        while (path.size() < 1048576 - unit.size()) path += unit;
        return path;
    };
    const Case cases[] = {
        {"names", repeated(L"a/")},
        {"names and parents", repeated(L"b/../")},
        {"names with trailing dots", repeated(L"c.. ./")},
        {"parents", repeated(L"../")},
    };
    for (const Case& c : cases) {
        const std::string bytes = trevn::utf8_from_wide(c.path);
        double seconds = 0;
        std::wstring key;
        seconds = trevn::test::cpu_seconds_of([&] {
            const trevn::JudgedPath judged = judge.judge(c.path);
            key = trevn::mod_path_key(judged.path);
        });
        EXPECT_FALSE(key.empty()) << c.what;
        EXPECT_LT(seconds, trevn::test::linear_limit(bytes, 500)) << c.what;
        std::printf("%s: %.4f s of processor time\n", c.what, seconds);
    }
}

TEST(ModPaths, SpellingsOfOnePathHaveOneKey) {
    struct Case {
        std::vector<std::wstring> same;
    };
    const Case cases[] = {
        {{LR"(C:\u\mod\x.mod)", L"C:/u/mod//x.mod", L"C:/u/mod/./x.mod", LR"(c:\U\MOD\X.MOD)",
          L"C:/u/mod/sub/../x.mod", LR"(C:\u\mod\x.mod\)", LR"(\\?\C:\u\mod\x.mod)"}},
        // Letters beyond ASCII fold as the file system folds them.
        {{L"C:/Mods/\u00DCber", L"c:\\mods\\\u00FCber\\\\"}},
        {{LR"(\\host\share\m)", L"//HOST/share/./m/"}},
        {{LR"(C:\)", L"c:/", LR"(\\?\C:\)"}},
        // Windows drops trailing dots and blanks from each name.
        {{LR"(C:\u\mod\x.mod)", LR"(C:\u\mod\x.mod.)", LR"(C:\u\mod\x.mod )",
          LR"(C:\u\mod.\x.mod. . .)", LR"(C:\u\mod \.\x.mod..)"}},
        {{L"mod/a", L"MOD\\A\\"}},
    };
    for (const Case& c : cases) {
        const std::wstring first = trevn::mod_path_key(c.same.front());
        for (const std::wstring& other : c.same) {
            EXPECT_EQ(trevn::mod_path_key(other), first) << trevn::utf8_from_wide(other);
        }
    }
    struct Apart {
        const wchar_t* a;
        const wchar_t* b;
    };
    const Apart apart[] = {
        {L"C:/u/mod/x.mod", L"C:/u/mod/y.mod"},
        {LR"(\\host\share\m)", LR"(\host\share\m)"},
        {L"C:/u/a", L"D:/u/a"},
        {L"mod/a", L"mod/a.b"},
    };
    for (const Apart& c : apart) {
        EXPECT_NE(trevn::mod_path_key(c.a), trevn::mod_path_key(c.b))
            << trevn::utf8_from_wide(c.a) << " / " << trevn::utf8_from_wide(c.b);
    }
}

TEST(ModPaths, NamedListsQuoteTheFirstFew) {
    struct Case {
        std::vector<std::string> first;
        bool more;
        std::string text;
    };
    const Case cases[] = {
        {{"mod/x.mod"}, false, "'mod/x.mod'"},
        {{"a", "b", "c"}, true, "'a', 'b', 'c', \xE2\x80\xA6"},
        {{}, true, "\xE2\x80\xA6"},
        {{}, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trevn::named_list(c.first, c.more), c.text);
}

}  // namespace
