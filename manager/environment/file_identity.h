#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>

namespace trevn::manager {

// What tells one file or folder from every other: its volume and its index there.
struct FileIdentity {
    std::uint32_t volume_serial = 0;
    std::uint32_t index_high = 0;
    std::uint32_t index_low = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an existing file or folder, read without locking it; none when it cannot
// be opened.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// Both paths can be opened and name the same file or folder (also through links or other
// spellings).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// The path names an existing file that is neither a folder nor a device.
bool regular_file_exists(const std::filesystem::path& path);

}  // namespace trevn::manager
