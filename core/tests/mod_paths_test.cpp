#include "core/plan/mod_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"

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
