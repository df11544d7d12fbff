#pragma once
// The enabled mods of the game's playset whose model files the reload watches, read once per
// process from dlc_load.json and the mods' descriptors in the game's user folder.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "playset_file.h"
#include "trevn/trevn_game.h"

namespace model_reload {

struct WatchedMod {
    std::string name;              // the descriptor's name, else its dlc_load.json entry
    std::filesystem::path folder;  // an existing folder
};

// Why an enabled mod cannot be watched.
enum class NoteKind : std::size_t {
    not_utf8 = 0,
    unreadable = 1,
    archive = 2,
    no_folder = 3,
    network = 4,
};
inline constexpr std::size_t kNoteKinds = 5;
// Notes kept of each kind; the rest are only counted, so that a playset of thousands of
// broken entries costs a few log lines.
inline constexpr std::size_t kNotesPerKind = 5;

struct WatchedMods {
    std::vector<WatchedMod> mods;  // in the order of enabled_mods; a mod's index is its place
    // Why the playset gave no mods (with the Windows error of one that could not be read):
    // then the one note says so, and no mod counts as one that cannot be watched.
    PlaysetProblem playset = PlaysetProblem::none;
    std::uint32_t playset_error = 0;
    std::vector<std::string> notes;  // the first kNotesPerKind of each kind, in playset order
    std::size_t note_count = 0;      // enabled mods that cannot be watched, noted or not
    std::array<std::size_t, kNoteKinds> noted{};  // of each kind, kept or not
    std::array<std::size_t, kNoteKinds> more{};   // of each kind beyond the kept ones
    std::size_t repeated = 0;  // entries naming a mod listed before them: neither watched nor noted
    std::size_t left_out = 0;  // mods beyond the first kMostEnabledMods, counted in note_count
};

// The log line that sums the notes of a kind beyond the kept ones.
std::string more_notes_line(NoteKind kind, std::size_t count);

// The game's user folder: trevn-game's user_dir, else -userdir= of the command line, else
// the game's folder under Documents. May be empty.
std::filesystem::path user_folder(const TrevnGameApi* game);

// Each enabled mod of the playset (playset_file.h) once, where it is first listed (entries
// naming one descriptor file, or descriptors naming one folder, are one mod), at most as many
// as the loader looks at; never a network share or a device.
WatchedMods watched_mods(const std::filesystem::path& user_folder);

// The quoted value of a key on a line of its own at brace depth 0 of a descriptor (the first
// such line), or empty.
std::string descriptor_value(std::string_view text, std::string_view key);

// A file of a mod by its path relative to the mod's folder, with '/' separators.
std::filesystem::path file_in_mod(const std::filesystem::path& folder,
                                  std::string_view relative_path);

// A path as UTF-8 with '/' separators, for log lines and notes.
std::string path_text(std::wstring_view path);

}  // namespace model_reload
