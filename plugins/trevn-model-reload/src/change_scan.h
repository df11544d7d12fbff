#pragma once
// Stamps of the watched model files: the size and last write time of every file that could
// matter to a reload, taken from directory listings alone.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "file_status.h"
#include "watched_mods.h"

namespace model_reload {

// (mod index, path relative to the mod's folder with '/' separators, UTF-8): ordered by
// index, then by the path's bytes.
using StampKey = std::pair<std::uint64_t, std::string>;
using Stamps = std::map<StampKey, FileStamp>;

// Bounds the time and memory of one scan.
inline constexpr std::size_t kScanLimit = 200000;

// Walks "gfx/models", "gfx/entities", "gfx/particles" and "interface" of every mod, entering
// no folder that is a link, and stamps each file that classify_file takes. Once `limit`
// stamps are held, the next file sets *over_limit (when given) and ends the scan.
Stamps scan_files(const std::vector<WatchedMod>& mods, std::size_t limit,
                  bool* over_limit = nullptr);

}  // namespace model_reload
