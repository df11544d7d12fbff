#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/install/relative_path.h"

namespace trevn::manager {

// One file of an opened zip archive.
struct ZipEntry {
    std::string name;         // '/'-separated, UTF-8; it passed check_relative_path
    std::uint64_t size = 0;   // the unpacked size the central directory declares
    std::uint32_t index = 0;  // the entry's position in the central directory
};

// The limits every archive the manager opens keeps; they bound what unpacking can allocate.
inline constexpr std::uint32_t kZipMaxEntries = 4096;
inline constexpr std::uint64_t kZipMaxEntrySize = 134217728;  // 128 MB
inline constexpr std::uint64_t kZipMaxTotalSize = 268435456;  // 256 MB, also of the file

// A zip archive held in memory and checked when it was opened: every file entry can be
// written below a folder on Windows without leaving it or colliding with another on a
// case-insensitive disk, and the archive keeps the limits above. Folder entries are not
// listed. Move-only; one thread at a time.
class ZipArchive {
public:
    ZipArchive();  // owns nothing and lists no entry
    ZipArchive(ZipArchive&& other) noexcept;
    ZipArchive& operator=(ZipArchive&& other) noexcept;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;
    ~ZipArchive();

    // Takes the bytes over (the caller's buffer is empty afterwards, also on failure) and
    // checks them; nothing, with the reason in `error`, when they do not pass.
    static std::optional<ZipArchive> open(std::string bytes, std::string& error);
    // The same for a file of at most 256 MB.
    static std::optional<ZipArchive> open_file(const std::filesystem::path& path,
                                               std::string& error);

    // The file entries in central-directory order.
    const std::vector<ZipEntry>& entries() const;

    // The first entry whose name is exactly `name` (no case folding, '/' separators), or null.
    const ZipEntry* find(std::string_view name) const;

    // An entry's unpacked bytes, or nothing with "cannot unpack '{0}' ({1})" in `error`. The
    // data must be exactly the declared size and pass its CRC-32 check.
    std::optional<std::string> read(const ZipEntry& entry, std::string& error) const;

    struct Record;

private:
    explicit ZipArchive(std::unique_ptr<Record> record);
    std::unique_ptr<Record> record_;
};

}  // namespace trevn::manager
