/*
 * Recognises two other loaders in a game folder by the files they leave there and lists those
 * files. find_other_loaders probes fixed relative paths, reads the PE header of d3d9.dll to learn
 * its machine type, and lists the game folder for the patch's notes. finds_loader names the files
 * that count as a mark of each kind, so its lists have to agree with the conditions in
 * find_other_loaders. A loader without a mark is not reported, even when some of its lesser files
 * are there.
 */
#include <windows.h>

#include <algorithm>

#include "core/base/text.h"
#include "core/base/unique_handle.h"
#include "manager/install/game_paths.h"
#include "manager/install/install_state.h"

namespace trevn::manager {
namespace {

constexpr std::uint16_t kMachineX86 = 0x14C;

// The Unicode Patch's notes beside eu4.exe: "EU4UnicodePatch.<something>.txt".
bool is_unicode_patch_note(std::string_view name) {
    constexpr std::string_view kStart = "EU4UnicodePatch.";
    constexpr std::string_view kEnd = ".txt";
    // The start is 16 characters and the end 4, so 21 asks for at least one character between
    // them: "EU4UnicodePatch.a.txt" passes, "EU4UnicodePatch..txt" (20) does not. The size test
    // comes first because the second substr would underflow on a shorter name.
    return name.size() >= 21 && iequals(name.substr(0, kStart.size()), kStart) &&
           iequals(name.substr(name.size() - kEnd.size()), kEnd);
}

std::vector<std::string> unicode_patch_notes(const std::filesystem::path& game_folder) {
    std::vector<std::string> notes;
    WIN32_FIND_DATAW found{};
    const HANDLE find = FindFirstFileW((game_folder / L"*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return notes;
    do {
        const std::string name = utf8_from_wide(found.cFileName);
        // The name is tested first, so the file system is asked again just for the few names that
        // match.
        if (is_unicode_patch_note(name) && is_plain_file(game_folder / found.cFileName)) {
            notes.push_back(name);
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
    // FindNextFileW promises no order; sorting gives the same list on each run.
    std::sort(notes.begin(), notes.end());
    return notes;
}

}  // namespace

std::optional<std::uint16_t> read_pe_machine(const std::filesystem::path& path) {
    const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    unsigned char head[1024];
    DWORD got = 0;
    if (!ReadFile(file.get(), head, sizeof head, &got, nullptr)) return std::nullopt;
    // The offset of the PE header sits in bytes 60 to 63, so fewer than 64 bytes cannot hold it.
    if (got < 64 || head[0] != 0x4D || head[1] != 0x5A) return std::nullopt;
    const std::uint64_t header =
        static_cast<std::uint64_t>(head[60]) | (static_cast<std::uint64_t>(head[61]) << 8) |
        (static_cast<std::uint64_t>(head[62]) << 16) | (static_cast<std::uint64_t>(head[63]) << 24);
    // A header at 128 needs 134 bytes: four for the signature and two for the machine at 132 and
    // 133, where 4C 01 reads as 0x14C. The sum is 64-bit, so a huge offset cannot wrap past this
    // test; a header beyond the first 1024 bytes gives nothing.
    if (header + 6 > got) return std::nullopt;
    if (head[header] != 'P' || head[header + 1] != 'E' || head[header + 2] != 0 ||
        head[header + 3] != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(head[header + 4] | (head[header + 5] << 8));
}

bool finds_loader(OtherLoader::Kind kind, std::string_view file) {
    // d3d9.dll is among EU4DLL's files only when it is the x86 one that marks it.
    if (kind == OtherLoader::eu4dll) {
        return file == "d3d9.dll" || file == ".dist.v1.json" || file == "plugins/plugin64.dll";
    }
    return file == "plugins/eu4_unicode_patch.dll";
}

std::vector<OtherLoader> find_other_loaders(const std::filesystem::path& game_folder) {
    std::vector<OtherLoader> loaders;
    const auto exists = [&](std::string_view relative) {
        return path_exists(join_relative(game_folder, relative));
    };
    const auto existing = [&](OtherLoader& loader, std::initializer_list<std::string_view> files) {
        for (const std::string_view file : files) {
            if (exists(file)) loader.files.emplace_back(file);
        }
    };

    // An empty optional never equals the constant, so a missing or unreadable d3d9.dll counts as
    // not x86.
    const bool x86_d3d9 = read_pe_machine(game_folder / L"d3d9.dll") == kMachineX86;
    if (exists("plugins/plugin64.dll") || exists(".dist.v1.json") || x86_d3d9) {
        OtherLoader eu4dll;
        eu4dll.kind = OtherLoader::eu4dll;
        // Added apart from the list below, since a d3d9.dll for another machine must not be put
        // down to this loader.
        if (x86_d3d9) eu4dll.files.emplace_back("d3d9.dll");
        existing(eu4dll,
                 {".dist.v1.json", "README.md", "plugins/plugin64.dll", "plugins/plugin.ini",
                  "plugins/Plugin.dll", "plugins/dllautoupdater.exe", "plugins/autoupdate64.bat"});
        loaders.push_back(std::move(eu4dll));
    }
    if (exists("plugins/eu4_unicode_patch.dll")) {
        OtherLoader patch;
        patch.kind = OtherLoader::unicode_patch;
        existing(patch, {"plugins/eu4_unicode_patch.dll", "plugins/eu4_unicode_patch",
                         "plugins/eu4_unicode_patch.log", "gfx/fonts/eu4-unicode"});
        for (std::string& note : unicode_patch_notes(game_folder)) {
            patch.files.push_back(std::move(note));
        }
        loaders.push_back(std::move(patch));
    }
    return loaders;
}

}  // namespace trevn::manager
