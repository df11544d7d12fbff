/*
 * Checks the manager's small Windows helpers against fixed expectations: which links count as
 * https, how the restart parameters are quoted, the user agent text, the program's own path and
 * the shell shortcuts. The plain functions are called directly and compared with literal strings.
 * The shortcut cases use a fixture that opens COM before the case and closes it afterwards, and
 * they work on files in a temporary folder.
 */
#include "manager/shell/shell.h"

#include <gtest/gtest.h>

#include <cwctype>

#include "core/base/executable_path.h"
#include "core/tests/temp_folder.h"
#include "manager/shell/shortcut.h"

namespace trevn::manager {
namespace {

TEST(Links, OnlySecureLinksOpen) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/trevn", true},
        {"http://example.org", false},
        {"HTTPS://example.org", false},
        {"Https://example.org", false},
        {" https://example.org", false},
        {"https:/example.org", false},
        {"file:///C:/Windows", false},
        {"", false},
        {"https://", false},
        {"https://example.org/a b", false},
        {"https://x/\"&calc", false},
        {"https://x/^", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_https_link(c.address), c.opens) << c.address;
}

TEST(ElevatedRestart, QuotesTheFolder) {
    EXPECT_EQ(elevated_parameters(L"C:\\Games\\EU4"), L"--game \"C:\\Games\\EU4\"");
    // A trailing backslash would escape the closing quote: it is doubled.
    EXPECT_EQ(elevated_parameters(L"D:\\"), L"--game \"D:\\\\\"");
    EXPECT_EQ(elevated_parameters(L"C:\\Program Files\\EU4\\"),
              L"--game \"C:\\Program Files\\EU4\\\\\"");
}

TEST(UserAgent, NamesTheManagerAndItsVersion) {
    EXPECT_EQ(user_agent(), L"TrevnManager/1.27.0");
    // Two calls have to give the same object, so the text is built once and a pointer into it
    // stays valid.
    EXPECT_EQ(&user_agent(), &user_agent());
}

TEST(OwnPath, IsThisProgram) {
    const std::wstring path = executable_path();
    EXPECT_TRUE(path.ends_with(L"manager_tests.exe")) << path;
}

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
    test::TempFolder folder;
};

TEST_F(Shortcuts, PointsToTheProgramWhateverTheCase) {
    const auto program = folder.write("Game/TrevnManager.exe", "x");
    const auto shortcut = folder / "Trevn Manager.lnk";
    std::string error;
    ASSERT_TRUE(create_shortcut(shortcut, program, error)) << error;
    EXPECT_TRUE(shortcut_points_to(shortcut, program));
    std::wstring upper = program.wstring();
    // Windows compares file names without case, so the upper-cased path still names the same
    // program.
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_TRUE(shortcut_points_to(shortcut, upper));
    EXPECT_FALSE(shortcut_points_to(shortcut, folder / "Game/eu4.exe"));
    EXPECT_FALSE(shortcut_points_to(folder / "missing.lnk", program));

    // The order matters: the call for another program has to leave the link in place, and then the
    // call for its real target removes it.
    remove_shortcut_if_ours(shortcut, folder / "Other/TrevnManager.exe");
    EXPECT_TRUE(test::TempFolder::exists(shortcut));
    remove_shortcut_if_ours(shortcut, program);
    EXPECT_FALSE(test::TempFolder::exists(shortcut));
}

TEST_F(Shortcuts, EmptyPathGivesTheWindowsMessage) {
    std::string error;
    EXPECT_FALSE(create_shortcut({}, folder / "x.exe", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace trevn::manager
