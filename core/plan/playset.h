#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/plan/mod_paths.h"

namespace trevn {

// One entry of the game's playset.
struct EnabledMod {
    std::string entry;  // the enabled_mods string as written (valid UTF-8), e.g. mod/ugc_1.mod
    std::string name;   // the descriptor's name, else the descriptor's file name
    std::string workshop_id;  // decimal digits when the mod lies in the Workshop content folder
    std::filesystem::path folder;  // made whole (whole_path) and judged; empty when problem is set
    std::string problem;           // empty when folder is usable
};

// Far beyond what a real playset holds: the mods a start looks at, so that a broken or hostile
// dlc_load.json cannot make the start's work grow without end.
inline constexpr std::size_t kMostEnabledMods = 2048;

// The enabled mods as the game's files describe them.
struct Playset {
    std::filesystem::path user_folder;  // as given, possibly empty
    bool has_dlc_load = false;          // dlc_load.json exists, readable or not
    std::string note;                   // why the playset could not be read; then mods is empty
    std::vector<EnabledMod> mods;       // in playset order, also entries that cannot be used
    std::size_t repeated = 0;           // entries that named a mod listed before them
    std::size_t left_out = 0;           // mods after the first kMostEnabledMods, not read
    std::vector<std::string> first_left_out;  // the entries of the first few left out
};

// Reads dlc_load.json of the user folder and the descriptor of every enabled mod: each mod
// once (where it is first listed; entries naming one descriptor file, or descriptors naming
// one folder, are one mod), at most `most` of them. Entries and descriptors' paths are judged
// once whole (ModPathJudge): a refused one is a mod with its problem, never opened.
Playset read_enabled_mods(const std::filesystem::path& user_folder,
                          std::size_t most = kMostEnabledMods);

// The name, the path as written (not yet resolved) and the problem of a .mod descriptor.
// Name, path and archive are made valid UTF-8 (invalid sequences become U+FFFD): they end
// up in trust.toml, which must read back.
EnabledMod parse_mod_descriptor(std::string_view text);

// The Steam Workshop item id of a mod folder (...\content\236850\<digits>), or empty text.
std::string workshop_id_of_mod_folder(const std::filesystem::path& folder);


}  // namespace trevn
