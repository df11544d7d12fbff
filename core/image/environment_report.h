#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The two lines about the game's surroundings that every start logs: Wine, and the
// d3d9.dll in the process (with DXVK, the Direct3D 9 replacement, recognised).

namespace trevn {

// What a module's version resource says.
struct VersionStrings {
    std::map<std::string, std::string> strings;  // the first string table: name -> value
    std::string file_version;                    // "1.2.3.4" from the fixed information

    // The value of a name (exact match), or an empty text.
    std::string get(const std::string& name) const;
};

// One block of a version resource: a 16-bit length, value length and type (1 = text, whose
// value length counts 16-bit units), a UTF-16 key ending in a zero unit, the value at the
// next multiple of 4, the children at the next multiple of 4 after the value. Offsets are
// from the start of the resource.
struct VersionBlock {
    std::size_t start = 0;
    std::size_t end = 0;  // start + length
    std::uint16_t value_length = 0;
    std::uint16_t type = 0;
    std::wstring key;
    std::size_t value_offset = 0;
    std::size_t children_offset = 0;
};

struct WineInfo {
    std::string version;
    std::string build_id;
    std::string host_sysname;
    std::string host_release;
    bool present = false;
};

// "Wine: not detected", or "Wine: <version> (build <id>, host <name> <release>)" with the
// parts that are known.
std::string describe_wine(const WineInfo& wine);

// Asks ntdll.dll for Wine's version exports.
WineInfo detect_wine();

// The line about the process's d3d9.dll (null when none is loaded): its version resource,
// the folder it came from and, for DXVK, its version. The module's memory is read through
// checked copies; each part that could not be read (its headers, its version resource, a
// section) is named in *unreadable when given, and the line says what was read.
std::string describe_d3d9(HMODULE module, const std::filesystem::path& game_folder,
                          std::vector<std::string>* unreadable = nullptr);

// The version resource of a loaded module; both fields empty without one, or when it cannot
// be read (then named in *unreadable when given).
VersionStrings read_version_strings(HMODULE module, std::vector<std::string>* unreadable = nullptr);

// The same from the bytes of a version resource. Damaged blocks end the reading at their
// level; nothing is read outside the bytes.
VersionStrings parse_version_resource(std::span<const std::uint8_t> resource);

// The version text after a "DXVK: " marker in a block of memory ("v2.3.1"), or none.
std::optional<std::string> find_dxvk_version(std::span<const std::uint8_t> memory);

// "system folder", "game folder", "other folder" or "folder unknown".
std::string module_folder_class(HMODULE module, const std::filesystem::path& game_folder);

}  // namespace trevn
