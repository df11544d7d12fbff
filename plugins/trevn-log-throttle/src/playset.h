#pragma once
// The playset as the script-errors window reads it: the game's own folder, then the enabled
// mods of dlc_load.json in load order, each a layer over the ones before; and where a file a
// message names lies in it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace log_throttle {

struct PlaysetLayer {
    std::string name;  // UTF-8
    std::wstring folder;
    // Folders, relative to a layer, whose files this layer replaces: '/'-separated, without
    // leading or trailing '/'.
    std::vector<std::string> replace_paths;
};

// The largest file the window reads whole: larger ones are taken as unreadable.
inline constexpr std::uint64_t kLargestReadFile = 64ull << 20;
// A dlc_load.json naming more mods is read as far as this many.
inline constexpr std::size_t kMostMods = 4096;
// The largest dlc_load.json read, as the loader reads it.
inline constexpr std::uint64_t kPlaysetLimit = 1048576;

// A file's bytes; empty when it cannot be read or is larger than kLargestReadFile.
std::string read_file_text(const std::wstring& path);

// Every value of `key` in a mod descriptor: an occurrence at the text's start or after white
// space, then `=` and a double-quoted value (no escapes, no depth, no comments).
std::vector<std::string> descriptor_values(std::string_view text, std::string_view key);
// The first of them, or empty.
std::string descriptor_value(std::string_view text, std::string_view key);
// Backslashes made '/', leading and trailing '/' removed.
std::string normalize_relative(std::string_view text);

// The layers: the game folder (when not empty), then each enabled mod of the dlc_load.json
// file whose descriptor (relative to the user folder) names a path. A mod is a layer once,
// where it is first listed (entries naming one descriptor file, or descriptors naming one
// folder, are one mod), as every reader of the playset takes them. An entry or a path that
// the judge of mods' paths refuses (another machine's share, a device, a NUL character) is
// never opened: the line that says so is added to `refused` when given.
std::vector<PlaysetLayer> read_playset(const std::wstring& dlc_load,
                                       const std::wstring& user_folder,
                                       const std::wstring& game_folder,
                                       std::vector<std::string>* refused = nullptr);
// The game's user folder as the window finds it: -userdir= of the command line, else the
// Documents folder's Paradox Interactive\Europa Universalis IV.
std::wstring window_user_folder();
// The folder of the running executable.
std::wstring game_folder();
// The playset of this process: read_playset over the user folder and the game folder; the
// mods refused as network or device paths are logged.
std::vector<PlaysetLayer> read_current_playset();

// Whether a path from a log line may be looked up inside a layer: not empty, relative, no
// drive ("C:x") or stream part, no ".." segment, no NUL.
bool is_layer_relative(std::string_view path);
// The last layer that holds the file as a regular file: its path (UTF-8) and the layer's
// name. False, with both untouched, for a path that is_layer_relative refuses, a path that
// would leave its layer's folder, and a file no layer has.
bool locate_file(const std::vector<PlaysetLayer>& layers, std::string_view relative_path,
                 std::string& full_path, std::string& layer_name);

// A layer's folder joined with a '/'-separated relative path.
std::wstring join_layer_path(const std::wstring& folder, std::string_view relative_path);

}  // namespace log_throttle
