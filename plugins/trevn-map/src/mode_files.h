#pragma once
// Mods' rule files of the playset: the enabled mods of the game's dlc_load.json, their
// descriptors, the trevn/map_modes/*.txt files in load order (a later mod's file shadows an
// earlier one of the same name), their stamps for change checks, and the modes read from them
// with the first definition of a name winning. Every problem is a message for the log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rule_language.h"

namespace trevn_map::files {

struct ModeFile {
    std::wstring path;
    std::string display_name;  // mod name + "/trevn/map_modes/" + file name
};

struct FileStamp {
    std::wstring path;
    int64_t size = 0;        // 0 when it cannot be queried
    int64_t write_time = 0;  // 0 when it cannot be queried
    bool operator==(const FileStamp&) const = default;
};

struct ModeMatch {
    std::vector<int32_t> index;  // per registered mode: its place in the new reading, or -1
    std::vector<std::string> changed, added, gone;
};

inline constexpr int64_t kLargestRuleFile = 1048576;

// Far beyond what a real playset holds; a broken or hostile playset is read up to them, with a
// message that names the cap and what was left out.
struct ListingCaps {
    std::size_t mods = 2048;            // distinct playset entries, in order
    std::size_t folder_entries = 16384;  // entries of one map_modes folder looked at
    std::size_t files_per_mod = 256;     // rule files of one mod, the first by name
    std::size_t files = 1024;            // rule files of all mods, in load order
};

struct FileText {
    std::string bytes;
    bool too_large = false;
};
// A file's bytes when it is at most 1 MiB; empty when it cannot be read.
FileText read_file_text(const std::wstring& path);

// The "enabled_mods" of a dlc_load.json text read strictly; empty on any deviation.
std::vector<std::string> scan_enabled_mods(std::string_view text);

// The last top-level value of a key in a .mod descriptor, or empty.
std::string descriptor_value(std::string_view text, std::string_view key);

// The playset's rule files in reading order. Entries of dlc_load.json count once each (the
// first); the caps above apply.
std::vector<ModeFile> list_mode_files(const std::wstring& user_folder,
                                      std::vector<std::string>& messages,
                                      const ListingCaps& caps = {});
std::vector<FileStamp> file_stamps(const std::vector<ModeFile>& files);
std::vector<Mode> read_mode_files(const std::vector<ModeFile>& files,
                                  std::vector<std::string>& messages);

// What registered modes (name, label, description, tab, sprite) a new reading keeps, changes,
// adds and drops.
ModeMatch match_modes(const std::vector<const Mode*>& registered, const std::vector<Mode>& read);

}  // namespace trevn_map::files
