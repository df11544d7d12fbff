/*
 * Tells files and folders apart by the volume and index Windows reports for an open handle, not by
 * the text of their paths. same_file compares two such identities, while regular_file_exists opens
 * nothing and judges by attributes alone.
 */
#include "manager/environment/file_identity.h"

#include <windows.h>

#include "core/base/unique_handle.h"

namespace trevn::manager {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
    // Backup semantics open folders too.
    const UniqueHandle file(CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    const std::optional<FileIdentity> first = file_identity(a);
    const std::optional<FileIdentity> second = file_identity(b);
    // Two failed lookups count as different, so a missing path is not even the same file as
    // itself.
    return first && second && *first == *second;
}

bool regular_file_exists(const std::filesystem::path& path) {
    // For a symbolic link these are the attributes of the link, not of its target.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace trevn::manager
