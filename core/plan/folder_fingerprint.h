#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/unique_handle.h"

namespace trevn {

// A plugin folder is fingerprinted only up to these sizes; a larger one fails instead of
// being read to its end.
inline constexpr std::size_t kFolderFileLimit = 4096;
inline constexpr std::uint64_t kFolderByteLimit = 268435456;  // 256 MiB

// The SHA-256 over the relative name, size and SHA-256 of every file of a plugin folder:
// the exact set of files a player approves.
struct FolderFingerprint {
    struct File {
        std::filesystem::path path;  // as the listing gave it: the folder joined with the names
        std::string name;            // relative, "/"-separated, A-Z lowered, UTF-8
        std::uint64_t size = 0;      // bytes read while hashing
        std::string hash;            // 64 lower-case hex digits
        std::uint64_t listed_size = 0;  // as the listing gave it, before any byte is read
    };

    std::string hash;         // 64 lower-case hex digits; empty when problem is set
    std::vector<File> files;  // sorted by name; empty when problem is set
    std::uint64_t total_size = 0;
    std::string problem;  // empty on success, else the one reason
};

// Reads the Win32 attributes of a path, INVALID_FILE_ATTRIBUTES when they cannot be read.
// Links are told by FILE_ATTRIBUTE_REPARSE_POINT: std::filesystem under MinGW does not see
// junctions. The fingerprint takes the reader as a parameter so that tests can present
// links on systems that cannot make them.
using AttributeReader = std::uint32_t (*)(const std::filesystem::path& path);
std::uint32_t read_attributes(const std::filesystem::path& path);

// Fingerprints a plugin folder. When held is given, the handle of every hashed file is
// appended to it in the order of files, opened so that nobody can write, delete or rename
// the file while the handle is open; the caller owns those handles, also when the result
// has a problem. Without held, files are opened sharing read and delete and closed at once.
// File-system conditions never throw: they become problem.
FolderFingerprint hash_plugin_folder(const std::filesystem::path& folder,
                                     std::vector<UniqueHandle>* held = nullptr,
                                     AttributeReader attributes = read_attributes);

// Lists folder and recurses into its subfolders, appending a File (size 0, no hash) for each
// regular file. On failure: false with problem set.
bool walk_plugin_folder(const std::filesystem::path& root, const std::filesystem::path& folder,
                        std::vector<FolderFingerprint::File>& files, std::string& problem,
                        AttributeReader attributes = read_attributes);

// The fingerprint name of a file below root: relative, "/"-separated, UTF-8, A-Z lowered.
std::string fingerprint_name(const std::filesystem::path& root, const std::filesystem::path& path);

// The lexical relative path of path with respect to base. A "\\?\X:" prefix on both is
// dropped first so that a long-path form and its plain form compare.
std::filesystem::path relative_to(const std::filesystem::path& path,
                                  const std::filesystem::path& base);

// A hash as shown to the player: its first 8 bytes and "…" when longer.
std::string short_hash(std::string_view hash);

}  // namespace trevn
