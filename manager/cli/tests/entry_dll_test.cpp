#include "manager/cli/entry_dll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/tests/thread_time.h"
#include "manager/cli/plugin_check.h"
#include "manager/cli/symbols_lock.h"
#include "manager/cli/tests/check_fixtures.h"

namespace trevn::cli {
namespace {

using test::entry_dll;
using test::listed;
using test::manifest_text;
using test::TempFolder;

// A DLL with these exports, each with its own function, and one import.
std::string dll_exporting(const std::vector<trevn::test::TestExport>& exports,
                          std::uint32_t function_count) {
    trevn::test::PeBuilder pe;
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xC3)});
    pe.add_imports(0x3000, {"KERNEL32.dll"});
    if (!exports.empty()) pe.add_exports(0x4000, exports, function_count);
    return pe.file();
}

// The system folder of these tests holds exactly these modules: the last two are MSVC's debug
// runtimes, which Visual Studio puts there on an author's machine and no player's has.
bool fake_system_folder(std::string_view name) {
    return name == "d3dx9_43.dll" || name == "MSVCP140.dll" || name == "ucrtbased.dll" ||
           name == "VCRUNTIME140D.dll";
}

// What the check says of a compiler's runtime the plugin's folder does not hold, with or
// without the game.
std::string mingw_runtime_problem(const std::string& module) {
    return "~/hooks.dll:0: imports " + module +
           ", a runtime of the compiler, which neither Windows nor the game brings: Windows will "
           "not load the plugin on players' machines (error 126). Link the C and C++ runtimes "
           "statically (-static with MinGW), or put " +
           module + " into the plugin's folder";
}
// What the check says of an import named by a full path, with or without the game.
std::string full_path_problem(const std::string& module) {
    return "~/hooks.dll:0: imports " + module +
           ", a full path: Windows looks for the DLL only there, never in the plugin's or the "
           "game's folder, so the plugin loads only on machines that have that file (else error "
           "126). Import the DLL by its file name and put it into the plugin's folder";
}
std::string msvc_debug_problem(const std::string& module) {
    return "~/hooks.dll:0: imports " + module +
           ", a debug runtime of MSVC, which only machines with Visual Studio have: Windows will "
           "not load the plugin on players' machines (error 126). Build the release "
           "configuration, with the runtime linked in (/MT)";
}

TEST(IsSystemModule, KnowsApiSetsCommonModulesAndTheSystemFolder) {
    struct Case {
        const char* name;
        bool system;
    };
    const Case cases[] = {
        {"KERNEL32.dll", true},          // named, whatever the case
        {"msvcrt.dll", true},
        {"api-ms-win-crt-runtime-l1-1-0.dll", true},  // API sets are no files
        {"API-MS-WIN-CORE-SYNCH-L1-2-0.DLL", true},
        {"ext-ms-win-ntuser-window-l1-1-0.dll", true},
        {"d3dx9_43.dll", true},           // found in the system folder
        {"MSVCP140.dll", true},
        {"libstdc++-6.dll", false},       // MinGW's runtime, never a system module
        {"libgcc_s_seh-1.dll", false},
        {"libwinpthread-1.dll", false},
        {"ucrtbased.dll", false},         // MSVC's debug runtimes, even in the system folder
        {"VCRUNTIME140D.dll", false},
        {"helper.dll", false},
        {"..\\kernel32.dll", false},      // a path is no module name
        {"", false},
        // Read as Windows' loader reads them: ".dll" added where there is no extension, a
        // trailing dot or blank dropped.
        {"kernel32", true},
        {"KERNEL32.DLL.", true},
        {"msvcrt.dll ", true},
        {"kernel32.", false},  // a file without an extension
        {"d3dx9_43", true},    // read as d3dx9_43.dll, in the system folder
        {"ucrtbased", false},  // read as ucrtbased.dll, a debug runtime
        {"libstdc++-6", false},
        {".\\kernel32.dll", true},                       // the same file as kernel32.dll
        {"C:\\Windows\\System32\\kernel32.dll", false},  // looked for at that path only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_system_module(c.name, fake_system_folder), c.system) << c.name;
    }
}

TEST(CheckEntryDll, NamesEachModuleTheLoaderWouldNotFind) {
    const std::string not_found =
        ", which is neither a system DLL nor in the plugin's folder nor beside eu4.exe: Windows "
        "will not load the plugin (error 126). Put ";
    struct Case {
        const char* what;
        std::string dll;  // empty: no entry file
        std::vector<std::string> beside;
        std::vector<std::string> in_game;  // files in the game's folder
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"a static build", entry_dll({"KERNEL32.dll", "msvcrt.dll"}), {}, {}, {}},
        {"no entry file: the loader says so", "", {}, {}, {}},
        {"MinGW's shared C++ runtime",
         entry_dll({"KERNEL32.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll"}),
         {},
         {},
         {mingw_runtime_problem("libstdc++-6.dll"), mingw_runtime_problem("libgcc_s_seh-1.dll")}},
        // The author's own game folder may hold what a build copied there; no player's does.
        {"MinGW's runtime beside the game's executable",
         entry_dll({"KERNEL32.dll", "libwinpthread-1.dll"}),
         {},
         {"libwinpthread-1.dll"},
         {mingw_runtime_problem("libwinpthread-1.dll")}},
        {"MinGW's runtime in the plugin's folder",
         entry_dll({"libstdc++-6.dll"}),
         {"libstdc++-6.dll"},
         {},
         {}},
        {"MSVC's debug runtimes, two in the author's system folder",
         entry_dll({"ucrtbased.dll", "VCRUNTIME140D.dll", "MSVCP140D.dll"}),
         {},
         {},
         {msvc_debug_problem("ucrtbased.dll"), msvc_debug_problem("VCRUNTIME140D.dll"),
          msvc_debug_problem("MSVCP140D.dll")}},
        {"one module named often and in other cases, named once as first written",
         entry_dll({"helper.dll", "KERNEL32.dll", "HELPER.DLL", "Helper.dll", "helper.dll"}),
         {},
         {},
         {"~/hooks.dll:0: imports helper.dll" + not_found + "helper.dll into the plugin's folder"}},
        {"beyond ASCII, letters fold as Windows folds them; bytes that are no UTF-8 stay apart",
         entry_dll({"\xC3\x89t\xC3\xA9.dll", "\xC3\xA9T\xC3\x89.dll", "\xFF.dll", "\xFE.dll"}),
         {},
         {},
         {"~/hooks.dll:0: imports \xC3\x89t\xC3\xA9.dll" + not_found +
              "\xC3\x89t\xC3\xA9.dll into the plugin's folder",
          "~/hooks.dll:0: imports \xFF.dll" + not_found + "\xFF.dll into the plugin's folder",
          "~/hooks.dll:0: imports \xFE.dll" + not_found + "\xFE.dll into the plugin's folder"}},
        {"a module beside the DLL, named in another case",
         entry_dll({"Helper.DLL", "d3dx9_43.dll"}),
         {"helper.dll"},
         {},
         {}},
        {"a module beside the game's executable", entry_dll({"steam_api64.dll"}), {},
         {"steam_api64.dll"}, {}},
        {"not an image: the loader says so", "MZ and nothing else", {}, {}, {}},
        // A path is looked for below each folder of the search, not beside eu4.exe.
        {"a path, its file in both folders but not at that path",
         entry_dll({"bin\\helper.dll"}),
         {"helper.dll"},
         {"helper.dll"},
         {"~/hooks.dll:0: imports bin\\helper.dll, which neither the plugin's folder nor the "
          "system folder nor the folder of eu4.exe holds at that path: Windows will not load "
          "the plugin (error 126). Put it into the plugin's folder as bin\\helper.dll"}},
        {"a path below the game's folder",
         entry_dll({"bin\\steam_api64"}),
         {},
         {"bin\\steam_api64.dll"},
         {}},
        {"full paths, even to a file beside the game's executable",
         entry_dll({"C:\\dev\\helper.dll", "\\lib\\steam_api64.dll"}),
         {"helper.dll"},
         {"steam_api64.dll"},
         {full_path_problem("C:\\dev\\helper.dll"), full_path_problem("\\lib\\steam_api64.dll")}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        TempFolder game;
        if (!c.dll.empty()) folder.write(L"hooks.dll", c.dll);
        for (const std::string& name : c.beside) {
            folder.write(std::filesystem::path(name), "a DLL");
        }
        for (const std::string& name : c.in_game) game.write(std::filesystem::path(name), "a DLL");
        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", game / L"eu4.exe", problems, warnings,
                        fake_system_folder);
        EXPECT_EQ(listed(problems, folder.path()), c.problems) << c.what;
        EXPECT_THAT(warnings, ::testing::IsEmpty()) << c.what;
    }
}

// Without the game's executable the check cannot see the game's folder, where the loader's
// search looks too: a module found nowhere else may lie there, and the check warns. A
// compiler's runtime lies in no player's game folder: it stays a problem.
TEST(CheckEntryDll, WithoutTheGameOnlyACompilersRuntimeIsAProblem) {
    const std::string beside_game =
        "~/hooks.dll:0: imports steam_api64.dll, which is neither a system DLL nor in the "
        "plugin's folder: Windows loads the plugin only if steam_api64.dll lies beside eu4.exe in "
        "the game's folder (else error 126); check with --exe <eu4.exe>, or put steam_api64.dll "
        "into the plugin's folder";
    struct Case {
        const char* what;
        std::vector<std::string> imports;
        std::vector<std::string> beside;
        std::vector<std::string> problems;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"a module of the game's, named twice",
         {"KERNEL32.dll", "steam_api64.dll", "STEAM_API64.DLL"},
         {},
         {},
         {beside_game}},
        {"MinGW's runtimes beside a module of the game's",
         {"libstdc++-6.dll", "steam_api64.dll", "LIBGCC_S_SEH-1.DLL", "libwinpthread-1.dll"},
         {},
         {mingw_runtime_problem("libstdc++-6.dll"), mingw_runtime_problem("LIBGCC_S_SEH-1.DLL"),
          mingw_runtime_problem("libwinpthread-1.dll")},
         {beside_game}},
        {"MSVC's debug runtimes, two in the author's system folder",
         {"vcruntime140d.dll", "msvcp140d.dll", "ucrtbased.dll", "KERNEL32.dll"},
         {},
         {msvc_debug_problem("vcruntime140d.dll"), msvc_debug_problem("msvcp140d.dll"),
          msvc_debug_problem("ucrtbased.dll")},
         {}},
        {"MinGW's runtimes in the plugin's folder",
         {"libstdc++-6.dll", "libgcc_s_seh-1.dll"},
         {"libstdc++-6.dll", "libgcc_s_seh-1.dll"},
         {},
         {}},
        {"a full path, which no game folder changes",
         {"KERNEL32.dll", "\\\\server\\share\\helper.dll"},
         {"helper.dll"},
         {full_path_problem("\\\\server\\share\\helper.dll")},
         {}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write(L"hooks.dll", entry_dll(c.imports));
        for (const std::string& name : c.beside) {
            folder.write(std::filesystem::path(name), "a DLL");
        }
        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", {}, problems, warnings, fake_system_folder);
        EXPECT_EQ(listed(problems, folder.path()), c.problems) << c.what;
        EXPECT_EQ(listed(warnings, folder.path()), c.warnings) << c.what;
    }
}

TEST(CheckEntryDll, NamesAMissingEntryPoint) {
    using trevn::test::TestExport;
    const std::string missing =
        "~/hooks.dll:0: the entry DLL does not export trevn_plugin_load, so the loader fails the "
        "plugin: export the function under exactly that name (extern \"C\" __declspec(dllexport) "
        "in C++, as TREVN_PLUGIN does; __declspec(dllexport) in C; #[no_mangle] pub extern \"C\" "
        "in Rust)";
    struct Case {
        const char* what;
        std::string dll;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"exported",
         dll_exporting({{"helper", 0x1010, "", 0}, {"trevn_plugin_load", 0x1000, "", 1}}, 2),
         {}},
        {"no export table at all", dll_exporting({}, 0), {missing}},
        {"a typo", dll_exporting({{"trevn_plugin_laod", 0x1000, "", 0}}, 1), {missing}},
        {"a C++ name, not extern \"C\"",
         dll_exporting({{"_Z17trevn_plugin_loadPK9TrevnHostP11TrevnPlugin", 0x1000, "", 0}}, 1),
         {missing}},
        {"a longer name that begins with it",
         dll_exporting({{"trevn_plugin_load2", 0x1000, "", 0}}, 1),
         {missing}},
        {"forwarded: GetProcAddress follows it",
         dll_exporting({{"trevn_plugin_load", 0, "other.trevn_plugin_load", 0}}, 1),
         {}},
        {"an ordinal past the function table",
         dll_exporting({{"trevn_plugin_load", 0x1000, "", 5}}, 1),
         {"~/hooks.dll:0: the entry DLL does not export trevn_plugin_load (the export table is "
          "damaged), so the loader fails the plugin"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        folder.write(L"hooks.dll", c.dll);
        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", {}, problems, warnings, fake_system_folder);
        EXPECT_EQ(listed(problems, folder.path()), c.problems) << c.what;
        // A zip install refuses the same DLL, in the loader's words.
        EXPECT_EQ(entry_export_problem(folder.path(), "hooks.dll").code,
                  c.problems.empty() ? "" : "no_load_export")
            << c.what;
    }
}

// A crafted DLL whose tables lie past 65535 sections, with one module of the longest name
// imported 4095 times in two spellings and 4095 exports, is read at the cost of reading its
// bytes, not of walking its section table for each byte of each name; and the module is named
// once.
TEST(CheckEntryDll, ACraftedSectionTableCostsLittle) {
    const std::string module = std::string(255, 'm') + ".dll";
    std::vector<std::string> imports;
    std::vector<std::string> exports;
    for (int i = 0; i < 4095; ++i) {
        imports.push_back(i % 2 == 0 ? module : std::string(255, 'M') + ".DLL");
        exports.push_back("export_" + std::to_string(i));
    }
    const std::string dll = trevn::test::dll_with_many_sections(65535, imports, exports);
    TempFolder folder;
    folder.write(L"hooks.dll", dll);
    TempFolder game;
    std::vector<CheckProblem> problems;
    std::vector<CheckProblem> warnings;
    const double seconds = trevn::test::cpu_seconds_of([&] {
        check_entry_dll(folder.path(), "hooks.dll", game / L"eu4.exe", problems, warnings,
                        fake_system_folder);
    });
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_THAT(problems[0].message, ::testing::StartsWith("imports " + module + ", which"));
    EXPECT_THAT(problems[1].message,
                ::testing::StartsWith("the entry DLL does not export trevn_plugin_load"));
    EXPECT_LT(seconds, trevn::test::linear_limit(dll, 50)) << seconds << " s";
}

// The whole check fails with the problem, with the game or without it as a plugin's CI runs
// it: the folder reads, but the plugin would not load.
TEST(CheckEntryDll, TheCheckFailsWithTheProblem) {
    for (const bool with_exe : {true, false}) {
        TempFolder folder;
        TempFolder game;
        folder.write(L"plugin.toml", manifest_text(""));
        folder.write(L"hooks.dll", entry_dll({"libstdc++-6.dll"}));
        game.write(L"eu4.exe", "the game; a plugin without symbols never opens it");
        CheckOptions options;
        options.folder = folder.path();
        if (with_exe) options.exe = game / L"eu4.exe";
        options.check_translations = false;
        options.in_system_folder = fake_system_folder;
        const CheckReport report = check_plugin(options);
        EXPECT_EQ(report.status, CheckStatus::problems) << with_exe;
        EXPECT_TRUE(report.warnings.empty()) << with_exe;
        ASSERT_EQ(report.problems.size(), 1u) << with_exe;
        EXPECT_THAT(report.problems[0].message, ::testing::StartsWith("imports libstdc++-6.dll"));
    }
}

// The check reads an import's name as the system loader does. A real entry DLL, built by the
// compiler, has the name of the DLL it imports written over in each form below, that DLL put
// where the case says (or nowhere) and is loaded with the loader's flags: the check finds the
// import exactly when the system loader does (when it fails with anything but error 126, it
// found the module). The game's folder is this program's, where the system loader looks too.
// Not among the forms: a relative path with a dot in a folder's name and none in the file's
// ("bin.x\helper"), which Wine takes for a name with an extension and Windows does not.
TEST(CheckEntryDll, FindsWhatTheSystemLoaderFinds) {
    wchar_t program[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    const std::filesystem::path exe(program);
    std::string probe;
    ASSERT_TRUE(read_whole_file(exe.parent_path() / L"check_import_probe.dll", probe));
    const std::size_t at = probe.find("import_probe_helper_");
    ASSERT_NE(at, std::string::npos);
    const std::string helper_name = probe.c_str() + at;
    std::string helper;
    ASSERT_TRUE(read_whole_file(exe.parent_path() / wide_from_utf8(helper_name), helper));

    struct Case {
        const char* import;  // the name in the import table
        const char* lies;    // where the imported DLL lies in the plugin's folder; empty: nowhere
    };
    const Case cases[] = {
        {"helper.dll", "helper.dll"},
        {"helper.dll", ""},
        {"HELPER", "helper.dll"},
        {"helper", "helper"},
        {"helper.", "helper"},
        {"helper.", "helper.dll"},
        {"helper.dll.", "helper.dll"},
        {"helper.dll..", "helper.dll"},
        {"helper.dll ", "helper.dll"},
        {"helper ", "helper.dll"},
        {"helper . ", "helper"},
        {" helper.dll", "helper.dll"},
        {"helper.d", "helper.d"},
        {".\\helper.dll", "helper.dll"},
        {"sub\\helper.dll", "sub\\helper.dll"},
        {"sub\\helper.dll", "helper.dll"},
        {"sub/helper", "sub\\helper.dll"},
        {"sub\\..\\helper.dll", "helper.dll"},
        {"kernel32", ""},
        {"kernel32.", ""},
        {"KERNEL32.DLL.", ""},
        {".\\kernel32.dll", ""},
        {"sub\\kernel32.dll", ""},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string("import \"") + c.import + "\", lying at \"" + c.lies + "\"";
        const std::string import = c.import;
        ASSERT_LE(import.size(), helper_name.size()) << what;
        std::string dll = probe;
        dll.replace(at, helper_name.size(),
                    import + std::string(helper_name.size() - import.size(), '\0'));
        TempFolder folder;
        folder.write(L"hooks.dll", dll);
        const std::string lies = c.lies;
        if (!lies.empty()) folder.write(std::filesystem::path(lies), helper);

        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", exe, problems, warnings);
        const bool check_finds = problems.empty() && warnings.empty();

        HMODULE module =
            LoadLibraryExW((folder / L"hooks.dll").c_str(), nullptr,
                           LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
        const DWORD error = module == nullptr ? GetLastError() : 0;
        if (module != nullptr) FreeLibrary(module);
        // A DLL still loaded would answer the next case's import by its name alone.
        if (!lies.empty()) {
            EXPECT_EQ(GetModuleHandleW((folder / std::filesystem::path(lies)).c_str()), nullptr)
                << what << ": still loaded";
        }
        EXPECT_EQ(check_finds, error != ERROR_MOD_NOT_FOUND)
            << what << ": the system loader answers " << error << ", the check says\n"
            << ::testing::PrintToString(listed(problems, folder.path()))
            << ::testing::PrintToString(listed(warnings, folder.path()));
    }
}

}  // namespace
}  // namespace trevn::cli
