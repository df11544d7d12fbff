/*
 * Asks Windows what a path names, and a file's size and last write time, following links to their
 * target. The kind of a path comes from a plain attribute query, with a handle opened only for a
 * reparse point; a stamp needs a handle each time. Failures come back as ordinary values, so a
 * path that cannot be opened looks like one that is absent.
 */
#include "file_status.h"

#include <windows.h>

#include "core/base/unique_handle.h"

namespace model_reload {
namespace {

// Opens what a path names, through its links, for its attributes only; a folder too.
trevn::UniqueHandle open_for_attributes(const std::filesystem::path& path) {
    // Sharing read, write and delete lets other programs save, rename or remove the file while
    // this handle is open. Backup semantics are what allow a folder to be opened.
    return trevn::UniqueHandle(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

}  // namespace

std::int64_t file_time_ticks(std::uint32_t low, std::uint32_t high) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 5
    // give 4294967301.
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

PathStatus path_status(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathStatus::missing;
    DWORD target = attributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The link's own attributes say nothing of its target, which may be gone.
        const trevn::UniqueHandle handle = open_for_attributes(path);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!handle || !GetFileInformationByHandle(handle.get(), &info)) {
            return PathStatus::missing;
        }
        target = info.dwFileAttributes;
    }
    if (target & FILE_ATTRIBUTE_DIRECTORY) return PathStatus::directory;
    if (target & FILE_ATTRIBUTE_DEVICE) return PathStatus::other;
    return PathStatus::regular_file;
}

bool is_directory_following_links(const std::filesystem::path& path) {
    return path_status(path) == PathStatus::directory;
}

bool is_regular_file_following_links(const std::filesystem::path& path) {
    return path_status(path) == PathStatus::regular_file;
}

FileStamp stamp_following_links(const std::filesystem::path& path) {
    const trevn::UniqueHandle handle = open_for_attributes(path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &info)) {
        // Two failed reads compare equal, while a failed read differs from a successful one.
        return {kUnknownSize, kUnknownTime};
    }
    return {
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
        file_time_ticks(info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime)};
}

}  // namespace model_reload
