// The playset as the script-errors window reads it from temporary folders: its layers, where a
// file lies, the search of a word with its definitions and uses, and the links and places
// handed to the modder.
#include "playset.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/tests/playset_spellings.h"
#include "editor_links.h"
#include "link_handler_key.h"
#include "playset_fixture.h"
#include "playset_search.h"
#include "plugins/common/clipboard.h"

namespace log_throttle {
namespace {

using testing::TempTree;

// A hit as one line: "defined events/a.txt:3" or "used ...".
std::vector<std::string> hit_lines(const SearchResult& result) {
    std::vector<std::string> lines;
    for (const SearchHit& hit : result.hits) {
        lines.push_back(std::string(hit.definition ? "defined " : "used ") + hit.relative_path +
                        ":" + std::to_string(hit.line));
    }
    return lines;
}

// The game folder and two mods in the user folder: the second replaces events/ and has the
// last word on common/shared.txt.
struct ThreeLayers {
    TempTree tree;
    std::vector<PlaysetLayer> layers;

    ThreeLayers() {
        tree.write("user/dlc_load.json",
                   "{\"enabled_mods\":[\"mod/first.mod\", \"mod/nopath.mod\", \"mod/gone.mod\", "
                   "\"mod/second.mod\"],\"disabled_dlcs\":[]}");
        tree.write("user/mod/first.mod", "name=\"First\"\npath=\"mod/first\"\n");
        tree.write("user/mod/nopath.mod", "name=\"No path\"\n");
        tree.write("user/mod/second.mod",
                   "version=\"1\"\r\n\tname = \"Second \xE9t\xE9\"\n"
                   "replace_path=\"events\\\\\"\nreplace_path=\"/\"\nxpath=\"elsewhere\"\n"
                   "path=\"" +
                       trevn::utf8_from_wide(tree.path("second")) + "\"\n");
        tree.write("game/events/base.txt", "namespace = base\n");
        tree.write("game/events/sub/deep.txt", "x = { my_target }\n");
        tree.write("game/common/shared.txt", "a\n");
        tree.write("user/mod/first/common/shared.txt", "b\n");
        tree.write("user/mod/first/events/first.txt", "my_target\n");
        tree.write("second/common/shared.txt", "c\n");
        tree.write("second/common/only_second.txt", "d\n");
        layers =
            read_playset(tree.path("user/dlc_load.json"), tree.path("user"), tree.path("game"));
    }
};

TEST(Playset, LayersComeFromTheGameAndTheEnabledModsInOrder) {
    const ThreeLayers p;
    ASSERT_EQ(p.layers.size(), 3u);
    EXPECT_EQ(p.layers[0].name, "game");
    EXPECT_EQ(p.layers[0].folder, p.tree.path("game"));
    EXPECT_TRUE(p.layers[0].replace_paths.empty());
    EXPECT_EQ(p.layers[1].name, "First");
    EXPECT_EQ(p.layers[1].folder, p.tree.path("user") + L"\\mod\\first");
    // A name that is not UTF-8 is read as Windows-1252; an empty replace path is dropped.
    EXPECT_EQ(p.layers[2].name, "Second \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(p.layers[2].folder, p.tree.path("second"));
    EXPECT_EQ(p.layers[2].replace_paths, std::vector<std::string>{"events"});

    // Without the game folder, without the list, with a broken list: what can be read.
    EXPECT_EQ(read_playset(p.tree.path("user/dlc_load.json"), p.tree.path("user"), L"").size(), 2u);
    EXPECT_EQ(read_playset(p.tree.path("user/none.json"), p.tree.path("user"), L"g").size(), 1u);
    const TempTree broken;
    for (const char* text : {"", "{\"enabled_mods\"", "{\"enabled_mods\":[\"mod/first.mod\"",
                             "{enabled_mods:[\"mod/first.mod\"]}"}) {
        broken.write("dlc_load.json", text);
        EXPECT_EQ(read_playset(broken.path("dlc_load.json"), p.tree.path("user"), L"g").size(), 1u)
            << text;
    }
}

// A mod on a network share or a device is never a layer: its descriptor or folder is not
// opened, and the line that says so is the loader's. Each mod is one layer, however it is
// spelled; the long-path form of a local folder is a folder of this machine. Quoted texts of
// descriptors take \\ for a backslash, as the loader reads them.
TEST(Playset, NetworkPathsAreRefusedAndEachModIsOneLayer) {
    TempTree tree;
    const auto escaped = [](const std::wstring& path) {
        std::string text;
        for (const char c : trevn::utf8_from_wide(path)) {
            if (c == '\\') text += '\\';
            text += c;
        }
        return text;
    };
    const std::string far_away = escaped(L"\\\\?\\" + tree.path("far_away"));
    tree.write("far_away/events/e.txt", "x\n");
    tree.write("user/dlc_load.json",
               R"({"enabled_mods":["\\\\192.0.2.1\\share\\x.mod","//./nul","mod/share.mod",)"
               R"("mod/long.mod","mod//long.mod","MOD/./Long.mod","mod/copy.mod"]})");
    tree.write("user/mod/share.mod", R"(name="Share" path="\\\\host\\share\\m")");
    tree.write("user/mod/long.mod", "name=\"Long\" path=\"" + far_away + "\"");
    tree.write("user/mod/copy.mod",
               "name=\"Copy\" path=\"" + escaped(tree.path("far_away") + L"\\") + "\"");
    std::vector<std::string> refused;
    const std::vector<PlaysetLayer> layers =
        read_playset(tree.path("user/dlc_load.json"), tree.path("user"), L"", &refused);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name, "Long");
    const std::string entry = "a network or device path; mods are read only from this machine's "
                              "folders";
    EXPECT_EQ(refused, (std::vector<std::string>{
                           R"(mod \\192.0.2.1\share\x.mod: )" + entry, "mod //./nul: " + entry,
                           "mod mod/share.mod: its path is " + entry}));
    std::string full;
    std::string layer;
    EXPECT_TRUE(locate_file(layers, "events/e.txt", full, layer));
}

// The script-errors lookup's reader of the table that every reader of the playset reads
// alike: a file a message names is looked for in the mods the loader reads, in its order.
TEST(Playset, EverySpellingIsReadAsEveryReaderReadsIt) {
    const trevn::test::PlaysetSpellings spellings;
    for (const trevn::test::SpellingRow& row : spellings.rows()) {
        const std::filesystem::path user = spellings.prepare(row);
        std::vector<std::string> refused;
        const std::vector<PlaysetLayer> layers =
            read_playset((user / L"dlc_load.json").native(), user.native(), L"", &refused);
        trevn::test::SpellingReading reading;
        for (const PlaysetLayer& layer : layers) spellings.add_folder(reading, layer.folder);
        for (const std::string& line : refused) {
            if (trevn::test::is_refusal_text(line)) ++reading.refused;
        }
        EXPECT_EQ(reading, row.expected) << row.what << ": " << trevn::test::spelling_text(reading);
    }
}

TEST(Playset, DescriptorValuesFollowWhiteSpaceAndAnEqualsSign) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"path=\"a\"", {"a"}},
        {"name=\"x\"\n path = \"a\"\npath=\"b\"", {"a", "b"}},
        {"xpath=\"a\" mypath=\"b\"", {}},
        // The quote before the '=' belongs to something else.
        {"path \"a\" = \"b\"", {}},
        {"path=\"unclosed", {}},
        {"path=\"\"", {""}},
        // No depth: a value inside a block counts too.
        {"tags={ path=\"in\" }", {"in"}},
        {"path=", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(descriptor_values(c.text, "path"), c.values) << c.text;
    EXPECT_EQ(descriptor_value("name=\"n\" path=\"p\"", "path"), "p");
    EXPECT_EQ(descriptor_value("name=\"n\"", "path"), "");
    EXPECT_EQ(normalize_relative("\\\\events\\sub//"), "events/sub");
    EXPECT_EQ(normalize_relative("///"), "");
}

TEST(Playset, TheLastLayerWithTheFileWinsAndPathsStayInsideTheLayers) {
    const ThreeLayers p;
    std::string full;
    std::string layer;
    ASSERT_TRUE(locate_file(p.layers, "common/shared.txt", full, layer));
    EXPECT_EQ(layer, "Second \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(full, trevn::utf8_from_wide(p.tree.path("second")) + "\\common\\shared.txt");
    ASSERT_TRUE(locate_file(p.layers, "events\\base.txt", full, layer));
    EXPECT_EQ(layer, "game");

    p.tree.write("outside.txt", "x");
    for (const char* refused :
         {"", "missing.txt", "common", "../outside.txt", "events/../../outside.txt",
          "events/. ./x.txt", "C:outside.txt", "C:\\outside.txt", "/outside.txt",
          "\\\\server\\share\\x.txt", "common/shared.txt:stream"}) {
        full = "untouched";
        layer = "untouched";
        EXPECT_FALSE(locate_file(p.layers, refused, full, layer)) << refused;
        EXPECT_EQ(full, "untouched") << refused;
        EXPECT_EQ(layer, "untouched") << refused;
    }
    EXPECT_FALSE(locate_file({}, "common/shared.txt", full, layer));
}

TEST(PlaysetSearch, AReplacePathHidesOnlyTheFilesDirectlyInItsFolder) {
    const ThreeLayers p;
    const SearchResult result = search_playset(p.layers, "my_target", kWordTarget);
    // game/events/base.txt has no hit anyway; the first mod's events/first.txt is replaced by
    // the second mod, game/events/sub/deep.txt is not.
    EXPECT_EQ(hit_lines(result), std::vector<std::string>{"used events/sub/deep.txt:1"});
    EXPECT_EQ(result.uses, 1u);
    EXPECT_EQ(result.files, 1u);
}

TEST(PlaysetSearch, LinesCommentsWordBytesAndDefinitions) {
    struct Case {
        const char* what;
        std::string word;
        std::uint8_t kind;
        std::string file;  // in the folder of the kind
        std::vector<std::string> hits;
        std::uint64_t uses;
    };
    const Case cases[] = {
        {"twice on a line is one use, a comment none",
         "SWE",
         kWordTarget,
         "events/a.txt",
         {"used events/a.txt:2"},
         1},
        {"event_target_as saves the target",
         "capital",
         kWordTarget,
         "common/a.txt",
         {"defined common/a.txt:1", "used common/a.txt:2"},
         2},
        {"kind 1 stops at '.', kind 2 does not",
         "test",
         kWordTarget,
         "decisions/a.txt",
         {"used decisions/a.txt:1"},
         1},
        {"an id at depth 1 defines, deeper uses",
         "test.1",
         kWordScript,
         "events/a.txt",
         {"defined events/a.txt:2", "used events/a.txt:4"},
         2},
        {"a name at depth 2 defines",
         "test.2",
         kWordScript,
         "events/a.txt",
         {"defined events/a.txt:3", "used events/a.txt:6"},
         2},
        {"a mission's block at depth 1 defines",
         "swe_mission",
         kWordMission,
         "missions/a.txt",
         {"defined missions/a.txt:2", "used missions/a.txt:3"},
         2},
        {"history/countries is searched for kind 1",
         "ABC",
         kWordTarget,
         "history/countries/a.txt",
         {"used history/countries/a.txt:1"},
         1},
        {"kind 2 looks in events only", "ABC", kWordScript, "history/countries/a.txt", {}, 0},
        {"nothing for kind 0", "ABC", kWordNone, "events/a.txt", {}, 0},
    };
    const std::string texts[] = {
        "# SWE in a comment\nowner = SWE SWE # SWE\nSWEDEN = yes\n",
        "save_event_target_as = capital\nis_capital = event_target:capital\n",
        "test.1 = yes\nprotest = yes\n",
        "country_event = {\n\tid = test.1\n\toption = { name = test.2 }\n"
        "\timmediate = { id = test.1 }\n}\nname = test.2\n",
    };
    for (const Case& c : cases) {
        const TempTree tree;
        std::string text = texts[0];
        if (c.word == "capital") text = texts[1];
        if (c.word == "test") text = texts[2];
        if (c.word == "test.1" || c.word == "test.2") text = texts[3];
        if (c.word == "swe_mission")
            text = "swe_missions = {\n\tswe_mission = {\n\t\ttrigger = { swe_mission = yes }\n";
        if (c.word == "ABC") text = "ABC = { }\n";
        tree.write(c.file, text);
        tree.write(c.file + ".bak", text);  // not a .txt file
        const std::vector<PlaysetLayer> layers{{"game", tree.path(), {}}};
        const SearchResult result = search_playset(layers, c.word, c.kind);
        EXPECT_EQ(hit_lines(result), c.hits) << c.what;
        EXPECT_EQ(result.uses, c.uses) << c.what;
    }
}

TEST(PlaysetSearch, SixDefinitionsThenUsesUpToTenHitsAndEveryUseCounted) {
    const TempTree tree;
    std::string text;
    for (int i = 0; i < 8; ++i) text += "save_event_target_as = target\n";
    for (int i = 0; i < 12; ++i) text += "target = yes\n";
    tree.write("events/a.txt", text);
    tree.write("common/b.txt", "target = yes\n");
    const SearchResult result = search_playset({{"game", tree.path(), {}}}, "target", kWordTarget);
    ASSERT_EQ(result.hits.size(), 10u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(result.hits[i].definition) << i;
    for (int i = 6; i < 10; ++i) EXPECT_FALSE(result.hits[i].definition) << i;
    EXPECT_EQ(result.hits[6].line, 9);
    EXPECT_EQ(result.uses, 21u);
    EXPECT_EQ(result.files, 2u);
    EXPECT_EQ(result.hits[0].full_path, trevn::utf8_from_wide(tree.path()) + "\\events\\a.txt");
}

TEST(PlaysetSearch, AJunctionIsNotEntered) {
    const TempTree tree;
    tree.write("events/a.txt", "word\n");
    const std::wstring link = tree.path("events/loop");
    // A symbolic link to the folder itself: were it entered, the walk would never end.
    if (!CreateSymbolicLinkW(
            link.c_str(), tree.path("events").c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no symbolic links here: " << GetLastError();
    }
    const SearchResult result = search_playset({{"game", tree.path(), {}}}, "word", kWordScript);
    EXPECT_EQ(hit_lines(result), std::vector<std::string>{"used events/a.txt:1"});
    RemoveDirectoryW(link.c_str());
}

TEST(EditorLinks, LinksAndPlaces) {
    struct Case {
        const char* path;
        std::int32_t line;
        const char* link;
        const char* place;
    };
    const Case cases[] = {
        {"D:\\a\\b.txt", 12, "vscode://file/D:/a/b.txt:12", "D:\\a\\b.txt:12"},
        {"C:\\My Mods\\\xC3\xA9v\xC3\xA9nements.txt", 3,
         "vscode://file/C:/My%20Mods/%C3%A9v%C3%A9nements.txt:3",
         "C:\\My Mods\\\xC3\xA9v\xC3\xA9nements.txt:3"},
        {"events/a.txt", 0, "vscode://file/events/a.txt", "events/a.txt"},
        {"a#b?c%d&e+f", -4, "vscode://file/a%23b%3Fc%25d%26e%2Bf", "a#b?c%d&e+f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vscode_link(c.path, c.line), c.link) << c.path;
        EXPECT_EQ(place_text(c.path, c.line), c.place) << c.path;
    }
}

// The shell hands the link to the program of vscode:// links; without one, nothing opens it.
TEST(EditorLinks, TheShellOpensTheLinkWithItsProgram) {
    const TempTree tree;
    const std::wstring out = tree.path("link.txt");
    // A scheme of this test's own: the in-game test registers vscode:// at the same time.
    const std::string link = "trevn-test-link://file/C:/My%20Mods/a.txt:12";
    {
        const testing::LinkHandler handler(L"trevn-test-link",
                                           trevn::wide_from_utf8(TREVN_TEST_LINK_HANDLER), out);
        ASSERT_TRUE(handler.registered());
        ASSERT_TRUE(open_in_shell(trevn::wide_from_utf8(link)));
        std::string written;
        for (int i = 0; i < 100 && written.empty(); ++i) {
            written = read_file_text(out);
            if (written.empty()) Sleep(100);
        }
        EXPECT_EQ(written, link);
    }
    EXPECT_FALSE(open_in_shell(trevn::wide_from_utf8(link)));
}

// The clipboard's text as Unicode, and whether `owner` owns it; empty when it cannot be had.
std::wstring clipboard_text_owned_by(HWND owner) {
    if (!OpenClipboard(nullptr)) return {};
    std::wstring text;
    if (GetClipboardOwner() == owner) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
                text = chars;
                GlobalUnlock(data);
            }
        }
    }
    CloseClipboard();
    return text;
}

// The copy is owned by a window of the process (here the test's own; in the game, the
// game's), so that Windows keeps the text. Other test programs may use the clipboard at the
// same time: the copy is tried until it is there.
TEST(EditorLinks, TheCopyIsOwnedByAWindowOfTheProcess) {
    const HWND window = CreateWindowExW(0, L"STATIC", L"trevn test", WS_OVERLAPPED, 0, 0, 10, 10,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const std::wstring text = L"C:\\My Mods\\events\\\u00e9t\u00e9.txt:12";
    std::wstring found;
    const ULONGLONG deadline = GetTickCount64() + 60000;
    while (found != text && GetTickCount64() < deadline) {
        if (trevn::kit::copy_to_clipboard(text)) found = clipboard_text_owned_by(window);
        if (found != text) Sleep(50);
    }
    EXPECT_EQ(trevn::utf8_from_wide(found), trevn::utf8_from_wide(text));
    DestroyWindow(window);
}

}  // namespace
}  // namespace log_throttle
