#include "plugins/common/user_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trevn::plugin_kit {
namespace {

// Every plugin reads -userdir= this way. Windows quotes an argument that holds a blank whole,
// so the quote comes before the option: the value is the whole folder, not its part before
// the blank.
TEST(UserFolder, UserdirArgumentIsReadWholeHoweverItIsQuoted) {
    struct Case {
        const wchar_t* line;
        std::optional<std::wstring> expected;
    };
    const Case cases[] = {
        // Quoted whole, as Windows quotes it; also at the line's start and at its end.
        {L"eu4.exe \"-userdir=C:\\a b\\c\" -debug", L"C:\\a b\\c"},
        {L"\"-userdir=C:\\at the start\"", L"C:\\at the start"},
        {L"\"C:\\Games\\EU 4\\eu4.exe\" \"-userdir=Z:\\EU4 tools\\user\"", L"Z:\\EU4 tools\\user"},
        // Quoted after the '='.
        {L"eu4.exe -userdir=\"C:\\a b\" -debug", L"C:\\a b"},
        // Unquoted: up to the next blank or tab, or the end of the line.
        {L"eu4.exe -userdir=C:\\Games\\EU -debug", L"C:\\Games\\EU"},
        {L"eu4.exe -userdir=D:\\a\tb", L"D:\\a"},
        {L"eu4.exe -debug -userdir=D:\\last", L"D:\\last"},
        // Empty, quoted or not.
        {L"eu4.exe -userdir=", L""},
        {L"eu4.exe -userdir= -debug", L""},
        {L"eu4.exe \"-userdir=\" -debug", L""},
        {L"eu4.exe -userdir=\"\" -debug", L""},
        // Twice: the first counts, quoted or not.
        {L"eu4.exe -userdir=A -userdir=B", L"A"},
        {L"eu4.exe \"-userdir=A b\" \"-userdir=C d\"", L"A b"},
        // A quote never closed runs to the end of the line.
        {L"eu4.exe -userdir=\"C:\\never closed", L"C:\\never closed"},
        {L"eu4.exe \"-userdir=C:\\never closed", L"C:\\never closed"},
        // Anywhere and case-sensitive, as the game takes it.
        {L"eu4.exe x-userdir=D:\\anywhere", L"D:\\anywhere"},
        {L"eu4.exe -UserDir=C:\\x", std::nullopt},
        {L"eu4.exe -debug", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(userdir_argument(c.line), c.expected) << c.line;
    }
}

const char* g_user_dir = nullptr;
int g_user_dir_calls = 0;
const char* answer_user_dir() {
    ++g_user_dir_calls;
    return g_user_dir;
}

TEST(UserFolder, TheGamePluginAnswersFirstWhenItsTableHasTheSlot) {
    TrevnGameApi game{};
    game.size = sizeof game;
    game.user_dir = answer_user_dir;
    const std::wstring_view line = L"eu4.exe -userdir=D:\\from the line";

    g_user_dir = "C:\\Users\\J\xC3\xA9r\xC3\xB4me\\EU";  // UTF-8, as the game plugin answers
    EXPECT_EQ(user_folder(&game, line), L"C:\\Users\\J\u00e9r\u00f4me\\EU");

    // An empty or missing answer, an older table and a plugin without the game: the line.
    g_user_dir = "";
    EXPECT_EQ(user_folder(&game, line), L"D:\\from");
    g_user_dir = nullptr;
    EXPECT_EQ(user_folder(&game, line), L"D:\\from");
    g_user_dir = "C:\\unused";
    g_user_dir_calls = 0;
    game.size = 104;
    EXPECT_EQ(user_folder(&game, line), L"D:\\from");
    game.size = sizeof game;
    EXPECT_EQ(user_folder(nullptr, line), L"D:\\from");
    EXPECT_EQ(g_user_dir_calls, 0);
    game.user_dir = nullptr;
    EXPECT_EQ(user_folder(&game, line), L"D:\\from");
}

TEST(UserFolder, WithoutGameOrOptionTheDocumentsFolderIsTaken) {
    const std::wstring documents = documents_user_folder();
    EXPECT_EQ(user_folder(nullptr, L"eu4.exe -debug"), documents);
    if (!documents.empty()) {
        EXPECT_TRUE(documents.ends_with(L"\\Paradox Interactive\\Europa Universalis IV"))
            << documents.size();
    }
}

}  // namespace
}  // namespace trevn::plugin_kit
