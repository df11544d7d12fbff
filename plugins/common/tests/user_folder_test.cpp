#include "plugins/common/user_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trevn::plugin_kit {
namespace {

TEST(UserFolder, UserdirArgumentFollowsItsQuotingRule) {
    struct Case {
        const wchar_t* line;
        bool quote_before;
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        {L"eu4.exe -userdir=C:\\Games\\EU -debug", false, L"C:\\Games\\EU"},
        {L"eu4.exe -userdir=\"C:\\My Games\\EU\" -debug", false, L"C:\\My Games\\EU"},
        {L"eu4.exe -userdir=\"C:\\never closed", false, L"C:\\never closed"},
        {L"eu4.exe -userdir=D:\\a\tb", false, L"D:\\a"},
        {L"eu4.exe -userdir=", false, L""},
        {L"eu4.exe -userdir= -debug", false, L""},
        {L"eu4.exe x-userdir=D:\\anywhere", false, L"D:\\anywhere"},
        {L"eu4.exe -userdir=A -userdir=B", false, L"A"},
        {L"eu4.exe -UserDir=C:\\x", false, std::nullopt},
        {L"eu4.exe -debug", false, std::nullopt},
        {L"", false, std::nullopt},
        // A quote before the option quotes the value only under that rule.
        {L"eu4.exe \"-userdir=C:\\My Games\" -debug", true, L"C:\\My Games"},
        {L"eu4.exe \"-userdir=C:\\My Games\" -debug", false, L"C:\\My"},
        {L"\"-userdir=C:\\at the start\"", true, L"C:\\at the start"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(userdir_argument(c.line, c.quote_before), c.expected) << c.line;
    }
}

const char* g_user_dir = nullptr;
int g_user_dir_calls = 0;
const char* answer_user_dir() {
    ++g_user_dir_calls;
    return g_user_dir;
}

TEST(UserFolder, TheGamePluginAnswersFirstWhenAskedAndItsTableHasTheSlot) {
    TrevnGameApi game{};
    game.size = sizeof game;
    game.user_dir = answer_user_dir;
    const UserFolderRule ask{true, false};
    const std::wstring_view line = L"eu4.exe -userdir=D:\\from the line";

    g_user_dir = "C:\\Users\\J\xC3\xA9r\xC3\xB4me\\EU";  // UTF-8, as the game plugin answers
    EXPECT_EQ(user_folder(&game, ask, line), L"C:\\Users\\J\u00e9r\u00f4me\\EU");

    // An empty or missing answer, an older table and a rule that does not ask: the line.
    g_user_dir = "";
    EXPECT_EQ(user_folder(&game, ask, line), L"D:\\from");
    g_user_dir = nullptr;
    EXPECT_EQ(user_folder(&game, ask, line), L"D:\\from");
    g_user_dir = "C:\\unused";
    g_user_dir_calls = 0;
    game.size = 104;
    EXPECT_EQ(user_folder(&game, ask, line), L"D:\\from");
    game.size = sizeof game;
    EXPECT_EQ(user_folder(&game, {false, false}, line), L"D:\\from");
    EXPECT_EQ(user_folder(nullptr, ask, line), L"D:\\from");
    EXPECT_EQ(g_user_dir_calls, 0);
    game.user_dir = nullptr;
    EXPECT_EQ(user_folder(&game, ask, line), L"D:\\from");
}

TEST(UserFolder, WithoutGameOrOptionTheDocumentsFolderIsTaken) {
    const std::wstring documents = documents_user_folder();
    EXPECT_EQ(user_folder(nullptr, {}, L"eu4.exe -debug"), documents);
    if (!documents.empty()) {
        EXPECT_TRUE(documents.ends_with(L"\\Paradox Interactive\\Europa Universalis IV"))
            << documents.size();
    }
}

}  // namespace
}  // namespace trevn::plugin_kit
