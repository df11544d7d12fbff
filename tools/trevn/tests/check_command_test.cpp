#include "tools/trevn/check_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"
#include "manager/cli/check_report.h"

namespace trevn::tool {
namespace {

using trevn::test::PeBuilder;
using trevn::test::TempFolder;

// An entry DLL with these exports (each at the start of its code) and imports.
std::string entry_dll(const std::vector<std::string>& exports,
                      const std::vector<std::string>& imports) {
    PeBuilder pe;
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xC3)});
    if (!imports.empty()) pe.add_imports(0x3000, imports);
    std::vector<trevn::test::TestExport> table;
    for (std::uint16_t i = 0; i < exports.size(); ++i) table.push_back({exports[i], 0x1000, "", i});
    if (!table.empty()) pe.add_exports(0x4000, table, static_cast<std::uint32_t>(table.size()));
    return pe.file();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The guide's setting and its French translation (steps 1 and 6).
constexpr const char* kGreetingSetting =
    "[setting.greeting]\ntype = \"string\"\ndefault = \"Hello\"\nlabel = \"Greeting\"\n"
    "description = \"What the plugin says when it loads.\"\n";
constexpr const char* kFrench =
    "status = \"checked\"\n\n[text]\n"
    "\"Greets the player when the game starts.\" = \"Salue le joueur au lancement du jeu.\"\n"
    "\"Greeting\" = \"Salutation\"\n"
    "\"What the plugin says when it loads.\" = \"Ce que dit le plugin \xC3\xA0 son chargement.\"\n";

// The mistakes a first plugin makes that the loader or a zip install refuses, as trevn check
// reports them; and what it must not call a mistake.
TEST(TrevnCheck, NamesAFirstPluginsMistakes) {
    const std::string fine = entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "msvcrt.dll"});
    const std::string runtime_problem =
        ", a runtime of the compiler, which neither Windows nor the game brings: Windows will not "
        "load the plugin on players' machines (error 126). Link the C and C++ runtimes "
        "statically (-static with MinGW), or put ";
    const std::string debug_problem =
        ", a debug runtime of MSVC, which only machines with Visual Studio have: Windows will not "
        "load the plugin on players' machines (error 126). Build the release configuration, with "
        "the runtime linked in (/MT)";
    // The languages step 6 leaves untranslated, each a warning.
    std::vector<std::string> untranslated;
    for (const char* code : {"de", "es", "ja", "ko", "pl", "zh-Hans", "zh-Hant"}) {
        untranslated.push_back(std::string("~/translations/") + code +
                               ".toml: warning: missing: the plugin's texts stay English in this "
                               "language");
    }
    struct Case {
        const char* what;
        const char* before;                // what the check said before it learned the case
        const wchar_t* folder;             // named for the id my-plugin, or not
        std::string dll;                   // my-plugin.dll; empty: none
        bool with_exe;                     // --exe <game>/eu4.exe
        std::vector<std::string> in_game;  // files beside the game's eu4.exe
        std::string manifest;              // lines added to plugin.toml
        std::vector<std::pair<std::wstring, std::string>> files;  // more files of the folder
        std::vector<std::string> lines;  // "~" stands for the folder's path text
        std::string summary;
        int exit_code;
        std::vector<std::string> beside = {};  // DLLs in the plugin's folder, by relative path
        // DLLs in the plugin's folder that are images, with their imports.
        std::vector<std::pair<std::string, std::vector<std::string>>> images = {};
    };
    // MinGW's runtimes named once each, whatever the import table repeats.
    const std::vector<std::string> runtime_lines = {
        "~/my-plugin.dll: imports libstdc++-6.dll" + runtime_problem +
            "libstdc++-6.dll into the plugin's folder, and with it libgcc_s_seh-1.dll and "
            "libwinpthread-1.dll, which it imports",
        "~/my-plugin.dll: imports libgcc_s_seh-1.dll" + runtime_problem +
            "libgcc_s_seh-1.dll into the plugin's folder, and with it libwinpthread-1.dll, which "
            "it imports"};
    // MinGW's C++ runtime as the compiler ships it, which imports two more of its runtimes.
    const std::pair<std::string, std::vector<std::string>> libstdcxx = {
        "libstdc++-6.dll",
        {"libgcc_s_seh-1.dll", "KERNEL32.dll", "msvcrt.dll", "libwinpthread-1.dll"}};
    const std::vector<std::string> runtime_alone_lines = {
        "~/libstdc++-6.dll: imports libgcc_s_seh-1.dll" + runtime_problem +
            "libgcc_s_seh-1.dll into the plugin's folder, and with it libwinpthread-1.dll, which "
            "it imports",
        "~/libstdc++-6.dll: imports libwinpthread-1.dll" + runtime_problem +
            "libwinpthread-1.dll into the plugin's folder"};
    const std::vector<std::string> helper_lines = {
        "~/helper.dll: imports libstdc++-6.dll" + runtime_problem +
        "libstdc++-6.dll into the plugin's folder, and with it libgcc_s_seh-1.dll and "
        "libwinpthread-1.dll, which it imports"};
    // A name that climbs out of the plugin's folder, or ends in a drive after its climb.
    const std::string leaving =
        ", a path that does not stay below the plugin's folder: Windows looks for the DLL outside "
        "the plugin's, the game's and the system folder, where players' machines hold nothing of "
        "the plugin's, or at no file at all (error 126). Import the DLL by its file name and put "
        "it into the plugin's folder";
    const std::vector<std::string> leaving_lines = {
        "~/my-plugin.dll: imports ..\\helper.dll" + leaving,
        "~/my-plugin.dll: imports x\\..\\C:\\windows\\system32\\kernel32.dll" + leaving};
    // Compiler runtimes named as Windows' loader still finds them: without an extension, in
    // another case, with a trailing dot; the last one a name the table already gave.
    const std::vector<std::string> loose_runtimes = {
        "KERNEL32.dll", "libstdc++-6", "LIBSSP-0", "ucrtbased", "libc++.dll.", "libstdc++-6.dll"};
    const std::vector<std::string> loose_runtime_lines = {
        "~/my-plugin.dll: imports libstdc++-6 (read as libstdc++-6.dll)" + runtime_problem +
            "libstdc++-6.dll into the plugin's folder, and with it libgcc_s_seh-1.dll and "
            "libwinpthread-1.dll, which it imports",
        "~/my-plugin.dll: imports LIBSSP-0 (read as LIBSSP-0.dll)" + runtime_problem +
            "LIBSSP-0.dll into the plugin's folder",
        "~/my-plugin.dll: imports ucrtbased (read as ucrtbased.dll)" + debug_problem,
        "~/my-plugin.dll: imports libc++.dll. (read as libc++.dll)" + runtime_problem +
            "libc++.dll into the plugin's folder"};
    const std::vector<std::string> path_runtime_lines = {
        "~/my-plugin.dll: imports .\\libc++.dll (read as libc++.dll)" + runtime_problem +
            "libc++.dll into the plugin's folder",
        "~/my-plugin.dll: imports bin\\libssp-0.dll" + runtime_problem +
            "it into the plugin's folder as bin\\libssp-0.dll"};
    std::vector<std::string> unnamed_lines = {
        "~/plugin.toml: no settings key, so the loader never reads settings.toml, whose texts "
        "translations/fr.toml translates: the plugin gets an empty value for each of its settings "
        "and players see none of them; add settings = \"settings.toml\" to plugin.toml"};
    unnamed_lines.insert(unnamed_lines.end(), untranslated.begin(), untranslated.end());
    const Case cases[] = {
        {"a folder without mistakes",
         "passed",
         L"my-plugin",
         fine,
         false,
         {},
         "",
         {},
         {},
         "passed",
         0},
        {"an entry that names no file",
         "passed, 1 warning",
         L"my-plugin",
         "",
         false,
         {},
         "",
         {},
         {"~/plugin.toml: entry my-plugin.dll not found"},
         "1 problem, 0 warnings",
         1},
        {"a typo in the export",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_laod"}, {"KERNEL32.dll"}),
         false,
         {},
         "",
         {},
         {"~/my-plugin.dll: the entry DLL does not export trevn_plugin_load, so the loader fails "
          "the plugin: export the function under exactly that name (extern \"C\" "
          "__declspec(dllexport) in C++, as TREVN_PLUGIN does; __declspec(dllexport) in C; "
          "#[no_mangle] pub extern \"C\" in Rust)"},
         "1 problem, 0 warnings",
         1},
        // MinGW's runtime lies in no player's Windows or game folder: a problem with the game
        // and without it, as a plugin's CI checks it where no game is installed.
        {"the C++ runtime linked without -static, named once whatever the table repeats",
         "passed, 2 warnings",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "libstdc++-6.dll", "LIBSTDC++-6.DLL",
                                           "libgcc_s_seh-1.dll", "libstdc++-6.dll"}),
         true,
         {},
         "",
         {},
         runtime_lines,
         "2 problems, 0 warnings",
         1},
        {"the C++ runtime linked without -static, checked without --exe",
         "passed, 2 warnings",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"},
                   {"KERNEL32.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll"}),
         false,
         {},
         "",
         {},
         runtime_lines,
         "2 problems, 0 warnings",
         1},
        // MSVC's Debug configuration links its debug runtimes, which only machines with Visual
        // Studio have (in their system folder: this check's machine may be one).
        {"MSVC's debug runtimes, checked without --exe",
         "passed, 1 warning (two taken for system DLLs)",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"},
                   {"KERNEL32.dll", "VCRUNTIME140D.dll", "MSVCP140D.dll", "ucrtbased.dll"}),
         false,
         {},
         "",
         {},
         {"~/my-plugin.dll: imports VCRUNTIME140D.dll" + debug_problem,
          "~/my-plugin.dll: imports MSVCP140D.dll" + debug_problem,
          "~/my-plugin.dll: imports ucrtbased.dll" + debug_problem},
         "3 problems, 0 warnings",
         1},
        // The loader's search looks beside the game's eu4.exe, where the game keeps DLLs of its
        // own: without the game the check cannot tell, with it the import is found.
        {"an import that lies beside the game's eu4.exe, checked without --exe",
         "1 problem, 0 warnings (Windows will not load the plugin), exit 1; later, the same "
         "warning advising to link the C and C++ runtimes statically",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "steam_api64.dll"}),
         false,
         {"steam_api64.dll"},
         "",
         {},
         {"~/my-plugin.dll: warning: imports steam_api64.dll, which is neither a system DLL nor "
          "in the plugin's folder: Windows loads the plugin only if steam_api64.dll lies beside "
          "eu4.exe in the game's folder (else error 126); check with --exe <eu4.exe>, or put "
          "steam_api64.dll into the plugin's folder"},
         "passed, 1 warning",
         0},
        {"an import that lies beside the game's eu4.exe, checked with --exe",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "steam_api64.dll"}),
         true,
         {"steam_api64.dll"},
         "",
         {},
         {},
         "passed",
         0},
        // Windows' loader adds ".dll" to a name without an extension, and drops a trailing dot
        // (which says there is none to add) or blank: the names below are system DLLs and
        // compiler runtimes as much as the names a linker writes.
        {"system DLLs named without their extension, checked with --exe",
         "3 problems, 0 warnings (each: Windows will not load the plugin (error 126)), exit 1",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"kernel32", "USER32", "msvcrt.dll "}),
         true,
         {},
         "",
         {},
         {},
         "passed",
         0},
        {"system DLLs named without their extension, checked without --exe",
         "passed, 3 warnings (each taken for a DLL beside eu4.exe)",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"kernel32", "USER32", "msvcrt.dll "}),
         false,
         {},
         "",
         {},
         {},
         "passed",
         0},
        {"compiler runtimes named without their extension or with a trailing dot, checked "
         "without --exe",
         "1 problem, 4 warnings: only libstdc++-6.dll a runtime, the others taken for DLLs "
         "beside eu4.exe",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, loose_runtimes),
         false,
         {},
         "",
         {},
         loose_runtime_lines,
         "4 problems, 0 warnings",
         1},
        {"compiler runtimes named without their extension or with a trailing dot, checked with "
         "--exe",
         "5 problems, 0 warnings: four DLLs not found beside eu4.exe, and libstdc++-6.dll a "
         "second time as a runtime",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, loose_runtimes),
         true,
         {"libstdc++-6.dll", "libssp-0.dll"},
         "",
         {},
         loose_runtime_lines,
         "4 problems, 0 warnings",
         1},
        {"compiler runtimes named without their extension or with a trailing dot, in the "
         "plugin's folder, checked without --exe",
         "passed, 3 warnings (taken for DLLs beside eu4.exe)",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, loose_runtimes),
         false,
         {},
         "",
         {},
         {},
         "passed",
         0,
         {"libstdc++-6.dll", "libssp-0.dll", "ucrtbased.dll", "libc++.dll"}},
        {"compiler runtimes named without their extension or with a trailing dot, in the "
         "plugin's folder, checked with --exe",
         "3 problems, 0 warnings (not found), exit 1",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, loose_runtimes),
         true,
         {},
         "",
         {},
         {},
         "passed",
         0,
         {"libstdc++-6.dll", "libssp-0.dll", "ucrtbased.dll", "libc++.dll"}},
        // A name with a path is looked for at that path below each folder the loader searches
        // (the plugin's, the game's, the system folder), not beside eu4.exe.
        {"compiler runtimes named with a path, checked without --exe",
         "passed, 2 warnings (they must lie beside eu4.exe)",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", ".\\libc++.dll", "bin\\libssp-0.dll"}),
         false,
         {},
         "",
         {},
         path_runtime_lines,
         "2 problems, 0 warnings",
         1},
        {"compiler runtimes named with a path, lying there below the game's folder, checked "
         "with --exe",
         "2 problems, 0 warnings, each a DLL not found beside eu4.exe, not a compiler's runtime",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", ".\\libc++.dll", "bin\\libssp-0.dll"}),
         true,
         {"libc++.dll", "bin\\libssp-0.dll"},
         "",
         {},
         path_runtime_lines,
         "2 problems, 0 warnings",
         1},
        {"compiler runtimes named with a path, lying there in the plugin's folder, checked with "
         "--exe",
         "2 problems, 0 warnings (not found)",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", ".\\libc++.dll", "bin\\libssp-0.dll"}),
         true,
         {},
         "",
         {},
         {},
         "passed",
         0,
         {"libc++.dll", "bin\\libssp-0.dll"}},
        // A DLL the entry finds in the plugin's folder is loaded with it, and fails it alike.
        {"MinGW's C++ runtime alone in the plugin's folder, checked with --exe",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "libstdc++-6.dll"}),
         true,
         {},
         "",
         {},
         runtime_alone_lines,
         "2 problems, 0 warnings",
         1,
         {},
         {libstdcxx}},
        {"MinGW's C++ runtime alone in the plugin's folder, checked without --exe",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "libstdc++-6.dll"}),
         false,
         {},
         "",
         {},
         runtime_alone_lines,
         "2 problems, 0 warnings",
         1,
         {},
         {libstdcxx}},
        {"a helper DLL that imports MinGW's C++ runtime, checked with --exe",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "helper.dll"}),
         true,
         {},
         "",
         {},
         helper_lines,
         "1 problem, 0 warnings",
         1,
         {},
         {{"helper.dll", {"KERNEL32.dll", "libstdc++-6.dll"}}}},
        {"a helper DLL that imports MinGW's C++ runtime, checked without --exe",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "helper.dll"}),
         false,
         {},
         "",
         {},
         helper_lines,
         "1 problem, 0 warnings",
         1,
         {},
         {{"helper.dll", {"KERNEL32.dll", "libstdc++-6.dll"}}}},
        // The loader looks for a name with a path at the path it makes of each folder of its
        // search and the name as a whole: above the plugin's folder (where "..\\helper.dll" of the
        // game's folder leads too) no player's machine holds the plugin's DLLs, and below it a
        // drive is no file.
        {"names that climb out of the plugin's folder, checked with --exe",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "..\\helper.dll",
                                           "x\\..\\C:\\windows\\system32\\kernel32.dll"}),
         true,
         {"..\\helper.dll"},
         "",
         {},
         leaving_lines,
         "2 problems, 0 warnings",
         1},
        {"names that climb out of the plugin's folder, checked without --exe",
         "passed",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "..\\helper.dll",
                                           "x\\..\\C:\\windows\\system32\\kernel32.dll"}),
         false,
         {"..\\helper.dll"},
         "",
         {},
         leaving_lines,
         "2 problems, 0 warnings",
         1},
        // A DLL of the plugin's own, or of the game's, is no compiler's runtime: linking the
        // runtimes statically does nothing for it.
        {"a DLL found nowhere, checked with --exe",
         "1 problem, 0 warnings, advising to link the C and C++ runtimes statically",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "helper.dll"}),
         true,
         {},
         "",
         {},
         {"~/my-plugin.dll: imports helper.dll, which is neither a system DLL nor in the "
          "plugin's folder nor beside eu4.exe: Windows will not load the plugin (error 126). Put "
          "helper.dll into the plugin's folder"},
         "1 problem, 0 warnings",
         1},
        {"DLLs named without their extension or with a path, checked without --exe",
         "passed, 2 warnings: helper and bin\\helper.dll must lie beside eu4.exe, each advising "
         "to link the C and C++ runtimes statically",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "helper", "bin\\helper.dll"}),
         false,
         {},
         "",
         {},
         {"~/my-plugin.dll: warning: imports helper (read as helper.dll), which is neither a "
          "system DLL nor in the plugin's folder: Windows loads the plugin only if helper.dll "
          "lies beside eu4.exe in the game's folder (else error 126); check with --exe "
          "<eu4.exe>, or put helper.dll into the plugin's folder",
          "~/my-plugin.dll: warning: imports bin\\helper.dll, which neither the plugin's folder "
          "nor the system folder holds at that path: Windows loads the plugin only if it lies at "
          "bin\\helper.dll in the game's folder (else error 126); check with --exe <eu4.exe>, or "
          "put it into the plugin's folder as bin\\helper.dll"},
         "passed, 2 warnings",
         0},
        {"DLLs named without their extension or with a path, lying in the game's folder, "
         "checked with --exe",
         "2 problems, 0 warnings (not found)",
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "helper", "bin\\helper.dll"}),
         true,
         {"helper.dll", "bin\\helper.dll"},
         "",
         {},
         {},
         "passed",
         0},
        {"a folder not named for its id",
         "passed",
         L"My Plugin",
         fine,
         false,
         {},
         "",
         {},
         {"~/plugin.toml: warning: folder My Plugin is not named for the id my-plugin: in a mod "
          "the loader refuses it (\"plugin.toml has id 'my-plugin', but its folder is trevn/My "
          "Plugin\"), while trevn/plugins/ and a zip install take any folder name; name the "
          "folder my-plugin"},
         "passed, 1 warning",
         0},
        // The guide's plugin after step 6 without the manifest's settings line: the mistake is
        // the missing key, not the translation of the settings' texts.
        {"settings.toml not named, its texts translated",
         "2 problems, 8 warnings: fr.toml's \"Greeting\" and \"What the plugin says when it "
         "loads.\" not texts of this plugin, and a warning of settings.toml",
         L"my-plugin",
         fine,
         false,
         {},
         "description = \"Greets the player when the game starts.\"\n",
         {{L"settings.toml", kGreetingSetting}, {L"translations\\fr.toml", kFrench}},
         unnamed_lines,
         "1 problem, 7 warnings",
         1},
    };
    for (const Case& c : cases) {
        TempFolder root;
        const std::filesystem::path folder = root / c.folder;
        root.write(std::filesystem::path(c.folder) / L"plugin.toml",
                   "id = \"my-plugin\"\nname = \"My plugin\"\nversion = \"1.0.0\"\napi = 2\n"
                   "entry = \"my-plugin.dll\"\naffects_gameplay = false\n" +
                       c.manifest);
        if (!c.dll.empty()) root.write(std::filesystem::path(c.folder) / L"my-plugin.dll", c.dll);
        for (const auto& [name, text] : c.files) {
            root.write(std::filesystem::path(c.folder) / name, text);
        }
        // A plugin without symbols never has its executable opened: any file stands for it.
        root.write(L"game\\eu4.exe", "the game");
        for (const std::string& name : c.in_game) {
            root.write(std::filesystem::path(L"game") / name, "a DLL of the game");
        }
        for (const std::string& name : c.beside) {
            root.write(std::filesystem::path(c.folder) / name, entry_dll({}, {"KERNEL32.dll"}));
        }
        for (const auto& [name, imports] : c.images) {
            root.write(std::filesystem::path(c.folder) / name, entry_dll({}, imports));
        }
        cli::CheckOptions options;
        options.folder = folder;
        if (c.with_exe) options.exe = root / L"game\\eu4.exe";
        options.check_translations = !c.files.empty();
        // The system folder of a machine with Visual Studio, which holds its debug runtimes.
        options.in_system_folder = [](std::string_view name) {
            return name == "VCRUNTIME140D.dll" || name == "ucrtbased.dll";
        };

        const CheckOutput output = check_folder(options);
        std::vector<std::string> lines = lines_of(output.text);
        const std::string prefix = cli::path_text(folder);
        for (std::string& line : lines) {
            if (line.starts_with(prefix)) line = "~" + line.substr(prefix.size());
        }
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), c.summary) << c.what << " (before: " << c.before << ")\n"
                                           << output.text;
        lines.pop_back();
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(output.exit_code, c.exit_code) << c.what << " (before: " << c.before << ")";
    }
}

// A file named in place of the plugin's folder is not checked, and the check says what it
// checks instead of something about the file; for a zip, where its own check is.
TEST(TrevnCheck, SaysWhatItChecksWhenGivenAFile) {
    struct Case {
        const wchar_t* name;
        std::string line;  // "~" stands for the path text of the temporary folder
    };
    const Case cases[] = {
        {L"my-plugin-1.0.0.zip",
         "not checked: ~/my-plugin-1.0.0.zip is a file: trevn check checks a plugin's folder, the "
         "one that holds plugin.toml; unpack the zip and check the plugin's folder in it "
         "(TrevnManager checks a plugin's zip itself when it installs it)"},
        {L"MY-PLUGIN.ZIP",
         "not checked: ~/MY-PLUGIN.ZIP is a file: trevn check checks a plugin's folder, the one "
         "that holds plugin.toml; unpack the zip and check the plugin's folder in it (TrevnManager "
         "checks a plugin's zip itself when it installs it)"},
        {L"my-plugin.dll",
         "not checked: ~/my-plugin.dll is a file: trevn check checks a plugin's folder, the one "
         "that holds plugin.toml"},
    };
    for (const Case& c : cases) {
        TempFolder root;
        // The check reads nothing of the file: a zip's first bytes and a plugin's manifest in it
        // stand for the whole.
        root.write(c.name, std::string("PK\x03\x04my-plugin/plugin.toml", 25));
        cli::CheckOptions options;
        options.folder = root / c.name;
        const CheckOutput output = check_folder(options);
        std::string text = output.text;
        const std::string prefix = cli::path_text(root.path());
        for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix)) {
            text.replace(at, prefix.size(), "~");
        }
        EXPECT_EQ(lines_of(text), std::vector<std::string>{c.line});
        EXPECT_EQ(output.exit_code, 2);
    }
}

}  // namespace
}  // namespace trevn::tool
