#pragma once
// Plugin folders and fake game executables for the tests of the plugin-folder check.
#include <cstdint>
#include <cstring>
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

// An entry DLL whose last section holds 2 KiB of data, as the last sections of most DLLs hold
// more than a sector of 512 bytes: a copy cut inside it still holds the start of every section.
// That data is the file's last 0x800 bytes.
inline std::string entry_dll_with_data(const std::vector<std::string>& modules = {"KERNEL32.dll"}) {
    trevn::test::PeBuilder pe;
    pe.sections.push_back(
        {".text", 0x1000, 0x200, 0x60000020, std::vector<std::uint8_t>(0x200, 0xC3)});
    pe.add_imports(0x3000, modules);
    pe.add_exports(0x4000, {{"trevn_plugin_load", 0x1000, "", 0}}, 1);
    pe.sections.push_back(
        {".data", 0x5000, 0x800, 0xC0000040, std::vector<std::uint8_t>(0x800, 0x5A)});
    return pe.file();
}

// The DLL with its file header's machine field and its optional header's magic set, which the
// loader reads to tell what processor and what Windows the image is built for: 0x14C and 0x10B
// for 32-bit Windows, 0xAA64 for ARM64.
inline std::string built_for(std::string dll, std::uint16_t machine, std::uint16_t magic = 0x20B) {
    const auto at = static_cast<std::size_t>(static_cast<std::uint8_t>(dll[0x3C])) |
                    static_cast<std::size_t>(static_cast<std::uint8_t>(dll[0x3D])) << 8;
    dll[at + 4] = static_cast<char>(machine);
    dll[at + 5] = static_cast<char>(machine >> 8);
    dll[at + 24] = static_cast<char>(magic);
    dll[at + 25] = static_cast<char>(magic >> 8);
    return dll;
}

// A .NET assembly as a C# compiler lays one out, managed code alone: one section holding the
// .NET header (flagged IL only) and a stand-in for its metadata, no native export. `any_cpu`:
// a 32-bit image that runs on either processor, as "Any CPU" builds it; else a 64-bit image,
// as "x64" builds it.
inline std::string dotnet_assembly(bool any_cpu) {
    using trevn::test::put_u16;
    using trevn::test::put_u32;
    using trevn::test::put_u64;
    constexpr std::size_t kNt = 0x80;
    constexpr std::size_t kOptional = kNt + 24;
    const std::size_t optional_size = any_cpu ? 224 : 240;
    const std::size_t directories = kOptional + (any_cpu ? 96 : 112);
    std::vector<std::uint8_t> file(0x600);
    put_u16(file, 0, 0x5A4D);
    put_u32(file, 0x3C, kNt);
    put_u32(file, kNt, 0x00004550);
    put_u16(file, kNt + 4, any_cpu ? 0x14C : 0x8664);
    put_u16(file, kNt + 6, 1);
    put_u16(file, kNt + 20, static_cast<std::uint16_t>(optional_size));
    put_u16(file, kNt + 22, any_cpu ? 0x2102 : 0x2022);  // a DLL
    put_u16(file, kOptional, any_cpu ? 0x10B : 0x20B);
    if (any_cpu) {
        put_u32(file, kOptional + 28, 0x10000000);
    } else {
        put_u64(file, kOptional + 24, 0x180000000);
    }
    put_u32(file, kOptional + 32, 0x1000);  // section alignment
    put_u32(file, kOptional + 36, 0x200);   // file alignment
    put_u16(file, kOptional + 40, 4);       // operating system version
    put_u16(file, kOptional + 48, 4);       // subsystem version
    put_u32(file, kOptional + 56, 0x2000);  // size of the image
    put_u32(file, kOptional + 60, 0x400);   // size of the headers
    put_u16(file, kOptional + 68, 3);       // a console subsystem
    put_u16(file, kOptional + 70, 0x8540);  // relocatable, no SEH, NX
    put_u32(file, directories - 4, 16);
    put_u32(file, directories + 14 * 8, 0x1000);  // the .NET header
    put_u32(file, directories + 14 * 8 + 4, 72);
    const std::size_t section = kOptional + optional_size;
    std::memcpy(file.data() + section, ".text", 5);
    put_u32(file, section + 8, 0x200);
    put_u32(file, section + 12, 0x1000);
    put_u32(file, section + 16, 0x200);
    put_u32(file, section + 20, 0x400);
    put_u32(file, section + 36, 0x60000020);
    // The .NET header: its size, the runtime's version 2.5, the metadata, IL only.
    put_u32(file, 0x400, 72);
    put_u16(file, 0x404, 2);
    put_u16(file, 0x406, 5);
    put_u32(file, 0x408, 0x1048);
    put_u32(file, 0x40C, 0x40);
    put_u32(file, 0x410, 1);
    put_u32(file, 0x448, 0x424A5342);  // the metadata's signature
    return std::string(file.begin(), file.end());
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
