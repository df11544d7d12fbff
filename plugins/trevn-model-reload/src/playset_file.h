#pragma once
// The game's playset file, dlc_load.json in the user folder, as the model reload reads it: its
// enabled mods, or what kept them from being read. A file that is not there is told apart from
// one that is there and cannot be read, so that neither the log nor the window takes the one
// for the other.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace model_reload {

// Why dlc_load.json gave no list of mods.
enum class PlaysetProblem {
    none,       // read
    absent,     // no such file (or no user folder)
    folder,     // a folder has its name
    held_open,  // another program holds it open without sharing it
    denied,     // access denied
    too_large,  // over the 1 MiB the loader reads too
    not_json,   // not a JSON object whose enabled_mods is an array of strings
    failed,     // another error of Windows
};

struct PlaysetFile {
    PlaysetProblem problem = PlaysetProblem::none;
    std::uint32_t error = 0;           // the Windows error of a file that could not be read
    std::string json_problem;          // of not_json: what the JSON reader found
    std::vector<std::string> entries;  // the enabled_mods strings, when read
};

// Reads dlc_load.json of the user folder as the loader and the other plugins read it: JSON,
// escapes decoded.
PlaysetFile read_playset_file(const std::filesystem::path& user_folder);

// The log's note for a playset that gave no list ("no dlc_load.json in the user folder: no
// mods to watch", ...); empty for one that was read.
std::string playset_note(const PlaysetFile& file);

}  // namespace model_reload
