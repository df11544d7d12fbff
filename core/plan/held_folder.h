#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/unique_handle.h"
#include "core/plan/folder_fingerprint.h"

namespace trevn {

// A plugin folder fingerprinted while every file stays open, shared for reading only: until
// the held folder goes, nobody can write, delete or rename a file of it, so what is read
// through it is exactly what was fingerprinted. A folder whose fingerprint has a problem
// holds nothing and finds no file.
struct HeldFolder {
    enum class ReadResult : int { read = 0, not_held = 1, read_error = 2, too_large = 3 };

    explicit HeldFolder(std::filesystem::path folder);
    HeldFolder(HeldFolder&&) = default;
    HeldFolder& operator=(HeldFolder&&) = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // The index of a file in fingerprint.files by its relative path (any case, "\" or "/",
    // "." and "x/.." folded), or -1. Paths with a drive or server, absolute paths and paths
    // that leave the folder find nothing.
    std::int64_t index_of(const std::filesystem::path& relative) const;
    bool has(const std::filesystem::path& relative) const { return index_of(relative) != -1; }

    // Reads a whole held file into out; out stays empty unless the answer is read. A file of
    // exactly limit bytes is read.
    ReadResult read_file(const std::filesystem::path& relative, std::uint64_t limit,
                         std::string& out) const;

    std::filesystem::path folder;
    std::vector<UniqueHandle> handles;  // the i-th belongs to fingerprint.files[i]
    FolderFingerprint fingerprint;
};

}  // namespace trevn
