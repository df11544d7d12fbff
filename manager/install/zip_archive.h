#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trevn::manager {

// One file of an opened zip archive.
struct ZipEntry {
    std::string name;   // the entry's path inside the archive, '/' separated
    std::string bytes;  // its content
};

// A zip archive opened over bytes held in memory.
struct ZipArchive {
    std::vector<ZipEntry> entries;

    // Opens the bytes as a zip archive; nothing, with the reason in `error`, when it cannot.
    static std::optional<ZipArchive> open(std::string bytes, std::string& error);
    static std::optional<ZipArchive> open_file(const std::filesystem::path& path,
                                               std::string& error);

    // The entry with exactly this name, or null.
    const ZipEntry* find(std::string_view name) const;

    // The entry's unpacked bytes, or nothing with "cannot unpack '{0}' ({1})" in `error`.
    std::optional<std::string> read(const ZipEntry& entry, std::string& error) const;
};

}  // namespace trevn::manager
