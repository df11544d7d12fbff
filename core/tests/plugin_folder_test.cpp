/*
 * Tests how read_plugin_folder turns a plugin's folder and a game image into a PluginEntry, and
 * how strip_prefix trims a text. Each folder test writes small TOML texts into a temporary folder,
 * takes a GameImage from Game, and compares the entry's problems, first problem and ok flags with
 * fixed expectations. The reader has two forms, one taking a path and one taking a HeldFolder, and
 * several tests run both to show that they agree. The texts, the build name and the bytes of the
 * test image depend on each other: line numbers and symbol bytes in the expectations follow from
 * them, so a change in one must be carried into the others.
 */
#include "core/plan/plugin_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "core/formats/files.h"
#include "core/image/image_reader.h"
#include "core/plan/held_folder.h"
#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using trevn::PluginEntry;
using trevn::Problem;
using trevn::i18n::coded_message;
using trevn::i18n::coded_with_texts;
using trevn::i18n::literal_message;
using trevn::i18n::Message;
using trevn::test::TempFolder;

// Goes both into the PE header and into the readers as their base, so the two must stay the same
// value.
constexpr std::uint64_t kBase = 0x140000000;
// Must match the build name written inside the symbol texts below. Known images carry it, and a
// differing spelling would turn the mismatch cases into cases of a build that is not named.
const char* const kBuild = "eu4-test-x";

const std::string kManifest =
    "id = \"my-plugin\"\nname = \"My Plugin\"\nversion = \"1.2.3\"\napi = 2\n"
    "entry = \"my_plugin.dll\"\naffects_gameplay = false\n";
// The C++ literal leaves two backslashes in the file, and TOML reads them as one, so the manifest
// says data\symbols.toml. The expected problems name the same file as data/symbols.toml, with a
// forward slash.
const std::string kWithFiles =
    kManifest + "symbols = \"data\\\\symbols.toml\"\nsettings = \"settings.toml\"\n";

// Symbols that hold on the test image for build x.
const std::string kSymbolsGood =
    "build = \"eu4-test-x\"\n[symbol.f]\nrva = 0x1000\nmemory = \"code\"\nbytes = \"48 8B\"\n";
// Build x declared twice wrong, build y right.
const std::string kSymbolsTwoWrong =
    "builds = [\"eu4-test-x\", \"eu4-test-y\"]\n"
    "[symbol.f]\nmemory = \"code\"\n"
    "build.eu4-test-x = { rva = 0x1000, bytes = \"49\" }\n"
    "build.eu4-test-y = { rva = 0x1000, bytes = \"48\" }\n"
    "[symbol.g]\nmemory = \"code\"\n"
    "build.eu4-test-x = { rva = 0x1001, bytes = \"00\" }\n"
    "build.eu4-test-y = { rva = 0x1001, bytes = \"8B\" }\n";
// Byte 48 at 0x1000 is what the test image holds, so the bytes give no reason to fail. What is
// wrong is that neither listed build is eu4-test-x.
const std::string kSymbolsOtherBuilds =
    "builds = [\"eu4-test-v\", \"eu4-test-w\"]\n[symbol.f]\nmemory = \"code\"\n"
    "build.eu4-test-v = { rva = 0x1000, bytes = \"48\" }\n"
    "build.eu4-test-w = { rva = 0x1000, bytes = \"48\" }\n";

// Has no module key, so it holds with a manifest that declares no modules.
const std::string kSettingsGood =
    "[setting.speed]\ntype = \"int\"\ndefault = 3\nlabel = \"Speed\"\n";
const std::string kSettingsUndeclaredModule =
    "[setting.speed]\ntype = \"int\"\ndefault = 3\nlabel = \"Speed\"\n\n"
    "[setting.window]\ntype = \"bool\"\ndefault = true\nlabel = \"Window\"\nmodule = \"panel\"\n";

// Builds the image that the symbol texts are checked against. The code section starts at 0x1000
// with 48 8B, and the rest of it is CC. So kSymbolsGood matches at rva 0x1000, while
// kSymbolsTwoWrong fails for build x on both symbols: it wants 49 where 48 stands, and 00 at
// 0x1001 where 8B stands.
std::vector<std::uint8_t> game_bytes() {
    trevn::test::PeBuilder pe;
    pe.image_base = kBase;
    pe.size_of_image = 0x3000;
    std::vector<std::uint8_t> text(0x100, 0xCC);
    text[0] = 0x48;
    text[1] = 0x8B;
    pe.sections.push_back({".text", 0x1000, 0x100, 0x60000020, text});
    return pe.memory();
}

// The game as the tests see it: known build x, unknown, unreadable or none at all.
struct Game {
    // The images below are made from pointers to these two readers. Keep the Game alive as long as
    // an image taken from it is in use.
    trevn::BufferImageReader reader{game_bytes(), kBase};
    // Filled with 0x11, so it does not begin with the MZ signature of a PE file and cannot be
    // identified, although a build name is passed with it.
    trevn::BufferImageReader garbage{std::vector<std::uint8_t>(0x200, 0x11), kBase};

    trevn::GameImage known() {
        return trevn::identify_game_image(&reader, kBuild, coded_message("build_unknown"));
    }
    // Uses the same good bytes as known() but passes no build name, so only the identification
    // differs. The hash is overwritten with a short fixed text because the expected message quotes
    // it, as in "eu4.exe (SHA-256 ABC123)".
    trevn::GameImage unknown() {
        trevn::GameImage image =
            trevn::identify_game_image(&reader, nullptr, coded_message("build_unknown"));
        image.sha256 = "ABC123";
        return image;
    }
    trevn::GameImage unreadable() {
        return trevn::identify_game_image(&garbage, kBuild, coded_message("build_unknown"));
    }
};

// Names are UTF-8 and may contain a folder, as data/symbols.toml does; nothing else in the tests
// creates that folder.
void write_files(const TempFolder& folder, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) folder.write(trevn::wide_from_utf8(name), bytes);
}

std::vector<std::string> problem_lines(const std::vector<Problem>& problems) {
    std::vector<std::string> lines;
    for (const Problem& p : problems) {
        lines.push_back(p.file + ":" + std::to_string(p.line) + ": " + p.text);
    }
    return lines;
}

// Ends each line with a newline, the last one included. An empty list gives an empty text, and an
// expectation for one problem must end in "\n".
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string problems_text(const std::vector<Problem>& problems) {
    return joined(problem_lines(problems));
}

// Walks through the steps in order: manifest, symbols, settings. A bad manifest stops the reading,
// while bad symbols do not keep the settings from being read. first_problem comes from the
// earliest step that failed, and problems lists what was found in the files.
TEST(PluginFolder, FirstProblemInTheOrderOfTheSteps) {
    Game game;
    std::string api_one = kWithFiles;
    api_one.replace(api_one.find("api = 2"), 7, "api = 1");
    const std::string undeclared =
        "settings.toml:10: setting window: module 'panel' is not declared in plugin.toml, which "
        "has no [[modules]]";
    // The expected texts are only beginnings, which leaves the wording of parser and image errors
    // open after the prefix. The number of problems and their order are exact.
    struct Case {
        const char* label;
        std::map<std::string, std::string> files;
        int image;                          // 0 known, 1 unknown, 2 unreadable, 3 none
        std::string first_code;             // of first_problem
        std::string first;                  // the start of first_problem in English
        std::vector<std::string> problems;  // the start of each "file:line: text"
        bool symbols_ok;
        bool settings_ok;
    };
    // Most cases leave out my_plugin.dll on purpose: a missing entry file must not show up in
    // problems or first_problem. Broken symbols are often paired with kSettingsUndeclaredModule,
    // to prove that the settings are still read and that their problem does not displace the one
    // from the symbols. Without an image, symbols_ok is false though no problem is listed, because
    // nothing was verified.
    const Case cases[] = {
        {"all good",
         {{"plugin.toml", kWithFiles},
          {"my_plugin.dll", "MZ"},
          {"data/symbols.toml", kSymbolsGood},
          {"settings.toml", kSettingsGood}},
         0,
         "",
         "",
         {},
         true,
         true},
        {"the manifest ends the reading",
         {{"plugin.toml", api_one},
          {"data/symbols.toml", "not toml ["},
          {"settings.toml", "not toml ["}},
         0,
         "",
         "plugin API 1: update the plugin",
         {"plugin.toml:4: plugin API 1: update the plugin"},
         false,
         false},
        {"symbols do not parse; settings are still read",
         {{"plugin.toml", kWithFiles},
          {"data/symbols.toml", "builds = 3\n"},
          {"settings.toml", kSettingsUndeclaredModule}},
         0,
         "",
         "symbols.toml: ",
         {"data/symbols.toml:1: ", undeclared},
         false,
         false},
        {"the image cannot be read",
         {{"plugin.toml", kWithFiles},
          {"data/symbols.toml", kSymbolsGood},
          {"settings.toml", kSettingsUndeclaredModule}},
         2,
         "image_unreadable",
         "cannot read the game image: ",
         {"data/symbols.toml:0: eu4.exe: ", undeclared},
         false,
         false},
        {"the build is not named",
         {{"plugin.toml", kWithFiles},
          {"data/symbols.toml", kSymbolsOtherBuilds},
          {"settings.toml", kSettingsUndeclaredModule}},
         0,
         "symbols_builds",
         "symbols.toml is for builds eu4-test-v, eu4-test-w, the game is "
         "eu4-test-x",
         {"data/symbols.toml:1: symbols.toml is for eu4-test-v, eu4-test-w, eu4.exe is "
          "eu4-test-x",
          undeclared},
         false,
         false},
        {"the build is unknown",
         {{"plugin.toml", kWithFiles},
          {"data/symbols.toml", kSymbolsGood},
          {"settings.toml", kSettingsGood}},
         1,
         "build_unknown",
         "game build unknown",
         {"data/symbols.toml:1: eu4.exe (SHA-256 ABC123) is not a game build this Trevn knows; "
          "symbols.toml declares eu4-test-x"},
         false,
         true},
        {"two symbols do not match",
         {{"plugin.toml", kWithFiles},
          {"data/symbols.toml", kSymbolsTwoWrong},
          {"settings.toml", kSettingsUndeclaredModule}},
         0,
         "symbol_mismatch_more",
         "symbol f",
         {"data/symbols.toml:4: in build eu4-test-x: symbol f",
          "data/symbols.toml:8: in build eu4-test-x: symbol g", undeclared},
         false,
         false},
        {"no image: nothing is checked",
         {{"plugin.toml", kWithFiles},
          {"data/symbols.toml", kSymbolsTwoWrong},
          {"settings.toml", kSettingsGood}},
         3,
         "",
         "",
         {},
         false,
         true},
        {"only the settings",
         {{"plugin.toml", kWithFiles},
          {"data/symbols.toml", kSymbolsGood},
          {"settings.toml", kSettingsUndeclaredModule}},
         0,
         "",
         "settings.toml: setting window: module 'panel'",
         {undeclared},
         true,
         false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        write_files(folder, c.files);
        // A number other than 0, 1 or 2 gives a default GameImage, which stands for no game at
        // all.
        const trevn::GameImage image = c.image == 0   ? game.known()
                                       : c.image == 1 ? game.unknown()
                                       : c.image == 2 ? game.unreadable()
                                                      : trevn::GameImage{};
        const PluginEntry entry = trevn::read_plugin_folder(folder.path(), image);
        const std::string first = trevn::i18n::render_english(entry.first_problem);
        // The code alone is not enough. Literal messages, such as "plugin API 1: update the
        // plugin", have an empty code just as an empty message has, so the English text is
        // compared as well.
        EXPECT_EQ(entry.first_problem.code, c.first_code) << c.label << ": " << first;
        EXPECT_TRUE(first.starts_with(c.first)) << c.label << ": " << first;
        // Each string starts with the empty string, so the check above would pass for a case that
        // expects no problem. This one makes sure that there is none.
        if (c.first.empty()) {
            EXPECT_TRUE(entry.first_problem.empty()) << c.label << ": " << first;
        }
        const std::vector<std::string> lines = problem_lines(entry.problems);
        // Has to be an ASSERT: the loop below indexes c.problems by the position in lines, and a
        // longer list would read past its end. A failure here also ends the test for the remaining
        // cases.
        ASSERT_EQ(lines.size(), c.problems.size()) << c.label << "\n" << joined(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with(c.problems[i])) << c.label << "\n" << lines[i];
            EXPECT_FALSE(lines[i].find(".toml: symbols.toml: ") != std::string::npos ||
                         lines[i].find(": settings.toml: ") != std::string::npos)
                << c.label << ": the file's name stays out of the text\n"
                << lines[i];
        }
        EXPECT_EQ(entry.symbols_ok, c.symbols_ok) << c.label;
        EXPECT_EQ(entry.settings_ok, c.settings_ok) << c.label;
        EXPECT_FALSE(entry.plugin_toml_missing) << c.label;
    }
}

TEST(PluginFolder, KeepsWhatWasReadBesideTheProblems) {
    Game game;
    TempFolder folder;
    write_files(folder, {{"plugin.toml", kManifest + "symbols = \"symbols.toml\"\n"
                                                     "settings = \"settings.toml\"\n"},
                         {"my_plugin.dll", "MZ"},
                         {"symbols.toml", kSymbolsTwoWrong},
                         {"settings.toml", kSettingsUndeclaredModule}});
    const PluginEntry entry = trevn::read_plugin_folder(folder.path(), game.known());
    // settings.toml sorts before symbols.toml, and within a file by line.
    const std::vector<std::string> lines = problem_lines(entry.problems);
    ASSERT_EQ(lines.size(), 3u) << joined(lines);
    EXPECT_TRUE(lines[0].starts_with("settings.toml:10: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("symbols.toml:4: ")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("symbols.toml:8: ")) << lines[2];
    ASSERT_TRUE(entry.symbols.has_value());
    EXPECT_EQ(entry.symbols->build, "eu4-test-x");
    EXPECT_TRUE(entry.symbols_for_build);
    EXPECT_EQ(entry.symbol_check.problems.size(), 2u);
    ASSERT_TRUE(entry.settings.has_value());
    // Both settings are kept, the one with the undeclared module included; settings_ok alone tells
    // that the check failed.
    EXPECT_EQ(entry.settings->settings.size(), 2u);
    EXPECT_FALSE(entry.settings_ok);

    const PluginEntry unknown = trevn::read_plugin_folder(folder.path(), game.unknown());
    EXPECT_FALSE(unknown.symbols_for_build);
    // first_problem follows the order of the steps and not the sorted list: the symbols' problem
    // wins even though settings.toml sorts before symbols.toml.
    EXPECT_EQ(unknown.first_problem, coded_message("build_unknown"));
    // The first listed build is verified all the same.
    EXPECT_EQ(unknown.symbol_check.problems.size(), 2u);
}

// The broken settings.toml is bait: if it were parsed, a second problem would appear. With no
// manifest there is also no entry name to look for, so entry_problem stays empty.
TEST(PluginFolder, WithoutPluginTomlNothingElseIsRead) {
    TempFolder folder;
    folder.write(L"settings.toml", "broken [");
    for (const bool held : {false, true}) {
        Game game;
        // Made in both passes, so the path form is run while a holder exists too.
        const trevn::HeldFolder holder(folder.path());
        const PluginEntry entry = held ? trevn::read_plugin_folder(holder, game.known())
                                       : trevn::read_plugin_folder(folder.path(), game.known());
        EXPECT_TRUE(entry.plugin_toml_missing);
        EXPECT_FALSE(entry.manifest.manifest.has_value());
        EXPECT_EQ(entry.first_problem, literal_message("plugin.toml not found"));
        EXPECT_EQ(problems_text(entry.problems), "plugin.toml:0: plugin.toml not found\n");
        EXPECT_TRUE(entry.entry_problem.empty());
    }
}

TEST(PluginFolder, ManifestProblemsKeepTheirLine) {
    TempFolder folder;
    folder.write(L"plugin.toml", kManifest + "zeta = 1\n");
    Game game;
    const PluginEntry entry = trevn::read_plugin_folder(folder.path(), game.known());
    ASSERT_EQ(entry.problems.size(), 1u);
    EXPECT_EQ(entry.problems[0].file, "plugin.toml");
    EXPECT_EQ(entry.problems[0].line, 7u);
    EXPECT_TRUE(entry.problems[0].text.starts_with("unknown key '")) << entry.problems[0].text;
    // The file name is put in front only in first_problem, which stands alone. In problems it is
    // in the file field, and the text goes without it.
    EXPECT_EQ(entry.first_problem, literal_message("plugin.toml: " + entry.problems[0].text));
}

// A plugin whose DLL is absent can still have a faultless manifest. The absence is therefore
// reported in entry_problem alone and leaves first_problem and problems empty, in both forms.
TEST(PluginFolder, MissingEntryIsKeptApart) {
    TempFolder folder;
    folder.write(L"plugin.toml", kManifest);
    Game game;
    for (const bool held : {false, true}) {
        const trevn::HeldFolder holder(folder.path());
        const PluginEntry entry = held ? trevn::read_plugin_folder(holder, game.known())
                                       : trevn::read_plugin_folder(folder.path(), game.known());
        EXPECT_EQ(entry.entry_problem, coded_with_texts("entry_missing", {"my_plugin.dll"}));
        EXPECT_TRUE(entry.first_problem.empty());
        EXPECT_TRUE(entry.problems.empty());
    }
    // Windows file names ignore case, so the held form must find my_plugin.dll under this spelling
    // as well. A new holder is made after the write, so that the file is there when the folder is
    // taken.
    folder.write(L"MY_PLUGIN.DLL", "MZ");
    const trevn::HeldFolder holder(folder.path());
    EXPECT_TRUE(trevn::read_plugin_folder(holder, game.known()).entry_problem.empty());
}

TEST(PluginFolder, UnreadableSymbolsStayFirstAheadOfSettings) {
    TempFolder folder;
    write_files(folder, {{"plugin.toml", kWithFiles},
                         {"my_plugin.dll", "MZ"},
                         {"data/symbols.toml", kSymbolsGood},
                         {"settings.toml", kSettingsUndeclaredModule}});
    // Share mode 0 makes other attempts to open the file fail while this handle is open, which
    // gives a file that exists but cannot be read. The handle is declared after folder and so is
    // released before it.
    const trevn::UniqueHandle lock(CreateFileW((folder / L"data\\symbols.toml").c_str(),
                                               GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    // Without the lock the symbols would be read normally and the checks below would fail for a
    // misleading reason.
    ASSERT_TRUE(lock);
    Game game;
    const PluginEntry entry = trevn::read_plugin_folder(folder.path(), game.known());
    EXPECT_EQ(entry.unreadable_file, "data/symbols.toml");
    EXPECT_EQ(entry.first_problem, coded_with_texts("cannot_read", {"data/symbols.toml"}));
    // The unreadable file is reported through unreadable_file and first_problem and gets no row in
    // problems. The one row is the undeclared module, which shows that the settings were still
    // read.
    ASSERT_EQ(entry.problems.size(), 1u) << problems_text(entry.problems);
    EXPECT_EQ(entry.problems[0].file, "settings.toml");
    EXPECT_FALSE(entry.symbols.has_value());
}

TEST(PluginFolder, FilesUpTo16MiBAreReadInBothForms) {
    // 16 * 1024 * 1024 bytes. The limit itself must still be readable, and one byte more must not.
    const std::uint64_t limit = 16777216;
    struct Case {
        std::uint64_t size;
        bool readable;
    };
    for (const Case c : {Case{limit, true}, Case{limit + 1, false}}) {
        TempFolder folder;
        // Pads the file with one long TOML comment, so size is the only thing that changes. The
        // good settings and "#" take 58 bytes; for the limit, 16777157 times "x" and the final
        // newline bring the total to exactly 16777216.
        std::string settings = kSettingsGood + "#";
        settings += std::string(c.size - settings.size() - 1, 'x');
        settings += "\n";
        write_files(folder, {{"plugin.toml", kManifest + "settings = \"settings.toml\"\n"},
                             {"my_plugin.dll", "MZ"},
                             {"settings.toml", settings}});
        Game game;
        const trevn::HeldFolder holder(folder.path());
        // Holding must succeed for the oversized file too. Otherwise the held form would fail
        // because of the holder, and the size limit would not be tested.
        ASSERT_TRUE(holder.fingerprint.problem.empty());
        for (const bool held : {false, true}) {
            const PluginEntry entry = held ? trevn::read_plugin_folder(holder, game.known())
                                           : trevn::read_plugin_folder(folder.path(), game.known());
            EXPECT_EQ(entry.settings_ok, c.readable) << c.size << (held ? " held" : " path");
            EXPECT_EQ(entry.unreadable_file, c.readable ? "" : "settings.toml") << c.size;
            EXPECT_EQ(entry.first_problem,
                      c.readable ? Message{} : coded_with_texts("cannot_read", {"settings.toml"}))
                << c.size;
        }
    }
}

// The locked extra.bin is not named in the manifest, yet it is enough to give the holder's
// fingerprint a problem. The held form then reads the manifest but stops before symbols and
// settings; both are broken here, so reading them would add problems.
TEST(PluginFolder, AFolderThatCouldNotBeHeldIsNotReadFurther) {
    TempFolder folder;
    write_files(folder, {{"plugin.toml", kWithFiles},
                         {"my_plugin.dll", "MZ"},
                         {"data/symbols.toml", "not toml ["},
                         {"settings.toml", "not toml ["},
                         {"extra.bin", "x"}});
    const trevn::UniqueHandle lock(CreateFileW((folder / L"extra.bin").c_str(), GENERIC_READ, 0,
                                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                               nullptr));
    ASSERT_TRUE(lock);
    const trevn::HeldFolder holder(folder.path());
    ASSERT_FALSE(holder.fingerprint.problem.empty());

    Game game;
    const PluginEntry entry = trevn::read_plugin_folder(holder, game.known());
    ASSERT_TRUE(entry.manifest.manifest.has_value());  // from the folder on disk
    EXPECT_TRUE(entry.entry_problem.empty());
    // The holder's own text is passed on unchanged, with no file name in front and no code.
    EXPECT_EQ(entry.first_problem, literal_message(holder.fingerprint.problem));
    EXPECT_TRUE(entry.problems.empty()) << problems_text(entry.problems);
    EXPECT_FALSE(entry.symbols.has_value());
    EXPECT_FALSE(entry.settings.has_value());
    EXPECT_FALSE(entry.symbols_ok);

    // A manifest problem still comes first.
    folder.write(L"plugin.toml", "id = 3\n");
    // extra.bin is still locked, so this holder meets the same obstacle as the first. The id that
    // is a number must nevertheless be what first_problem reports.
    const trevn::HeldFolder broken(folder.path());
    const PluginEntry bad = trevn::read_plugin_folder(broken, game.known());
    EXPECT_FALSE(bad.manifest.manifest.has_value());
    EXPECT_TRUE(bad.first_problem.text.starts_with("plugin.toml: ")) << bad.first_problem.text;
}

// Puts a UTF-8 byte order mark before each TOML file. Both forms must skip it, otherwise it would
// be taken as part of the first line.
TEST(PluginFolder, HeldAndPathFormsAgree) {
    TempFolder folder;
    write_files(folder, {{"plugin.toml", "\xEF\xBB\xBF" + kWithFiles},
                         {"my_plugin.dll", "MZ"},
                         {"data/symbols.toml", "\xEF\xBB\xBF" + kSymbolsTwoWrong},
                         {"settings.toml", "\xEF\xBB\xBF" + kSettingsUndeclaredModule}});
    Game game;
    const trevn::HeldFolder holder(folder.path());
    const PluginEntry held = trevn::read_plugin_folder(holder, game.known());
    const PluginEntry path = trevn::read_plugin_folder(folder.path(), game.known());
    EXPECT_EQ(problems_text(held.problems), problems_text(path.problems));
    EXPECT_EQ(held.first_problem, path.first_problem);
    // Two equal results could both be wrong, so the expected outcome is fixed as well: two symbol
    // mismatches and one undeclared module, with the symbols first.
    EXPECT_EQ(held.problems.size(), 3u) << problems_text(held.problems);
    EXPECT_EQ(held.first_problem.code, "symbol_mismatch_more");
}

TEST(StripPrefix, OnlyAtTheStart) {
    EXPECT_EQ(trevn::strip_prefix("plugin.toml: x", "plugin.toml: "), "x");
    // The prefix does occur here, but at index 2, so the text must come back whole.
    EXPECT_EQ(trevn::strip_prefix("a plugin.toml: x", "plugin.toml: "), "a plugin.toml: x");
    // The text is shorter than the prefix by its last two characters; a partial match removes
    // nothing.
    EXPECT_EQ(trevn::strip_prefix("plugin.toml", "plugin.toml: "), "plugin.toml");
}

}  // namespace
