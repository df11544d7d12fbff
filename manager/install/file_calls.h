#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace trevn::manager {

// The Windows calls and the core's file operations through which installing changes a game
// folder. Each starts as the real one; a test puts its own in place (and restores it) to make
// a chosen call fail as Windows can and to see the order of the calls. Paths reach them in
// their Windows form (see windows_path).
struct FileCalls {
    BOOL(WINAPI* move_file)(LPCWSTR from, LPCWSTR to, DWORD flags) = MoveFileExW;
    BOOL(WINAPI* copy_file)(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) = CopyFileW;
    BOOL(WINAPI* delete_file)(LPCWSTR path) = DeleteFileW;
    BOOL(WINAPI* remove_directory)(LPCWSTR path) = RemoveDirectoryW;
    BOOL(WINAPI* create_directory)(LPCWSTR path, LPSECURITY_ATTRIBUTES security) = CreateDirectoryW;
    DWORD(WINAPI* get_file_attributes)(LPCWSTR path) = GetFileAttributesW;
    bool (*write_file_atomic)(const std::filesystem::path& path, std::string_view bytes,
                              std::string& error, bool* access_denied);
    bool (*write_new_file)(const std::filesystem::path& path, std::string_view bytes,
                           std::string& error, bool* access_denied);
    std::uint32_t (*remove_tree)(const std::filesystem::path& path);

    FileCalls();
};

// The process-wide table the installing code calls through.
FileCalls& file_calls();

// The path to hand to Windows: over 259 characters, its "\\?\" form ("\\?\UNC\" for a
// network path), which lifts the length limit where long paths are not enabled; otherwise
// the path itself. Only absolute paths are changed.
std::filesystem::path windows_path(const std::filesystem::path& path);

// A text made from Windows-form paths, shown with the plain paths again.
std::string plain_path_text(std::string text);

// Creates a folder and the missing folders above it through the table; 0 or the Windows
// error of the first creation that failed.
std::uint32_t create_folders(const std::filesystem::path& folder);

}  // namespace trevn::manager
