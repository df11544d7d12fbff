#pragma once
#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/tests/temp_folder.h"
#include "core/tests/unix_links.h"

// What the file system under the tests does with links, replacing moves and file times.
// Wine differs from Windows in some of these; tests that need the Windows behaviour ask the
// probe and skip, naming its finding, instead of passing without having checked anything.

namespace trevn::test {

struct FsProbe {
    bool under_wine = false;

    // A directory symbolic link made with CreateSymbolicLinkW: its error (0 when it answered
    // true), whether the link is there afterwards and whether it is a reparse point.
    std::uint32_t symlink_error = 0;
    bool symlink_exists = false;
    bool symlink_is_reparse = false;

    // A junction made with FSCTL_SET_REPARSE_POINT on an empty folder: 0 when it was made.
    std::uint32_t junction_error = 0;
    bool junction_is_reparse = false;
    bool junction_tag_in_find_data = false;  // FindFirstFileW gives IO_REPARSE_TAG_MOUNT_POINT

    // A directory symbolic link made on the Unix side (under Wine only).
    bool unix_symlink_made = false;
    bool unix_symlink_is_reparse = false;
    std::uint32_t unix_symlink_tag = 0;  // the tag FindFirstFileW gives for it
    // RemoveDirectoryW on such a link to an empty folder removes that folder instead.
    bool unix_symlink_removal_hits_target = false;
    // A Unix symbolic link to a file looks like a plain file, and DeleteFileW on it deletes
    // the file it points to.
    bool unix_file_symlink_is_plain = false;
    bool unix_file_symlink_delete_hits_target = false;

    // MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH) over a read-only file, and over a file
    // held open without delete sharing: 0 when the move succeeded, else the error.
    std::uint32_t move_over_read_only = 0;
    std::uint32_t move_over_open = 0;
    // trevn::replace_file over a file that a reader holds open sharing deletion: 0 when the
    // replace went through (the POSIX rename), else the error.
    std::uint32_t replace_over_reader = 0;

    // SetFileTime with only a creation time, read back afterwards.
    bool creation_time_set = false;
};

namespace probe_detail {

struct Handle {
    HANDLE handle;
    explicit Handle(HANDLE h) : handle(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) CloseHandle(handle);
    }
    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
};

inline bool has_reparse_attribute(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

struct FindHandle {
    HANDLE handle;
    explicit FindHandle(HANDLE h) : handle(h) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (handle != INVALID_HANDLE_VALUE) FindClose(handle);
    }
};

inline DWORD find_data_tag(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found;
    const FindHandle find(FindFirstFileW(path.c_str(), &found));
    if (find.handle == INVALID_HANDLE_VALUE) return 0;
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? found.dwReserved0 : 0;
}

// The mount-point reparse buffer; mingw's headers do not declare it for user mode.
struct MountPointBuffer {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
    wchar_t path[1024];
};

}  // namespace probe_detail

// Makes a junction at `link` (which must not exist) to the folder `target`; 0 or the error.
inline std::uint32_t make_junction(const std::filesystem::path& link,
                                   const std::filesystem::path& target) {
    using namespace probe_detail;
    if (!CreateDirectoryW(link.c_str(), nullptr)) return GetLastError();
    const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).native();
    const std::wstring print = std::filesystem::absolute(target).native();
    MountPointBuffer buffer{};
    if ((substitute.size() + print.size() + 2) >= std::size(buffer.path)) return ERROR_BAD_LENGTH;
    buffer.tag = IO_REPARSE_TAG_MOUNT_POINT;
    buffer.substitute_offset = 0;
    buffer.substitute_length = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    buffer.print_offset = static_cast<WORD>((substitute.size() + 1) * sizeof(wchar_t));
    buffer.print_length = static_cast<WORD>(print.size() * sizeof(wchar_t));
    std::memcpy(buffer.path, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.path + substitute.size() + 1, print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    buffer.data_length = static_cast<WORD>(8 + (substitute.size() + print.size() + 2) * 2);
    const DWORD size = 8 + buffer.data_length;

    DWORD code = 0;
    {
        Handle folder(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
        if (!folder.valid()) {
            code = GetLastError();
        } else {
            DWORD returned = 0;
            if (!DeviceIoControl(folder.handle, FSCTL_SET_REPARSE_POINT, &buffer, size, nullptr, 0,
                                 &returned, nullptr)) {
                code = GetLastError();
            }
        }
    }
    if (code != 0) RemoveDirectoryW(link.c_str());
    return code;
}

// Makes a directory symbolic link, allowing unprivileged creation; 0 or the error.
inline std::uint32_t make_directory_symlink(const std::filesystem::path& link,
                                            const std::filesystem::path& target) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged)) {
        return 0;
    }
    const DWORD code = GetLastError();
    return code != 0 ? code : ERROR_CALL_NOT_IMPLEMENTED;
}

inline FsProbe run_fs_probe() {
    using namespace probe_detail;
    FsProbe probe;
    probe.under_wine =
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;

    const TempFolder temp;
    const auto target = temp / L"target";
    CreateDirectoryW(target.c_str(), nullptr);
    temp.write(L"target/inside.txt", "kept");

    const auto symlink = temp / L"symlink";
    probe.symlink_error = make_directory_symlink(symlink, target);
    probe.symlink_exists = GetFileAttributesW(symlink.c_str()) != INVALID_FILE_ATTRIBUTES;
    probe.symlink_is_reparse = has_reparse_attribute(symlink);

    const auto junction = temp / L"junction";
    probe.junction_error = make_junction(junction, target);
    probe.junction_is_reparse = probe.junction_error == 0 && has_reparse_attribute(junction);
    probe.junction_tag_in_find_data =
        probe.junction_error == 0 && find_data_tag(junction) == IO_REPARSE_TAG_MOUNT_POINT;

    if (probe.under_wine) {
        const auto link = temp / L"unix-link";
        probe.unix_symlink_made = make_unix_symlink(link, target);
        probe.unix_symlink_is_reparse = probe.unix_symlink_made && has_reparse_attribute(link);
        probe.unix_symlink_tag = probe.unix_symlink_made ? find_data_tag(link) : 0;
        remove_unix_symlink(link);

        const auto empty_target = temp / L"empty-target";
        const auto empty_link = temp / L"unix-link-to-empty";
        CreateDirectoryW(empty_target.c_str(), nullptr);
        if (make_unix_symlink(empty_link, empty_target)) {
            RemoveDirectoryW(empty_link.c_str());
            probe.unix_symlink_removal_hits_target =
                GetFileAttributesW(empty_target.c_str()) == INVALID_FILE_ATTRIBUTES;
            remove_unix_symlink(empty_link);
        }

        const auto file_target = temp.write(L"file-target.txt", "target");
        const auto file_link = temp / L"unix-file-link";
        if (make_unix_symlink(file_link, file_target)) {
            const DWORD attributes = GetFileAttributesW(file_link.c_str());
            probe.unix_file_symlink_is_plain =
                attributes != INVALID_FILE_ATTRIBUTES &&
                !(attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
            DeleteFileW(file_link.c_str());
            probe.unix_file_symlink_delete_hits_target =
                GetFileAttributesW(file_target.c_str()) == INVALID_FILE_ATTRIBUTES;
            remove_unix_symlink(file_link);
        }
    }

    const auto replace = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        return MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : static_cast<std::uint32_t>(GetLastError());
    };
    {
        const auto old_file = temp.write(L"read-only.txt", "old");
        const auto new_file = temp.write(L"read-only.new", "new");
        SetFileAttributesW(old_file.c_str(), FILE_ATTRIBUTE_READONLY);
        probe.move_over_read_only = replace(new_file, old_file);
        SetFileAttributesW(old_file.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    {
        const auto old_file = temp.write(L"open.txt", "old");
        const auto new_file = temp.write(L"open.new", "new");
        const Handle held(CreateFileW(old_file.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        probe.move_over_open = replace(new_file, old_file);
    }
    {
        const auto old_file = temp.write(L"read.txt", "old");
        const auto new_file = temp.write(L"read.new", "new");
        const Handle reader(CreateFileW(old_file.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // One try: the reader stays for the whole replace.
        probe.replace_over_reader = trevn::replace_file(new_file, old_file, 0);
    }
    {
        const auto file_path = temp.write(L"times.txt", "t");
        FILETIME wanted{};
        const SYSTEMTIME when{2001, 2, 0, 3, 4, 5, 6, 0};
        SystemTimeToFileTime(&when, &wanted);
        bool set = false;
        {
            const Handle file(CreateFileW(file_path.c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            set = file.valid() && SetFileTime(file.handle, &wanted, nullptr, nullptr);
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        probe.creation_time_set =
            set && GetFileAttributesExW(file_path.c_str(), GetFileExInfoStandard, &data) &&
            CompareFileTime(&data.ftCreationTime, &wanted) == 0;
    }
    return probe;
}

// The probe's findings, taken once per test program.
inline const FsProbe& fs_probe() {
    static const FsProbe probe = run_fs_probe();
    return probe;
}

// Why a test that needs a behaviour is skipped, or empty when the behaviour is there.
inline std::string lacks_junctions() {
    const FsProbe& probe = fs_probe();
    if (probe.junction_error == 0 && probe.junction_is_reparse) return {};
    return "this file system makes no junctions (FSCTL_SET_REPARSE_POINT fails with error " +
           std::to_string(probe.junction_error) + "; see WineFsProbe)";
}

inline std::string lacks_directory_symlinks() {
    const FsProbe& probe = fs_probe();
    if (probe.symlink_exists && probe.symlink_is_reparse) return {};
    return "CreateSymbolicLinkW makes no link here (see WineFsProbe)";
}

inline std::string lacks_read_only_replace_refusal() {
    if (fs_probe().move_over_read_only != 0) return {};
    return "MoveFileExW replaces a read-only file here instead of failing with error 5 "
           "(see WineFsProbe)";
}

inline std::string lacks_replace_over_reader() {
    const std::uint32_t code = fs_probe().replace_over_reader;
    if (code == 0) return {};
    return "a file held open by a reader cannot be replaced here, even though the reader shares "
           "deletion: no POSIX rename (error " +
           std::to_string(code) + "; see WineFsProbe)";
}

inline std::string lacks_creation_time() {
    if (fs_probe().creation_time_set) return {};
    return "a file's creation time cannot be set on its own here (see WineFsProbe)";
}

}  // namespace trevn::test
