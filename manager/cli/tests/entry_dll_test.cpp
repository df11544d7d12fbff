#include "manager/cli/entry_dll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/text.h"
#include "core/image/le_bytes.h"
#include "core/tests/thread_time.h"
#include "manager/cli/plugin_check.h"
#include "manager/cli/symbols_lock.h"
#include "manager/cli/tests/check_fixtures.h"

namespace trevn::cli {
namespace {

using test::built_for;
using test::dotnet_assembly;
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
// without the game: `along`, the runtimes it imports that the folder does not hold either;
// `importer`, the DLL that imports it.
std::string mingw_runtime_problem(const std::string& module, const std::string& along = "",
                                  const std::string& importer = "hooks.dll") {
    return "~/" + importer + ":0: imports " + module +
           ", a runtime of the compiler, which neither Windows nor the game brings: Windows will "
           "not load the plugin on players' machines (error 126). Link the C and C++ runtimes "
           "statically (-static with MinGW), or put " +
           module + " into the plugin's folder" +
           (along.empty() ? "" : ", and with it " + along + ", which it imports");
}
// What the check says of an import whose path does not stay below the plugin's folder.
std::string leaving_problem(const std::string& module) {
    return "~/hooks.dll:0: imports " + module +
           ", a path that does not stay below the plugin's folder: Windows looks for the DLL "
           "outside the plugin's, the game's and the system folder, where players' machines hold "
           "nothing of the plugin's, or at no file at all (error 126). Import the DLL by its file "
           "name and put it into the plugin's folder";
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

// The probe and the DLL it imports as an i686 compiler builds them, beside this program; empty
// when they are not there.
std::string win32_build(const wchar_t* name) {
    wchar_t program[MAX_PATH];
    std::string bytes;
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return bytes;
    read_whole_file(std::filesystem::path(program).parent_path() / L"win32" / name, bytes);
    return bytes;
}

// What the check says of an entry DLL that is no 64-bit image, in the loader's words.
std::string entry_32_bit_problem(const std::string& entry = "hooks.dll") {
    return "~/" + entry + ":0: cannot load " + entry +
           " (error 193): it is built for 32-bit Windows, and the game is 64-bit, so the loader "
           "fails the plugin. Build it for x64 (MinGW's x86_64-w64-mingw32 compilers, the x64 "
           "platform in Visual Studio, Rust's x86_64-pc-windows targets)";
}
std::string entry_not_a_dll_problem(const std::string& entry = "hooks.dll") {
    return "~/" + entry + ":0: cannot load " + entry +
           " (error 193): it is not a DLL (no Windows image), so the loader fails the plugin. Put "
           "the plugin's built DLL there under that name";
}
std::string entry_machine_problem(const std::string& machine) {
    return "~/hooks.dll:0: cannot load hooks.dll (error 193): it is built for " + machine +
           ", and the game is x64, so the loader fails the plugin. Build it for x64 (MinGW's "
           "x86_64-w64-mingw32 compilers, the x64 platform in Visual Studio, Rust's "
           "x86_64-pc-windows targets)";
}
std::string entry_cut_problem(int promised, int holds) {
    return "~/hooks.dll:0: cannot load hooks.dll (error 193): it is cut short, as a broken copy "
           "or download leaves it (its headers promise " +
           std::to_string(promised) + " bytes, the file holds " + std::to_string(holds) +
           "), so the loader fails the plugin. Copy the whole DLL there again";
}
const std::string entry_dotnet_problem =
    "~/hooks.dll:0: the entry DLL does not export trevn_plugin_load: it is a .NET assembly "
    "(managed code alone), which exports no native function, so the loader fails the plugin. "
    "Build the plugin as a native x64 DLL (in C, C++ or Rust)";
// What the check says of an import the plugin's folder holds as no 64-bit image.
std::string import_32_bit_problem(const std::string& module,
                                  const std::string& importer = "hooks.dll") {
    return "~/" + importer + ":0: imports " + module +
           ", which the plugin's folder holds built for 32-bit Windows, and the game is 64-bit: "
           "Windows passes over it and will not load the plugin (error 126). Build it for x64";
}
std::string import_not_a_dll_problem(const std::string& module,
                                     const std::string& importer = "hooks.dll") {
    return "~/" + importer + ":0: imports " + module +
           ", which is not a DLL in the plugin's folder (no Windows image): Windows will not "
           "load the plugin (error 126). Put the built DLL there";
}
std::string import_machine_problem(const std::string& module, const std::string& machine) {
    return "~/hooks.dll:0: imports " + module + ", which the plugin's folder holds built for " +
           machine +
           ", and the game is x64: Windows stops its search there and will not load the plugin "
           "(error 126). Build it for x64";
}
std::string import_cut_problem(const std::string& module, int promised, int holds) {
    return "~/hooks.dll:0: imports " + module +
           ", which the plugin's folder holds cut short, as a broken copy or download leaves it "
           "(its headers promise " +
           std::to_string(promised) + " bytes, the file holds " + std::to_string(holds) +
           "): Windows will not load the plugin (error 126). Copy the whole DLL there again";
}

std::string import_dotnet_problem(const std::string& module) {
    return "~/hooks.dll:0: imports " + module +
           ", which the plugin's folder holds as a .NET assembly (managed code alone): it exports "
           "no native function for an import to find, so Windows will not load the plugin (error "
           "127). Build it as a native x64 DLL";
}
// What the check says of an import by a name too long to look up: its first bytes as shown,
// and its length.
std::string long_name_problem(const std::string& shown, const std::string& length) {
    return "~/hooks.dll:0: imports " + shown + "..., a name of " + length +
           ", longer than Windows looks for a module by: Windows will not load the plugin (error "
           "126), wherever the DLL lies. Import the DLL by its file name";
}

// `count` times `part`.
std::string repeated(const std::string& part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += part;
    return text;
}

TEST(IsSystemModule, KnowsApiSetsCommonModulesAndTheSystemFolder) {
    struct Case {
        const char* name;
        bool system;
    };
    const Case cases[] = {
        {"KERNEL32.dll", true},  // named, whatever the case
        {"msvcrt.dll", true},
        {"api-ms-win-crt-runtime-l1-1-0.dll", true},  // API sets are no files
        {"API-MS-WIN-CORE-SYNCH-L1-2-0.DLL", true},
        {"ext-ms-win-ntuser-window-l1-1-0.dll", true},
        {"d3dx9_43.dll", true},  // found in the system folder
        {"MSVCP140.dll", true},
        {"libstdc++-6.dll", false},  // MinGW's runtime, never a system module
        {"libgcc_s_seh-1.dll", false},
        {"libwinpthread-1.dll", false},
        {"ucrtbased.dll", false},  // MSVC's debug runtimes, even in the system folder
        {"VCRUNTIME140D.dll", false},
        {"helper.dll", false},
        {"..\\kernel32.dll", false},  // a path is no module name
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
    // MinGW's runtimes as the compiler ships them, each with its imports.
    const std::pair<std::string, std::vector<std::string>> libstdcxx = {
        "libstdc++-6.dll",
        {"libgcc_s_seh-1.dll", "KERNEL32.dll", "msvcrt.dll", "libwinpthread-1.dll"}};
    const std::pair<std::string, std::vector<std::string>> libgcc = {
        "libgcc_s_seh-1.dll", {"KERNEL32.dll", "msvcrt.dll", "libwinpthread-1.dll"}};
    const std::pair<std::string, std::vector<std::string>> libwinpthread = {
        "libwinpthread-1.dll", {"KERNEL32.dll", "msvcrt.dll"}};
    const std::string helper_32_bit = win32_build(L"import_probe_helper.dll");
    const std::string entry_32_bit = win32_build(L"check_import_probe.dll");
    ASSERT_FALSE(helper_32_bit.empty());
    ASSERT_FALSE(entry_32_bit.empty());
    // A DLL of three sections: its headers (with the section table) take 512 bytes, the file
    // 2560, and its last section's data ends at byte 2116; the second section's data starts at
    // byte 1536.
    const std::string whole = entry_dll();
    ASSERT_EQ(whole.size(), 2560u);
    const std::string arm64 = built_for(whole, 0xAA64);
    // A DLL whose last section's data, its last 2048 bytes, spans four sectors.
    const std::string with_data = test::entry_dll_with_data();
    ASSERT_EQ(with_data.size(), 4608u);
    // Names of 270 and 252 bytes, the second a path to a file the plugin's folder holds.
    const std::string name_270 = std::string(266, 'n') + ".dll";
    const std::string path_252 = repeated(".\\", 121) + "helper.dll";
    struct Case {
        const char* what;
        std::string dll;                   // empty: no entry file
        std::vector<std::string> beside;   // DLLs in the plugin's folder that import KERNEL32.dll
        std::vector<std::string> in_game;  // files in the game's folder
        std::vector<std::string> problems;
        // DLLs in the plugin's folder that are images, with their imports.
        std::vector<std::pair<std::string, std::vector<std::string>>> images = {};
        // Other files of the plugin's folder, with their bytes.
        std::vector<std::pair<std::string, std::string>> files = {};
    };
    const Case cases[] = {
        {"a static build", entry_dll({"KERNEL32.dll", "msvcrt.dll"}), {}, {}, {}},
        {"no entry file: the loader says so", "", {}, {}, {}},
        {"MinGW's shared C++ runtime",
         entry_dll({"KERNEL32.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll"}),
         {},
         {},
         {mingw_runtime_problem("libstdc++-6.dll", "libgcc_s_seh-1.dll and libwinpthread-1.dll"),
          mingw_runtime_problem("libgcc_s_seh-1.dll", "libwinpthread-1.dll")}},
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
        {"a module beside the game's executable",
         entry_dll({"steam_api64.dll"}),
         {},
         {"steam_api64.dll"},
         {}},
        {"not an image", "MZ and nothing else", {}, {}, {entry_not_a_dll_problem()}},
        {"a text", "a DLL", {}, {}, {entry_not_a_dll_problem()}},
        {"a DOS program", "MZ" + std::string(62, '\0'), {}, {}, {entry_not_a_dll_problem()}},
        {"built for 32-bit Windows", entry_32_bit, {}, {}, {entry_32_bit_problem()}},
        // Only an image for the game's processor loads: the loader reads the machine the file
        // header names, not only the optional header's kind.
        {"built for ARM64",
         arm64,
         {},
         {},
         {entry_machine_problem("ARM64 Windows (machine 0xAA64)")}},
        {"built for a processor without a name here",
         built_for(whole, 0x5032),
         {},
         {},
         {entry_machine_problem("another processor (machine 0x5032)")}},
        {"built for 32-bit ARM, with the header of a 32-bit image",
         built_for(whole, 0x1C4, 0x10B),
         {},
         {},
         {entry_machine_problem("ARM Windows (machine 0x01C4)")}},
        // A broken copy or download: the headers promise more than the file holds.
        {"cut short inside its section table",
         whole.substr(0, 500),
         {},
         {},
         {entry_cut_problem(512, 500)}},
        {"cut short inside its headers",
         whole.substr(0, 200),
         {},
         {},
         {entry_cut_problem(512, 200)}},
        {"cut short to half", whole.substr(0, 1280), {}, {}, {entry_cut_problem(2116, 1280)}},
        {"cut short where a section's data begins",
         whole.substr(0, 1536),
         {},
         {},
         {entry_cut_problem(2116, 1536)}},
        // The system maps a section's data in whole sectors of 512 bytes: a file that ends in
        // the last sector of its last section is mapped with what is there, one that ends
        // before that is cut, also where it holds the start of every section.
        {"cut short inside its last section's data", whole.substr(0, 2100), {}, {}, {}},
        {"cut short in its padding", whole.substr(0, 2116), {}, {}, {}},
        {"cut short 64 bytes into its last section's data",
         with_data.substr(0, 2624),
         {},
         {},
         {entry_cut_problem(4608, 2624)}},
        {"cut short 100 bytes into its last section's data",
         with_data.substr(0, 2660),
         {},
         {},
         {entry_cut_problem(4608, 2660)}},
        {"cut short a sector before its last section's end",
         with_data.substr(0, 4096),
         {},
         {},
         {entry_cut_problem(4608, 4096)}},
        {"cut short inside the last sector of its last section",
         with_data.substr(0, 4544),
         {},
         {},
         {}},
        // A .NET assembly loads, but holds no native function for the loader to call.
        {"a .NET assembly built for any processor",
         dotnet_assembly(true),
         {},
         {},
         {entry_dotnet_problem}},
        {"a .NET assembly built for x64", dotnet_assembly(false), {}, {}, {entry_dotnet_problem}},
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
        // A DLL the entry finds in the plugin's folder is loaded with it, and fails it as the
        // entry would: the check reads its imports the same way, however deep, each DLL once.
        {"MinGW's C++ runtime alone",
         entry_dll({"KERNEL32.dll", "libstdc++-6.dll"}),
         {},
         {},
         {mingw_runtime_problem("libgcc_s_seh-1.dll", "libwinpthread-1.dll", "libstdc++-6.dll"),
          mingw_runtime_problem("libwinpthread-1.dll", "", "libstdc++-6.dll")},
         {libstdcxx}},
        {"MinGW's C++ runtime with one of its own",
         entry_dll({"KERNEL32.dll", "libstdc++-6.dll"}),
         {},
         {},
         {mingw_runtime_problem("libwinpthread-1.dll", "", "libstdc++-6.dll")},
         {libstdcxx, libgcc}},
        {"MinGW's C++ runtime with its own",
         entry_dll({"KERNEL32.dll", "libstdc++-6.dll"}),
         {},
         {},
         {},
         {libstdcxx, libgcc, libwinpthread}},
        {"a helper that imports MinGW's C++ runtime",
         entry_dll({"KERNEL32.dll", "helper.dll"}),
         {},
         {},
         {mingw_runtime_problem("libstdc++-6.dll", "libgcc_s_seh-1.dll and libwinpthread-1.dll",
                                "helper.dll")},
         {{"helper.dll", {"libstdc++-6.dll"}}}},
        {"a helper that imports MinGW's C++ runtime, one of whose own lies there",
         entry_dll({"KERNEL32.dll", "helper.dll"}),
         {},
         {},
         {mingw_runtime_problem("libstdc++-6.dll", "libwinpthread-1.dll", "helper.dll")},
         {{"helper.dll", {"libstdc++-6.dll"}}, libgcc}},
        {"four deep",
         entry_dll({"a.dll"}),
         {},
         {},
         {"~/d.dll:0: imports zlib1.dll" + not_found + "zlib1.dll into the plugin's folder"},
         {{"a.dll", {"b.dll"}},
          {"b.dll", {"c"}},
          {"c.dll", {"d.dll"}},
          {"d.dll", {"KERNEL32.dll", "zlib1.dll"}}}},
        {"a module that many import, named once, at the first",
         entry_dll({"a.dll", "b.dll", "KERNEL32.dll"}),
         {},
         {},
         {"~/a.dll:0: imports zlib1 (read as zlib1.dll)" + not_found +
          "zlib1.dll into the plugin's folder"},
         {{"a.dll", {"b.dll", "zlib1"}}, {"b.dll", {"ZLIB1.DLL", "zlib1.dll"}}}},
        {"cycles, in every form of the names",
         entry_dll({"helper.dll", "KERNEL32.dll"}),
         {},
         {},
         {},
         {{"helper.dll", {"hooks.dll", "HELPER.DLL", ".\\helper.dll", "other"}},
          {"other.dll", {"Hooks", "sub\\..\\helper.dll", "other.dll."}}}},
        // The loader looks for the imports of a DLL it found below a folder in the folders of
        // its search, not in that folder.
        {"a DLL below a folder, whose import lies in the plugin's folder",
         entry_dll({"bin\\helper.dll"}),
         {},
         {},
         {},
         {{"bin\\helper.dll", {"zlib1.dll"}}, {"zlib1.dll", {"KERNEL32.dll"}}}},
        {"a DLL below a folder, whose import lies beside it",
         entry_dll({"bin\\helper.dll"}),
         {},
         {},
         {"~/bin/helper.dll:0: imports zlib1.dll" + not_found +
          "zlib1.dll into the plugin's folder"},
         {{"bin\\helper.dll", {"zlib1.dll"}}, {"bin\\zlib1.dll", {"KERNEL32.dll"}}}},
        // Windows' search passes over a file of the plugin's folder that it cannot load into
        // the game, and looks on in the system folder and the game's.
        {"a DLL that is no image",
         entry_dll({"helper.dll"}),
         {},
         {},
         {import_not_a_dll_problem("helper.dll")},
         {},
         {{"helper.dll", "a DLL"}}},
        {"a DLL built for 32-bit Windows, below a folder",
         entry_dll({"bin\\helper.dll"}),
         {},
         {},
         {import_32_bit_problem("bin\\helper.dll")},
         {},
         {{"bin\\helper.dll", helper_32_bit}}},
        {"a DLL built for 32-bit Windows, two deep, and one that is no image",
         entry_dll({"a.dll"}),
         {},
         {},
         {import_32_bit_problem("helper.dll", "a.dll"), import_not_a_dll_problem("b.dll", "a.dll")},
         {{"a.dll", {"helper.dll", "KERNEL32.dll", "b.dll"}}},
         {{"helper.dll", helper_32_bit}, {"b.dll", ""}}},
        {"a compiler's runtime built for 32-bit Windows, also beside the game's executable",
         entry_dll({"libgcc_s_seh-1.dll"}),
         {},
         {"libgcc_s_seh-1.dll"},
         {import_32_bit_problem("libgcc_s_seh-1.dll")},
         {},
         {{"libgcc_s_seh-1.dll", helper_32_bit}}},
        {"a system DLL and one beside the game's executable, built for 32-bit Windows",
         entry_dll({"d3dx9_43.dll", "steam_api64.dll", "KERNEL32.dll"}),
         {},
         {"steam_api64.dll"},
         {},
         {},
         {{"d3dx9_43.dll", helper_32_bit}, {"steam_api64.dll", helper_32_bit}}},
        {"a system DLL and one beside the game's executable, as texts",
         entry_dll({"d3dx9_43.dll", "steam_api64.dll", "KERNEL32.dll"}),
         {},
         {"steam_api64.dll"},
         {import_not_a_dll_problem("d3dx9_43.dll"), import_not_a_dll_problem("steam_api64.dll")},
         {},
         {{"d3dx9_43.dll", "a DLL"}, {"steam_api64.dll", "a DLL"}}},
        // The search stops at an image for another processor, even one named like a system
        // DLL, and passes over one whose sections lie past the end of the file as it passes over
        // a 32-bit one; it stops at one cut inside its headers.
        {"DLLs built for ARM64, one named like a system DLL",
         entry_dll({"helper.dll", "d3dx9_43.dll", "KERNEL32.dll"}),
         {},
         {},
         {import_machine_problem("helper.dll", "ARM64 Windows (machine 0xAA64)"),
          import_machine_problem("d3dx9_43.dll", "ARM64 Windows (machine 0xAA64)")},
         {},
         {{"helper.dll", arm64}, {"d3dx9_43.dll", arm64}}},
        {"DLLs cut short where a section's data begins, one named like a system DLL and one like "
         "a DLL beside the game's executable",
         entry_dll({"helper.dll", "d3dx9_43.dll", "steam_api64.dll", "KERNEL32.dll"}),
         {},
         {"steam_api64.dll"},
         {import_cut_problem("helper.dll", 2116, 1536)},
         {},
         {{"helper.dll", whole.substr(0, 1536)},
          {"d3dx9_43.dll", whole.substr(0, 1536)},
          {"steam_api64.dll", whole.substr(0, 1536)}}},
        {"DLLs cut short inside their headers, one named like a system DLL",
         entry_dll({"helper.dll", "d3dx9_43.dll", "KERNEL32.dll"}),
         {},
         {},
         {import_cut_problem("helper.dll", 512, 200), import_cut_problem("d3dx9_43.dll", 512, 300)},
         {},
         {{"helper.dll", whole.substr(0, 200)}, {"d3dx9_43.dll", whole.substr(0, 300)}}},
        // The system finds a .NET assembly and maps it, but it exports no function: an import
        // of one of its functions fails the load, whatever the system has of its name.
        {".NET assemblies, one named like a system DLL",
         entry_dll({"a.dll", "b.dll", "d3dx9_43.dll", "KERNEL32.dll"}),
         {},
         {},
         {import_dotnet_problem("a.dll"), import_dotnet_problem("b.dll"),
          import_dotnet_problem("d3dx9_43.dll")},
         {},
         {{"a.dll", dotnet_assembly(true)},
          {"b.dll", dotnet_assembly(false)},
          {"d3dx9_43.dll", dotnet_assembly(false)}}},
        {"DLLs cut short 64 bytes into their last section's data, one named like a system DLL",
         entry_dll({"helper.dll", "d3dx9_43.dll", "KERNEL32.dll"}),
         {},
         {},
         {import_cut_problem("helper.dll", 4608, 2624)},
         {},
         {{"helper.dll", with_data.substr(0, 2624)}, {"d3dx9_43.dll", with_data.substr(0, 2624)}}},
        // A name too long to look up fails the load wherever it leads, even where it comes down
        // to a file the folder holds; its trailing blanks do not count. The imports behind it
        // are checked as any others, and a name too long is named once.
        {"names too long to look up, and a DLL cut short behind them",
         entry_dll({"KERNEL32.dll", name_270, path_252, name_270, "helper.dll",
                    "zlib1.dll" + std::string(300, ' ')}),
         {"zlib1.dll"},
         {},
         {long_name_problem(std::string(32, 'n'), "270 bytes"),
          long_name_problem(repeated(".\\", 16), "252 bytes"),
          import_cut_problem("helper.dll", 4608, 2624)},
         {},
         {{"helper.dll", with_data.substr(0, 2624)}}},
        // MinGW's quad-precision runtime imports libgcc_s_seh-1.dll, which imports the thread
        // runtime.
        {"MinGW's quad-precision runtime",
         entry_dll({"KERNEL32.dll", "libquadmath-0.dll"}),
         {},
         {},
         {"~/hooks.dll:0: imports libquadmath-0.dll, a runtime of the compiler, which neither "
          "Windows nor the game brings: Windows will not load the plugin on players' machines "
          "(error 126). Link the C and C++ runtimes statically (-static with MinGW), or put "
          "libquadmath-0.dll into the plugin's folder, and with it libgcc_s_seh-1.dll, which it "
          "imports, and libwinpthread-1.dll, which libgcc_s_seh-1.dll imports"}},
        {"MinGW's quad-precision runtime, one of its own there",
         entry_dll({"KERNEL32.dll", "libquadmath-0.dll"}),
         {"libwinpthread-1.dll"},
         {},
         {mingw_runtime_problem("libquadmath-0.dll", "libgcc_s_seh-1.dll")}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        TempFolder game;
        if (!c.dll.empty()) folder.write(L"hooks.dll", c.dll);
        for (const std::string& name : c.beside) {
            folder.write(std::filesystem::path(name), entry_dll({"KERNEL32.dll"}));
        }
        for (const std::string& name : c.in_game) game.write(std::filesystem::path(name), "a DLL");
        for (const auto& [name, imports] : c.images) {
            folder.write(std::filesystem::path(name), entry_dll(imports));
        }
        for (const auto& [name, bytes] : c.files) folder.write(std::filesystem::path(name), bytes);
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
         {mingw_runtime_problem("libstdc++-6.dll", "libgcc_s_seh-1.dll and libwinpthread-1.dll"),
          mingw_runtime_problem("LIBGCC_S_SEH-1.DLL", "libwinpthread-1.dll"),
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
            folder.write(std::filesystem::path(name), entry_dll({"KERNEL32.dll"}));
        }
        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", {}, problems, warnings, fake_system_folder);
        EXPECT_EQ(listed(problems, folder.path()), c.problems) << c.what;
        EXPECT_EQ(listed(warnings, folder.path()), c.warnings) << c.what;
    }
}

// The loader looks for an import at the path it makes of a folder of its search and the name
// as a whole; the check looks at the same path, and only where it lies below that folder: a
// name that climbs out of the plugin's, the game's or the system folder leads where players'
// machines hold nothing of the plugin's (the files outside here are this machine's alone), and
// one whose climb ends in a drive names no file at all (the loader fails it with error 126).
TEST(CheckEntryDll, LooksNowhereButInThePluginsTheGamesAndTheSystemFolder) {
    struct Case {
        const char* what;
        std::string import;
        std::vector<std::string> problems;  // the same with the game and without it
    };
    const std::string runtime_above =
        "~/hooks.dll:0: imports ..\\libstdc++-6.dll, a runtime of the compiler, which neither "
        "Windows nor the game brings: Windows will not load the plugin on players' machines "
        "(error 126). Link the C and C++ runtimes statically (-static with MinGW), or import it "
        "by its file name and put libstdc++-6.dll into the plugin's folder, and with it "
        "libgcc_s_seh-1.dll and libwinpthread-1.dll, which it imports";
    const Case cases[] = {
        {"above the plugin's folder",
         "..\\..\\helper.dll",
         {leaving_problem("..\\..\\helper.dll")}},
        {"above the plugin's and the game's folder",
         "..\\helper.dll",
         {leaving_problem("..\\helper.dll")}},
        {"a compiler's runtime above the plugin's folder", "..\\libstdc++-6.dll", {runtime_above}},
        {"above the system folder", "..\\win.ini", {leaving_problem("..\\win.ini")}},
        {"a drive where the climb ends",
         "x\\..\\C:\\windows\\system32\\kernel32.dll",
         {leaving_problem("x\\..\\C:\\windows\\system32\\kernel32.dll")}},
        {"back into the plugin's folder", "..\\hooks\\helper.dll", {}},
        {"back into the system folder", "", {}},
    };
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::filesystem::path system_folder(std::wstring(system, length));
    // What a climb out of the system folder reaches is there.
    ASSERT_TRUE(std::filesystem::is_regular_file(system_folder.parent_path() / L"win.ini"));
    ASSERT_TRUE(std::filesystem::is_regular_file(L"C:\\windows\\system32\\kernel32.dll"));
    for (const bool with_exe : {true, false}) {
        for (const Case& c : cases) {
            // root\plugins\hooks is the plugin's folder, root\plugins\game the game's: every
            // climb above reaches a helper.dll or libstdc++-6.dll.
            TempFolder root;
            const std::filesystem::path folder = root / L"plugins\\hooks";
            const std::string import =
                c.import.empty()
                    ? "..\\" + utf8_from_wide(system_folder.filename().native()) + "\\kernel32"
                    : c.import;
            root.write(L"plugins\\hooks\\hooks.dll", entry_dll({"KERNEL32.dll", import}));
            root.write(L"plugins\\hooks\\helper.dll", entry_dll({"KERNEL32.dll"}));
            for (const wchar_t* above : {L"helper.dll", L"libstdc++-6.dll", L"plugins\\helper.dll",
                                         L"plugins\\libstdc++-6.dll"}) {
                root.write(above, "a DLL outside");
            }
            std::vector<CheckProblem> problems;
            std::vector<CheckProblem> warnings;
            check_entry_dll(folder, "hooks.dll",
                            with_exe ? root / L"plugins\\game\\eu4.exe" : std::filesystem::path(),
                            problems, warnings);
            EXPECT_EQ(listed(problems, folder), c.problems) << c.what << ", with_exe " << with_exe;
            EXPECT_THAT(warnings, ::testing::IsEmpty()) << c.what << ", with_exe " << with_exe;
        }
    }
}

TEST(IsSystemModule, LooksOnlyBelowTheSystemFolder) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    const std::filesystem::path folder(std::wstring(system, length));
    // What the climbs below reach is there.
    ASSERT_TRUE(std::filesystem::is_regular_file(folder.parent_path() / L"win.ini"));
    const std::string back = "..\\" + utf8_from_wide(folder.filename().native()) + "\\";
    struct Case {
        std::string name;
        bool system;
    };
    const Case cases[] = {
        {"..\\win.ini", false},          {"..\\..\\windows\\win.ini", false},
        {"sub\\..\\..\\win.ini", false}, {back + "kernel32.dll", true},
        {back + "..\\win.ini", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_system_module(c.name, in_system_folder), c.system) << c.name;
    }
}

// The DLLs of a plugin's folder come from its author, or from a zip: the walk over them
// survives any bytes in any of them, and ends.
TEST(CheckEntryDll, SurvivesMutatedDllsInThePluginsFolder) {
    const std::map<std::wstring, std::string> dlls = {
        {L"hooks.dll", entry_dll({"helper.dll", "KERNEL32.dll", "bin\\other.dll"})},
        {L"helper.dll", entry_dll({"bin\\other.dll", "libstdc++-6.dll", "hooks.dll", "zlib1.dll"})},
        {L"bin\\other.dll", entry_dll({"helper.dll", "..\\hooks.dll", "other.dll"})},
    };
    std::mt19937 random(20250316);
    TempFolder folder;
    for (int round = 0; round < 600; ++round) {
        for (const auto& [name, bytes] : dlls) folder.write(name, bytes);
        auto mutated = std::next(dlls.begin(), static_cast<long>(random() % dlls.size()));
        std::string bytes = mutated->second;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // The headers and the import section, where the offsets, sizes and names are.
            const std::size_t at =
                random() % 2 == 0 ? random() % 0x230 : 0x600 + random() % (bytes.size() - 0x600);
            const char kinds[] = {'\xFF', '\\', '.', ':', '\0'};
            bytes[at] =
                random() % 3 == 0 ? kinds[random() % sizeof kinds] : static_cast<char>(random());
        }
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        folder.write(mutated->first, bytes);
        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", {}, problems, warnings, fake_system_folder);
        for (const CheckProblem& problem : problems) {
            EXPECT_THAT(problem.message,
                        ::testing::AnyOf(::testing::StartsWith("imports "),
                                         ::testing::StartsWith("cannot load hooks.dll (error 193)"),
                                         ::testing::StartsWith("the entry DLL does not export")))
                << round;
        }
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

// A crafted DLL whose tables lie past 65535 sections, with one module of the longest name the
// loader looks up imported 4095 times in two spellings and 4095 exports, is read at the cost of
// reading its bytes, not of walking its section table for each byte of each name; and the
// module is named once.
TEST(CheckEntryDll, ACraftedSectionTableCostsLittle) {
    const std::string module = std::string(247, 'm') + ".dll";
    std::vector<std::string> imports;
    std::vector<std::string> exports;
    for (int i = 0; i < 4095; ++i) {
        imports.push_back(i % 2 == 0 ? module : std::string(247, 'M') + ".DLL");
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
// it: the folder reads, but the plugin would not load. A DLL that cannot load, whatever the
// player does, is told to players too, by its name in the plugin's folder.
TEST(CheckEntryDll, TheCheckFailsWithTheProblem) {
    const std::string entry_32_bit = win32_build(L"check_import_probe.dll");
    const std::string helper_32_bit = win32_build(L"import_probe_helper.dll");
    ASSERT_FALSE(entry_32_bit.empty());
    ASSERT_FALSE(helper_32_bit.empty());
    const std::string with_helper = entry_dll({"KERNEL32.dll", "helper.dll"});
    const std::string in_bin = entry_dll({"KERNEL32.dll", "bin\\helper.dll"});
    struct Case {
        const char* what;
        std::vector<std::pair<std::wstring, std::string>> files;  // the plugin's folder
        std::string problem;                                      // how the only problem starts
        std::string player;  // what players are told of it; empty: nothing
    };
    const Case cases[] = {
        {"MinGW's C++ runtime",
         {{L"hooks.dll", entry_dll({"libstdc++-6.dll"})}},
         "imports libstdc++-6.dll",
         ""},
        {"an entry built for 32-bit Windows",
         {{L"hooks.dll", entry_32_bit}},
         "cannot load hooks.dll (error 193): it is built for 32-bit Windows",
         "hooks.dll is built for 32-bit Windows and the game is 64-bit, so Trevn cannot load the "
         "plugin."},
        {"an entry built for ARM64",
         {{L"hooks.dll", built_for(entry_dll(), 0xAA64)}},
         "cannot load hooks.dll (error 193): it is built for ARM64 Windows",
         "hooks.dll is built for ARM64 Windows, not for x64 Windows like the game, so Trevn "
         "cannot load the plugin."},
        {"an entry built for a processor without a name here",
         {{L"hooks.dll", built_for(entry_dll(), 0x5032)}},
         "cannot load hooks.dll (error 193): it is built for another processor",
         "hooks.dll is not built for x64 Windows like the game, so Trevn cannot load the "
         "plugin."},
        {"an entry cut short",
         {{L"hooks.dll", entry_dll().substr(0, 1024)}},
         "cannot load hooks.dll (error 193): it is cut short",
         "hooks.dll is incomplete, as happens when a download or copy is interrupted, so Trevn "
         "cannot load the plugin."},
        {"an entry that is no DLL",
         {{L"hooks.dll", "a placeholder a download left\n"}},
         "cannot load hooks.dll (error 193): it is not a DLL",
         "hooks.dll is not a DLL, so Trevn cannot load the plugin."},
        {"an entry that is a .NET assembly",
         {{L"hooks.dll", dotnet_assembly(true)}},
         "the entry DLL does not export trevn_plugin_load: it is a .NET assembly",
         "hooks.dll is a .NET assembly, not a native DLL, so Trevn cannot load the plugin."},
        {"an entry that does not export the loader's function",
         {{L"hooks.dll", dll_exporting({}, 0)}},
         "the entry DLL does not export trevn_plugin_load",
         ""},
        {"a helper built for 32-bit Windows",
         {{L"hooks.dll", with_helper}, {L"helper.dll", helper_32_bit}},
         "imports helper.dll, which the plugin's folder holds built for 32-bit Windows",
         "helper.dll is built for 32-bit Windows and the game is 64-bit, so Trevn cannot load "
         "the plugin."},
        {"a helper below a folder built for ARM64",
         {{L"hooks.dll", in_bin}, {L"bin\\helper.dll", built_for(entry_dll(), 0xAA64)}},
         "imports bin\\helper.dll, which the plugin's folder holds built for ARM64 Windows",
         "bin\\helper.dll is built for ARM64 Windows, not for x64 Windows like the game, so Trevn "
         "cannot load the plugin."},
        {"a helper cut short",
         {{L"hooks.dll", with_helper}, {L"helper.dll", entry_dll().substr(0, 1536)}},
         "imports helper.dll, which the plugin's folder holds cut short",
         "helper.dll is incomplete, as happens when a download or copy is interrupted, so Trevn "
         "cannot load the plugin."},
        {"a helper that is no DLL",
         {{L"hooks.dll", with_helper}, {L"helper.dll", "a placeholder a download left\n"}},
         "imports helper.dll, which is not a DLL in the plugin's folder",
         "helper.dll is not a DLL, so Trevn cannot load the plugin."},
        {"an entry cut short inside its last section",
         {{L"hooks.dll", test::entry_dll_with_data().substr(0, 2624)}},
         "cannot load hooks.dll (error 193): it is cut short",
         "hooks.dll is incomplete, as happens when a download or copy is interrupted, so Trevn "
         "cannot load the plugin."},
        {"a helper cut short inside its last section",
         {{L"hooks.dll", with_helper},
          {L"helper.dll", test::entry_dll_with_data().substr(0, 2660)}},
         "imports helper.dll, which the plugin's folder holds cut short",
         "helper.dll is incomplete, as happens when a download or copy is interrupted, so Trevn "
         "cannot load the plugin."},
        {"a helper that is a .NET assembly",
         {{L"hooks.dll", with_helper}, {L"helper.dll", dotnet_assembly(false)}},
         "imports helper.dll, which the plugin's folder holds as a .NET assembly",
         "helper.dll is a .NET assembly, not a native DLL, so Trevn cannot load the plugin."},
        {"a helper below a folder that imports by a name too long to look up",
         {{L"hooks.dll", in_bin}, {L"bin\\helper.dll", entry_dll({std::string(300, 'n')})}},
         "imports nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn..., a name of 300 bytes",
         "bin\\helper.dll loads a DLL by a name too long for Windows to look up, so Trevn "
         "cannot load the plugin."},
    };
    for (const Case& c : cases) {
        for (const bool with_exe : {true, false}) {
            TempFolder folder;
            TempFolder game;
            folder.write(L"plugin.toml", manifest_text(""));
            for (const auto& [name, bytes] : c.files) folder.write(name, bytes);
            game.write(L"eu4.exe", "the game; a plugin without symbols never opens it");
            CheckOptions options;
            options.folder = folder.path();
            if (with_exe) options.exe = game / L"eu4.exe";
            options.check_translations = false;
            options.in_system_folder = fake_system_folder;
            const CheckReport report = check_plugin(options);
            EXPECT_EQ(report.status, CheckStatus::problems) << c.what << ", with_exe " << with_exe;
            EXPECT_TRUE(report.warnings.empty()) << c.what << ", with_exe " << with_exe;
            ASSERT_EQ(report.problems.size(), 1u) << c.what << ", with_exe " << with_exe;
            EXPECT_THAT(report.problems[0].message, ::testing::StartsWith(c.problem))
                << c.what << ", with_exe " << with_exe;
            EXPECT_EQ(english_text(report.problems[0].for_players), c.player)
                << c.what << ", with_exe " << with_exe;
        }
    }
}

// Where each section's data lies in a DLL file the compiler built: the offsets of its first
// byte and of the byte after it, in table order; sections without data left out.
std::vector<std::pair<std::size_t, std::size_t>> section_data(const std::string& dll) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dll.data());
    const std::size_t nt = load_u32(bytes + 0x3C);
    const std::size_t table = nt + 24 + load_u16(bytes + nt + 20);
    std::vector<std::pair<std::size_t, std::size_t>> data;
    for (std::size_t i = 0; i < load_u16(bytes + nt + 6); ++i) {
        const std::uint8_t* section = bytes + table + i * 40;
        const std::uint32_t size = load_u32(section + 16);
        const std::uint32_t at = load_u32(section + 20);
        if (size != 0 && at != 0) data.emplace_back(at, std::size_t{at} + size);
    }
    return data;
}

// The data of the section whose data ends last in the file.
std::pair<std::size_t, std::size_t> last_section_data(const std::string& dll) {
    std::pair<std::size_t, std::size_t> last;
    for (const auto& data : section_data(dll)) {
        if (data.second > last.second) last = data;
    }
    return last;
}

// The file offset of `rva` in a DLL file the compiler built; npos when no section's data holds
// it.
std::size_t file_offset(const std::string& dll, std::uint32_t rva) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(dll.data());
    const std::size_t nt = load_u32(bytes + 0x3C);
    const std::size_t table = nt + 24 + load_u16(bytes + nt + 20);
    for (std::size_t i = 0; i < load_u16(bytes + nt + 6); ++i) {
        const std::uint8_t* section = bytes + table + i * 40;
        const std::uint32_t start = load_u32(section + 12);
        if (rva >= start && rva - start < load_u32(section + 16)) {
            return load_u32(section + 20) + (rva - start);
        }
    }
    return std::string::npos;
}

// A real entry DLL, built by the compiler, that imports one function of another DLL, and that
// DLL, both beside this program: the tests write other names over the entry's import of it.
struct ImportProbe {
    std::filesystem::path program;  // this program: its folder is the game's for the loader
    std::string dll;
    std::size_t at = std::string::npos;  // where the imported DLL's name is written
    std::string helper_name;             // long, so that every shorter name fits there
    std::string helper;
    std::size_t descriptor = std::string::npos;  // where the import of the helper is described
    // The room the headers leave after the section table, which the system maps as it lies.
    std::size_t room = 0;
    std::size_t room_end = 0;

    // The probe importing `import` in place of the helper. A name longer than the helper's is
    // written into the headers' room, and the import pointed there.
    std::string importing(const std::string& import) const {
        std::string bytes = dll;
        if (import.size() <= helper_name.size()) {
            bytes.replace(at, helper_name.size(),
                          import + std::string(helper_name.size() - import.size(), '\0'));
            return bytes;
        }
        bytes.replace(room, import.size() + 1, import + '\0');
        for (std::size_t i = 0; i < 4; ++i)
            bytes[descriptor + 12 + i] = static_cast<char>(room >> (8 * i));
        return bytes;
    }
    // Whether importing() can write `import`.
    bool fits(const std::string& import) const {
        return import.size() <= helper_name.size() ||
               (descriptor != std::string::npos && room + import.size() < room_end);
    }
};

ImportProbe read_import_probe() {
    ImportProbe probe;
    wchar_t program[MAX_PATH];
    if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return probe;
    probe.program = program;
    const std::filesystem::path folder = probe.program.parent_path();
    if (!read_whole_file(folder / L"check_import_probe.dll", probe.dll)) return probe;
    probe.at = probe.dll.find("import_probe_helper_");
    if (probe.at == std::string::npos) return probe;
    probe.helper_name = probe.dll.c_str() + probe.at;
    if (!read_whole_file(folder / wide_from_utf8(probe.helper_name), probe.helper)) {
        probe.at = std::string::npos;
        return probe;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(probe.dll.data());
    const std::size_t nt = load_u32(bytes + 0x3C);
    const std::uint8_t* optional = bytes + nt + 24;
    probe.room = (nt + 24 + load_u16(bytes + nt + 20) + load_u16(bytes + nt + 6) * 40u + 15) & ~15u;
    probe.room_end = load_u32(optional + 60);
    const std::size_t table = file_offset(probe.dll, load_u32(optional + 120));
    for (std::size_t d = table; d != std::string::npos && load_u32(bytes + d + 12) != 0; d += 20) {
        if (file_offset(probe.dll, load_u32(bytes + d + 12)) == probe.at) probe.descriptor = d;
    }
    return probe;
}

// An entry DLL as a linker lays out one without a DllMain, exporting trevn_plugin_load and
// importing one function of each module by name, as a compiler's import libraries make it:
// Wine leaves out a module an import names no function of.
std::string entry_importing(const std::vector<std::pair<std::string, std::string>>& imports) {
    using trevn::test::put_u32;
    using trevn::test::put_u64;
    constexpr std::uint32_t kIdata = 0x3000;
    std::vector<std::uint8_t> data((imports.size() + 1) * 20);
    const auto rva_here = [&] { return kIdata + static_cast<std::uint32_t>(data.size()); };
    const auto append_text = [&](const std::string& text) {
        data.insert(data.end(), text.begin(), text.end());
        data.resize(data.size() + 2 - data.size() % 2);  // its NUL, and even
    };
    for (std::size_t i = 0; i < imports.size(); ++i) {
        const std::uint32_t hint_name = rva_here();
        data.resize(data.size() + 2);
        append_text(imports[i].second);
        data.resize((data.size() + 7) & ~std::size_t{7});
        for (const std::size_t field : {std::size_t{0}, std::size_t{16}}) {
            put_u32(data, i * 20 + field, rva_here());
            data.resize(data.size() + 16);
            put_u64(data, data.size() - 16, hint_name);
        }
        put_u32(data, i * 20 + 12, rva_here());
        append_text(imports[i].first);
    }
    trevn::test::PeBuilder pe;
    pe.entry_point = 0;
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xC3)});
    pe.import_rva = kIdata;
    pe.import_size = static_cast<std::uint32_t>((imports.size() + 1) * 20);
    pe.sections.push_back(
        {".idata", kIdata, static_cast<std::uint32_t>(data.size()), 0xC0000040, data});
    pe.add_exports(0x5000, {{"trevn_plugin_load", 0x1000, "", 0}}, 1);
    std::string file = pe.file();
    // A DLL's flags in the file header: the system resolves the imports of a DLL only.
    file[trevn::test::PeBuilder::kNtOffset + 22] = 0x22;
    file[trevn::test::PeBuilder::kNtOffset + 23] = 0x20;
    return file;
}

// What the loader gets of the entry DLL of `folder`, loaded with its flags: the system loader's
// error, 0 when it loads, and then, as the loader asks next, whether the DLL exports
// trevn_plugin_load. Every DLL the load brought in is gone again afterwards, or a later load
// would find it loaded by its name alone.
struct EntryLoad {
    DWORD error = 0;
    bool exports_load = false;
    // Modules the DLLs of the load import functions of that export none (exportless_imports).
    std::vector<std::string> exportless;
};

// Loads the entry in a child process (load_probe.exe beside this program, whose folder the
// system loader searches as the game's): Wine holds the file of a DLL whose load failed until the
// process ends, and the test's folder could not be removed. Every DLL the load brought in goes
// with the child, so a later load finds none of them loaded by its name alone.
EntryLoad system_loader_load(const std::filesystem::path& folder,
                             const std::vector<std::filesystem::path>& files,
                             const std::string& what) {
    EntryLoad load;
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::filesystem::path child =
        std::filesystem::path(std::wstring(program, length)).parent_path() / L"load_probe.exe";
    std::wstring command = L"\"" + child.wstring() + L"\" \"" + folder.wstring() + L"\"";
    for (const std::filesystem::path& file : files) command += L" \"" + file.wstring() + L"\"";

    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
        ADD_FAILURE() << what << ": no pipe for the load's child";
        return load;
    }
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = write_end;
    start.hStdError = write_end;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &start, &process);
    CloseHandle(write_end);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got != 0) {
            output.append(buffer, got);
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);
    if (!started) {
        ADD_FAILURE() << what << ": load_probe.exe did not start (error " << GetLastError() << ")";
        return load;
    }

    bool answered = false;
    std::size_t at = 0;
    while (at < output.size()) {
        std::size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto value = [&](std::string_view key) {
            return line.rfind(key, 0) == 0 ? std::optional<std::string>(line.substr(key.size()))
                                           : std::nullopt;
        };
        if (const auto error = value("error ")) {
            load.error = static_cast<DWORD>(std::stoul(*error));
            answered = true;
        } else if (const auto exports = value("exports_load ")) {
            load.exports_load = *exports == "1";
        } else if (const auto name = value("exportless ")) {
            load.exportless.push_back(*name);
        } else if (const auto file = value("still_loaded ")) {
            ADD_FAILURE() << what << ": " << *file << " still loaded";
        }
    }
    EXPECT_TRUE(answered) << what << ": load_probe.exe printed\n" << output;
    return load;
}

// Whether the loader loads the plugin: the system loader loads its entry, which exports
// trevn_plugin_load, or found every module and misses only a function the probes import from a
// probe that does not export it. A module that exports nothing has no function that any
// plugin could import from it: a load that imports from one fails.
bool loads(const EntryLoad& load) {
    if (load.error == 0) return load.exports_load && load.exportless.empty();
    return load.error == ERROR_PROC_NOT_FOUND;
}

// The check reads an import's name as the system loader does. The probe has the name of the
// DLL it imports written over in each form below, that DLL put where the case says (or nowhere)
// and is loaded with the loader's flags: the check finds the import exactly when the system
// loader does (when it fails with anything but error 126, it found the module). The game's
// folder is this program's, where the system loader looks too. Not among the forms: a relative
// path with a dot in a folder's name and none in the file's ("bin.x\helper"), which Wine takes
// for a name with an extension and Windows does not.
TEST(CheckEntryDll, FindsWhatTheSystemLoaderFinds) {
    const ImportProbe probe = read_import_probe();
    ASSERT_NE(probe.at, std::string::npos);

    struct Case {
        std::string import;  // the name in the import table
        std::string lies;    // where the imported DLL lies in the plugin's folder; empty: nowhere
    };
    const std::string blanks_300 = "helper.dll" + std::string(300, ' ');
    const std::string path_251 = "s\\..\\" + repeated(".\\", 118) + "helper.dll";
    const std::string path_252 = repeated(".\\", 121) + "helper.dll";
    const std::string name_270 = std::string(266, 'n') + ".dll";
    ASSERT_EQ(path_251.size(), 251u);
    ASSERT_EQ(path_252.size(), 252u);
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
        // A drive where a climb ends is a folder's name below each folder of the search.
        {"x\\..\\C:\\windows\\system32\\kernel32.dll", ""},
        {"x\\..\\C:kernel32.dll", ""},
        // The loader looks for no module by a name longer than 251 bytes, its trailing blanks
        // aside, not even where "." parts make a short path of it.
        {blanks_300, "helper.dll"},
        {"helper.dll" + std::string(300, '.'), "helper.dll"},
        {path_251, "helper.dll"},
        {path_252, "helper.dll"},
        {std::string(248, 'h'), std::string(248, 'h') + ".dll"},
        {name_270, ""},
    };
    for (const Case& c : cases) {
        const std::string what = std::string("import \"") + c.import.substr(0, 40) + "\" (" +
                                 std::to_string(c.import.size()) + " bytes), lying at \"" + c.lies +
                                 "\"";
        const std::string import = c.import;
        ASSERT_TRUE(probe.fits(import)) << what;
        TempFolder folder;
        folder.write(L"hooks.dll", probe.importing(import));
        const std::string lies = c.lies;
        if (!lies.empty()) folder.write(std::filesystem::path(lies), probe.helper);

        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", probe.program, problems, warnings);
        const bool check_finds = problems.empty() && warnings.empty();

        std::vector<std::filesystem::path> files;
        if (!lies.empty()) files.emplace_back(lies);
        const EntryLoad load = system_loader_load(folder.path(), files, what);
        EXPECT_EQ(check_finds, loads(load))
            << what << ": the system loader answers " << load.error << ", the check says\n"
            << ::testing::PrintToString(listed(problems, folder.path()))
            << ::testing::PrintToString(listed(warnings, folder.path()));
    }
}

// The same for the DLLs the entry loads from the plugin's folder: MinGW's runtime DLLs as the
// compiler ships them, helpers built by the compiler (the probe again, importing another name),
// and the probes built for 32-bit Windows, cut short, .NET assemblies or files that are no DLL
// in their places. A load that fails with error 127 found every module: the entry's import of
// the probe's function from a DLL that does not export it.
TEST(CheckEntryDll, FindsWhatTheSystemLoaderFindsInTheDllsTheEntryLoads) {
    const ImportProbe probe = read_import_probe();
    ASSERT_NE(probe.at, std::string::npos);
    const std::filesystem::path runtimes = probe.program.parent_path() / L"mingw-runtime";
    const std::vector<std::string> all = {"libstdc++-6.dll", "libgcc_s_seh-1.dll",
                                          "libwinpthread-1.dll"};
    // The probe and its helper as an i686 compiler builds them, the probe importing the helper
    // as import_probe_helper.dll.
    const std::string entry_32_bit = win32_build(L"check_import_probe.dll");
    const std::string helper_32_bit = win32_build(L"import_probe_helper.dll");
    ASSERT_FALSE(entry_32_bit.empty());
    ASSERT_FALSE(helper_32_bit.empty());
    const std::string text = "a placeholder a download left\n";
    struct Case {
        const char* what;
        // Where each probe lies in the plugin's folder, and what it imports; hooks.dll first.
        std::vector<std::pair<std::string, std::string>> probes;
        std::vector<std::string> runtimes;  // where MinGW's runtimes lie in the plugin's folder
        bool loads;                         // what the system loader answers here
        // Other files of the plugin's folder, with their bytes.
        std::vector<std::pair<std::string, std::string>> files = {};
    };
    // The probe and its helper for ARM64, and cut short as a broken copy or download leaves
    // them: to half, to 1 KiB (their headers whole, no section's data), to 200 bytes (inside their
    // headers).
    const std::string entry_arm64 = built_for(probe.dll, 0xAA64);
    const std::string helper_arm64 = built_for(probe.helper, 0xAA64);
    const std::string entry_half = probe.dll.substr(0, probe.dll.size() / 2);
    const std::string helper_half = probe.helper.substr(0, probe.helper.size() / 2);
    // The probe and its helper cut inside the data of their last section, which spans more than
    // two sectors of 512 bytes: `n` bytes into it, or 64 bytes short of its end, in its last
    // sector.
    const auto [entry_last, entry_end] = last_section_data(probe.dll);
    const auto [helper_last, helper_end] = last_section_data(probe.helper);
    ASSERT_GT(entry_end - entry_last, 1024u);
    ASSERT_GT(helper_end - helper_last, 1024u);
    const auto entry_into_last = [&](std::size_t n) { return probe.dll.substr(0, entry_last + n); };
    const auto helper_into_last = [&](std::size_t n) {
        return probe.helper.substr(0, helper_last + n);
    };
    // Imports by a name of 270 bytes, and by one of 312 whose trailing blanks make it long.
    const std::string name_270 = std::string(266, 'n') + ".dll";
    const std::string kernel32_blanks = "KERNEL32.dll" + std::string(300, ' ');
    // Once it has loaded, MinGW's thread runtime stays in the process, even after a load that
    // failed, and answers every later import of its name: the cases that load it come last.
    ASSERT_EQ(GetModuleHandleW(L"libwinpthread-1.dll"), nullptr);
    // A system DLL the process holds would answer its imports by its name alone.
    ASSERT_EQ(GetModuleHandleW(L"version.dll"), nullptr);
    const Case cases[] = {
        // The search passes over a DLL built for 32-bit Windows to the system's module of its
        // name, and over one whose sections lie past the end of the file; it stops at one built
        // for another processor and at one cut inside its headers. These come first: a system
        // DLL that a later case brings in stays in the process and answers by its name alone.
        {"a system DLL's name on one built for ARM64",
         {{"hooks.dll", "version.dll"}},
         {},
         false,
         {{"version.dll", helper_arm64}}},
        {"a system DLL's name on one cut 64 bytes into its last section",
         {{"hooks.dll", "version.dll"}},
         {},
         true,
         {{"version.dll", helper_into_last(64)}}},
        {"a system DLL's name on one built for 32-bit Windows, beside the entry",
         {{"hooks.dll", "version.dll"}},
         {},
         true,
         {{"version.dll", helper_32_bit}}},
        {"a system DLL's name on one cut to half",
         {{"hooks.dll", "version.dll"}},
         {},
         true,
         {{"version.dll", helper_half}}},
        {"a system DLL's name on one cut to 200 bytes",
         {{"hooks.dll", "version.dll"}},
         {},
         false,
         {{"version.dll", probe.helper.substr(0, 200)}}},
        {"an entry built for 32-bit Windows, its helper beside it",
         {},
         {},
         false,
         {{"hooks.dll", entry_32_bit}, {"import_probe_helper.dll", helper_32_bit}}},
        {"an entry built for 32-bit Windows alone", {}, {}, false, {{"hooks.dll", entry_32_bit}}},
        {"an entry that is no DLL", {}, {}, false, {{"hooks.dll", text}}},
        {"a helper built for 32-bit Windows",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", helper_32_bit}}},
        {"a helper that is no DLL",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", text}}},
        {"a helper of a helper built for 32-bit Windows, below a folder",
         {{"hooks.dll", "a.dll"}, {"a.dll", "bin\\helper"}},
         {},
         false,
         {{"bin\\helper.dll", helper_32_bit}}},
        {"a helper of a helper that is empty",
         {{"hooks.dll", "a.dll"}, {"a.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", ""}}},
        // The search passes over a DLL built for 32-bit Windows to a module of its name
        // elsewhere, and gives up at a file that is no image.
        {"a system DLL's name on a text",
         {{"hooks.dll", "dwmapi.dll"}},
         {},
         false,
         {{"dwmapi.dll", text}}},
        {"a system DLL's name on one built for 32-bit Windows",
         {{"hooks.dll", "dwmapi.dll"}},
         {},
         true,
         {{"dwmapi.dll", helper_32_bit}}},
        {"the name of a DLL beside the game's executable on a text",
         {{"hooks.dll", probe.helper_name}},
         {},
         false,
         {{probe.helper_name, text}}},
        {"the name of a DLL beside the game's executable on one built for 32-bit Windows",
         {{"hooks.dll", probe.helper_name}},
         {},
         true,
         {{probe.helper_name, helper_32_bit}}},
        // Only an image for the game's processor loads.
        {"an entry built for ARM64, its helper beside it",
         {},
         {},
         false,
         {{"hooks.dll", entry_arm64}, {probe.helper_name, probe.helper}}},
        {"a helper built for ARM64",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", helper_arm64}}},
        {"the name of a DLL beside the game's executable on one built for ARM64",
         {{"hooks.dll", probe.helper_name}},
         {},
         false,
         {{probe.helper_name, helper_arm64}}},
        // A broken copy or download.
        {"an entry cut to half", {}, {}, false, {{"hooks.dll", entry_half}}},
        {"an entry cut to 1 KiB", {}, {}, false, {{"hooks.dll", probe.dll.substr(0, 1024)}}},
        {"an entry cut to 200 bytes", {}, {}, false, {{"hooks.dll", probe.dll.substr(0, 200)}}},
        {"a helper cut to half",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", helper_half}}},
        {"a helper cut to 1 KiB",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", probe.helper.substr(0, 1024)}}},
        {"a helper cut to 200 bytes",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", probe.helper.substr(0, 200)}}},
        // The system maps a section's data in whole sectors: a file that ends in the last one is
        // mapped with what is there, one that ends a sector or more before is cut, even where it
        // holds the start of every section.
        {"an entry cut 64 bytes into its last section",
         {},
         {},
         false,
         {{"hooks.dll", entry_into_last(64)}}},
        {"an entry cut 100 bytes into its last section",
         {},
         {},
         false,
         {{"hooks.dll", entry_into_last(100)}}},
        {"an entry cut in the last sector of its last section",
         {},
         {},
         true,
         {{"hooks.dll", probe.dll.substr(0, entry_end - 64)}}},
        {"a helper cut 64 bytes into its last section",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", helper_into_last(64)}}},
        {"a helper cut 100 bytes into its last section",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", helper_into_last(100)}}},
        // A name too long to look up fails the load; a name long only by its trailing blanks is
        // looked up without them. Either way the import behind it counts.
        {"an entry that imports a name of 270 bytes, a helper cut short behind it",
         {},
         {},
         false,
         {{"hooks.dll", entry_importing({{"KERNEL32.dll", "GetTickCount"},
                                         {name_270, "import_probe_value"},
                                         {"helper.dll", "import_probe_value"}})},
          {"helper.dll", helper_into_last(64)}}},
        {"an entry that imports KERNEL32.dll with 300 blanks after it, a helper cut short "
         "behind it",
         {},
         {},
         false,
         {{"hooks.dll", entry_importing({{kernel32_blanks, "GetTickCount"},
                                         {"helper.dll", "import_probe_value"}})},
          {"helper.dll", helper_into_last(64)}}},
        {"an entry that imports KERNEL32.dll with 300 blanks after it, the whole helper behind "
         "it",
         {},
         {},
         true,
         {{"hooks.dll", entry_importing({{kernel32_blanks, "GetTickCount"},
                                         {"helper.dll", "import_probe_value"}})},
          {"helper.dll", probe.helper}}},
        // The system maps a .NET assembly, which has no trevn_plugin_load for the loader, and
        // no function for the entry to import.
        {"an entry that is a .NET assembly built for any processor",
         {},
         {},
         false,
         {{"hooks.dll", dotnet_assembly(true)}}},
        {"an entry that is a .NET assembly built for x64",
         {},
         {},
         false,
         {{"hooks.dll", dotnet_assembly(false)}}},
        {"a helper that is a .NET assembly built for any processor",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", dotnet_assembly(true)}}},
        {"a helper that is a .NET assembly built for x64",
         {{"hooks.dll", "helper.dll"}},
         {},
         false,
         {{"helper.dll", dotnet_assembly(false)}}},
        {"MinGW's C++ runtime alone",
         {{"hooks.dll", "libstdc++-6.dll"}},
         {"libstdc++-6.dll"},
         false},
        {"MinGW's C++ runtime with one of its own",
         {{"hooks.dll", "libstdc++-6.dll"}},
         {"libstdc++-6.dll", "libgcc_s_seh-1.dll"},
         false},
        {"a helper that imports MinGW's C++ runtime",
         {{"hooks.dll", "helper.dll"}, {"helper.dll", "libstdc++-6.dll"}},
         {},
         false},
        {"a helper that imports MinGW's C++ runtime, which lies there alone",
         {{"hooks.dll", "helper.dll"}, {"helper.dll", "libstdc++-6.dll"}},
         {"libstdc++-6.dll"},
         false},
        {"a helper that imports the entry",
         {{"hooks.dll", "helper.dll"}, {"helper.dll", "HOOKS"}},
         {},
         true},
        {"three deep, the last importing the runtime without one of its own",
         {{"hooks.dll", "a.dll"}, {"a.dll", "b"}, {"b.dll", "libstdc++-6.dll"}},
         {"libstdc++-6.dll", "libgcc_s_seh-1.dll"},
         false},
        {"a helper below a folder, MinGW's runtimes beside it",
         {{"hooks.dll", "bin\\helper.dll"}, {"bin\\helper.dll", "libstdc++-6.dll"}},
         {"bin\\libstdc++-6.dll", "bin\\libgcc_s_seh-1.dll", "bin\\libwinpthread-1.dll"},
         false},
        {"MinGW's C++ runtime with its own", {{"hooks.dll", "libstdc++-6.dll"}}, all, true},
        {"a helper that imports MinGW's C++ runtime, which lies there with its own",
         {{"hooks.dll", "helper.dll"}, {"helper.dll", "libstdc++-6.dll"}},
         all,
         true},
        {"a helper below a folder, MinGW's runtimes in the plugin's folder",
         {{"hooks.dll", "bin\\helper.dll"}, {"bin\\helper.dll", "libstdc++-6.dll"}},
         all,
         true},
    };
    for (const Case& c : cases) {
        for (const auto& [path, bytes] : c.files) {
            ASSERT_FALSE(path == "version.dll" && GetModuleHandleW(L"version.dll") != nullptr)
                << c.what << ": the process holds version.dll, which answers the import";
        }
        TempFolder folder;
        std::vector<std::filesystem::path> files;
        for (const auto& [path, import] : c.probes) {
            folder.write(std::filesystem::path(path), probe.importing(import));
            files.emplace_back(path);
        }
        for (const auto& [path, bytes] : c.files) {
            folder.write(std::filesystem::path(path), bytes);
            files.emplace_back(path);
        }
        for (const std::string& path : c.runtimes) {
            const std::filesystem::path at(path);
            std::error_code error;
            std::filesystem::create_directories((folder / at).parent_path(), error);
            ASSERT_TRUE(std::filesystem::copy_file(runtimes / at.filename(), folder / at, error))
                << at << ": " << error.message();
            if (at.filename() != L"libwinpthread-1.dll") files.push_back(at);  // it stays
        }
        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", probe.program, problems, warnings);
        const bool check_finds = problems.empty() && warnings.empty();

        const EntryLoad load = system_loader_load(folder.path(), files, c.what);
        EXPECT_EQ(loads(load), c.loads) << c.what << ": the system loader answers " << load.error;
        EXPECT_EQ(check_finds, loads(load))
            << c.what << ": the system loader answers " << load.error << ", the check says\n"
            << ::testing::PrintToString(listed(problems, folder.path()))
            << ::testing::PrintToString(listed(warnings, folder.path()));
    }
}

// The entry cut short near where any section's data begins or ends, as a broken copy or
// download leaves it: the check calls it cut exactly where the system loader refuses it.
TEST(CheckEntryDll, ACutCopyIsCutWhereTheSystemLoaderRefusesIt) {
    const ImportProbe probe = read_import_probe();
    ASSERT_NE(probe.at, std::string::npos);
    std::set<std::size_t> lengths;
    for (const auto& [begins, ends] : section_data(probe.dll)) {
        for (const std::size_t at : {begins, ends}) {
            for (const int by : {-513, -512, -511, -100, -1, 0, 1, 64, 100, 511, 512}) {
                const long long length = static_cast<long long>(at) + by;
                if (length > 0 && length < static_cast<long long>(probe.dll.size())) {
                    lengths.insert(static_cast<std::size_t>(length));
                }
            }
        }
    }
    for (const std::size_t length : lengths) {
        const std::string what = "cut to " + std::to_string(length) + " bytes";
        TempFolder folder;
        folder.write(L"hooks.dll", probe.dll.substr(0, length));
        std::vector<CheckProblem> problems;
        std::vector<CheckProblem> warnings;
        check_entry_dll(folder.path(), "hooks.dll", probe.program, problems, warnings);
        const EntryLoad load = system_loader_load(folder.path(), {}, what);
        EXPECT_EQ(problems.empty() && warnings.empty(), loads(load))
            << what << ": the system loader answers " << load.error << ", the check says\n"
            << ::testing::PrintToString(listed(problems, folder.path()));
        for (const CheckProblem& problem : problems) {
            EXPECT_THAT(problem.message,
                        ::testing::StartsWith("cannot load hooks.dll (error 193): it is cut short"))
                << what;
        }
    }
}

}  // namespace
}  // namespace trevn::cli
