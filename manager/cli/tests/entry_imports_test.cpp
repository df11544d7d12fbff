/*
 * Tests which imported module names count as the system's, and which imports of a plugin's entry
 * DLL earn a warning because Windows would find the module nowhere. The DLLs are built in memory
 * and written to temporary folders that stand for the plugin's and the game's. Every test hands
 * over fake_system_folder in place of the real lookup, so the results do not depend on what the
 * machine has installed. The last test goes through check_plugin to show that such a warning
 * leaves the status at passed.
 */
#include "manager/cli/entry_imports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manager/cli/plugin_check.h"
#include "manager/cli/tests/check_fixtures.h"

namespace trevn::cli {
namespace {

using test::listed;
using test::manifest_text;
using test::TempFolder;

// A DLL importing these modules.
std::string dll_importing(const std::vector<std::string>& modules) {
    trevn::test::PeBuilder pe;
    // The section is filler, the same for every caller: the tests differ in the import list alone.
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xCC)});
    pe.add_imports(0x3000, modules);
    return pe.file();
}

// The system folder of these tests holds exactly these modules.
bool fake_system_folder(std::string_view name) {
    // The comparison minds case, so MSVCP140.dll is found here when the name arrives as the import
    // table spells it; a lowered msvcp140.dll would give false.
    return name == "d3dx9_43.dll" || name == "MSVCP140.dll";
}

TEST(IsSystemModule, KnowsApiSetsCommonModulesAndTheSystemFolder) {
    struct Case {
        const char* name;
        bool system;
    };
    // KERNEL32.dll, msvcrt.dll and the API set names are not in fake_system_folder, so their true
    // has to come from is_system_module itself. The path ending in kernel32.dll shows that a name
    // is not cut down to its last part before it is judged.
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
        {"helper.dll", false},
        {"..\\kernel32.dll", false},      // a path is no module name
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_system_module(c.name, fake_system_folder), c.system) << c.name;
    }
}

TEST(CheckEntryImports, WarnsOfEachModuleTheLoaderWouldNotFind) {
    // The middle of the message. A module's name stands on both sides of it, which is why the text
    // stops just before the second mention and each case adds the name twice.
    const std::string runtime_warning =
        ", which is neither a system DLL nor in the plugin's folder: Windows will not load the "
        "plugin (error 126). Link the C and C++ runtimes statically (-static with MinGW), or put ";
    struct Case {
        const char* what;
        std::string dll;  // empty: no entry file
        std::vector<std::string> beside;
        std::vector<std::string> in_game;  // files in the game's folder
        // Whole lists are compared, so these stand in the order of the import table:
        // libstdc++-6.dll before libgcc_s_seh-1.dll.
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {"a static build", dll_importing({"KERNEL32.dll", "msvcrt.dll"}), {}, {}, {}},
        {"no entry file: the loader says so", "", {}, {}, {}},
        {"MinGW's shared C++ runtime",
         dll_importing({"KERNEL32.dll", "libstdc++-6.dll", "libgcc_s_seh-1.dll"}),
         {},
         {},
         {"~/hooks.dll:0: imports libstdc++-6.dll" + runtime_warning + "libstdc++-6.dll into the "
          "plugin's folder",
          "~/hooks.dll:0: imports libgcc_s_seh-1.dll" + runtime_warning +
              "libgcc_s_seh-1.dll into the plugin's folder"}},
        {"a module beside the DLL, named in another case",
         dll_importing({"Helper.DLL", "d3dx9_43.dll"}),
         {"helper.dll"},
         {},
         {}},
        {"a module beside the game's executable", dll_importing({"steam_api64.dll"}), {},
         {"steam_api64.dll"}, {}},
        {"not an image: the loader says so", "MZ and nothing else", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // New folders for each case, or a helper.dll left by one case could satisfy an import of
        // the next.
        TempFolder folder;
        TempFolder game;
        // Without a file the entry name is still passed below, and the check must add no warning
        // of its own for the missing DLL.
        if (!c.dll.empty()) folder.write(L"hooks.dll", c.dll);
        for (const std::string& name : c.beside) {
            // The content is no PE image: a module counts as found by its file name, and here
            // helper.dll meets the import Helper.DLL.
            folder.write(std::filesystem::path(name), "a DLL");
        }
        for (const std::string& name : c.in_game) game.write(std::filesystem::path(name), "a DLL");
        std::vector<CheckProblem> warnings;
        check_entry_imports(folder.path(), "hooks.dll", game.path(), warnings, fake_system_folder);
        EXPECT_EQ(listed(warnings, folder.path()), c.warnings) << c.what;
    }
}

// The whole check passes with the warning: the folder is right, the build is not.
TEST(CheckEntryImports, TheCheckPassesWithTheWarning) {
    TempFolder folder;
    // With the empty argument the manifest names no symbols file, so the check needs neither an
    // executable nor a lock to pass.
    folder.write(L"plugin.toml", manifest_text(""));
    folder.write(L"hooks.dll", dll_importing({"libstdc++-6.dll"}));
    CheckOptions options;
    options.folder = folder.path();
    // Languages without a translation are warned of too, which would spoil the count of exactly
    // one warning below.
    options.check_translations = false;
    options.in_system_folder = fake_system_folder;
    const CheckReport report = check_plugin(options);
    EXPECT_EQ(report.status, CheckStatus::passed);
    // An ASSERT, since the next line indexes the list and must not run on an empty one.
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_THAT(report.warnings[0].message, ::testing::StartsWith("imports libstdc++-6.dll"));
}

}  // namespace
}  // namespace trevn::cli
