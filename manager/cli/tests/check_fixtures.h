#pragma once
// Plugin folders and fake game executables for the tests of the plugin-folder check.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/pe_builder.h"
#include "core/tests/temp_folder.h"
#include "manager/cli/check_report.h"

namespace trevn::cli::test {

using trevn::test::TempFolder;

constexpr std::uint32_t kText = 0x1000;   // code
constexpr std::uint32_t kRdata = 0x2000;  // read-only data

// A PE32+ file with `code` at the start of .text and `data` at the start of .rdata.
inline std::string fake_exe(const std::vector<std::uint8_t>& code,
                            const std::vector<std::uint8_t>& data) {
    trevn::test::PeBuilder pe;
    pe.size_of_image = 0x4000;
    std::vector<std::uint8_t> text = code;
    text.resize(0x200, 0xCC);
    std::vector<std::uint8_t> rdata = data;
    rdata.resize(0x200, 0x00);
    pe.sections.push_back({".text", kText, 0x200, 0x60000020, text});
    pe.sections.push_back({".rdata", kRdata, 0x200, 0x40000040, rdata});
    return pe.file();
}

// An entry DLL that exports trevn_plugin_load and imports `modules`.
inline std::string entry_dll(const std::vector<std::string>& modules = {"KERNEL32.dll"}) {
    return trevn::test::plugin_entry_dll(modules);
}

// plugin.toml of a plugin "hooks" with the given lines added.
inline std::string manifest_text(std::string_view extra = "symbols = \"symbols.toml\"\n") {
    return "id = \"hooks\"\nname = \"Hooks\"\nversion = \"1.0.0\"\napi = 2\n"
           "entry = \"hooks.dll\"\naffects_gameplay = false\n" +
           std::string(extra);
}

// The options of a check of `folder` against `exe` whose build is taken to be `build`.
inline CheckOptions options_for(const std::filesystem::path& folder,
                                const std::filesystem::path& exe, const char* build) {
    CheckOptions options;
    options.folder = folder;
    options.exe = exe;
    options.known_build = [build](std::string_view) { return build; };
    options.check_translations = false;
    return options;
}

// "file:line: message" with the folder's path text shortened to "~".
inline std::vector<std::string> listed(const std::vector<CheckProblem>& problems,
                                       const std::filesystem::path& folder) {
    const std::string prefix = path_text(folder);
    std::vector<std::string> lines;
    for (const CheckProblem& p : problems) {
        std::string file = p.file;
        if (file.starts_with(prefix)) file = "~" + file.substr(prefix.size());
        lines.push_back(file + ":" + std::to_string(p.line) + ": " + p.message);
    }
    return lines;
}

}  // namespace trevn::cli::test
