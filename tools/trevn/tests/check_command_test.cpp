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

// The mistakes a first plugin makes that the loader or a zip install refuses, as trevn check
// reports them. Each passed silently before (exit 0), all but the folder's name as problems.
TEST(TrevnCheck, NamesAFirstPluginsMistakes) {
    const std::string fine = entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "msvcrt.dll"});
    const std::string runtime_problem =
        ", which is neither a system DLL nor in the plugin's folder: Windows will not load the "
        "plugin (error 126). Link the C and C++ runtimes statically (-static with MinGW), or "
        "put ";
    struct Case {
        const char* what;
        int old_exit;
        const wchar_t* folder;           // named for the id my-plugin, or not
        std::string dll;                 // my-plugin.dll; empty: none
        std::vector<std::string> lines;  // "~" stands for the folder's path text
        std::string summary;
        int exit_code;
    };
    const Case cases[] = {
        {"a folder without mistakes", 0, L"my-plugin", fine, {}, "passed", 0},
        {"an entry that names no file",
         0,
         L"my-plugin",
         "",
         {"~/plugin.toml: entry my-plugin.dll not found"},
         "1 problem, 0 warnings",
         1},
        {"a typo in the export",
         0,
         L"my-plugin",
         entry_dll({"trevn_plugin_laod"}, {"KERNEL32.dll"}),
         {"~/my-plugin.dll: the entry DLL does not export trevn_plugin_load, so the loader fails "
          "the plugin: export the function under exactly that name (extern \"C\" "
          "__declspec(dllexport) in C++, as TREVN_PLUGIN does; __declspec(dllexport) in C; "
          "#[no_mangle] pub extern \"C\" in Rust)"},
         "1 problem, 0 warnings",
         1},
        {"the C++ runtime linked without -static, named once whatever the table repeats",
         0,
         L"my-plugin",
         entry_dll({"trevn_plugin_load"}, {"KERNEL32.dll", "libstdc++-6.dll", "LIBSTDC++-6.DLL",
                                           "libgcc_s_seh-1.dll", "libstdc++-6.dll"}),
         {"~/my-plugin.dll: imports libstdc++-6.dll" + runtime_problem +
              "libstdc++-6.dll into the plugin's folder",
          "~/my-plugin.dll: imports libgcc_s_seh-1.dll" + runtime_problem +
              "libgcc_s_seh-1.dll into the plugin's folder"},
         "2 problems, 0 warnings",
         1},
        {"a folder not named for its id",
         0,
         L"My Plugin",
         fine,
         {"~/plugin.toml: warning: folder My Plugin is not named for the id my-plugin: in a mod "
          "the loader refuses it (\"plugin.toml has id 'my-plugin', but its folder is trevn/My "
          "Plugin\"), while trevn/plugins/ and a zip install take any folder name; name the "
          "folder my-plugin"},
         "passed, 1 warning",
         0},
    };
    for (const Case& c : cases) {
        TempFolder root;
        const std::filesystem::path folder = root / c.folder;
        root.write(std::filesystem::path(c.folder) / L"plugin.toml",
                   "id = \"my-plugin\"\nname = \"My plugin\"\nversion = \"1.0.0\"\napi = 2\n"
                   "entry = \"my-plugin.dll\"\naffects_gameplay = false\n");
        if (!c.dll.empty()) root.write(std::filesystem::path(c.folder) / L"my-plugin.dll", c.dll);
        cli::CheckOptions options;
        options.folder = folder;
        options.check_translations = false;
        options.in_system_folder = [](std::string_view) { return false; };

        const CheckOutput output = check_folder(options);
        std::vector<std::string> lines = lines_of(output.text);
        const std::string prefix = cli::path_text(folder);
        for (std::string& line : lines) {
            if (line.starts_with(prefix)) line = "~" + line.substr(prefix.size());
        }
        ASSERT_FALSE(lines.empty()) << c.what;
        EXPECT_EQ(lines.back(), c.summary) << c.what << "\n" << output.text;
        lines.pop_back();
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(output.exit_code, c.exit_code) << c.what << " (exit " << c.old_exit << " before)";
    }
}

}  // namespace
}  // namespace trevn::tool
